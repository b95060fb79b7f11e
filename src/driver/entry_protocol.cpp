#include "driver/entry_protocol.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/driver.hpp"
#include "driver/editor_link.hpp"
#include "driver/front_end_environment.hpp"
#include "driver/host_for_run.hpp"
#include "driver/user_messages.hpp"

namespace zelt {

namespace {

using command_fn = int32_t (*)(EditContext*, instance_block*, const char*);

bool stop_flag_set(const EditContext* ctx) { return ctx != nullptr && ctx->stop_slot != nullptr && *ctx->stop_slot != 0; }

bool show_listing_wanted(const verify_options& o) {
    return (o.source != 0 || o.xref != 0 || o.showcopy != 0) && o.editlist != 0;
}

// Builds the request and keeps its events path in the instance; false when
// the path's storage cannot be obtained.
bool prepare_request(EditContext* ctx, instance_block* inst, const edit_api& api, run_request& request) {
    const char* document = ctx != nullptr && ctx->document_name != nullptr ? ctx->document_name : "";
    request = build_run_request(document, temp_directory_from_environment());
    if (request.untitled) {
        std::string fallback = ":" + edit_parameter(api, ctx, "DOCNUM");
        std::memset(inst->options->fallback_source, 0, sizeof inst->options->fallback_source);
        std::memcpy(inst->options->fallback_source, fallback.data(),
                    std::min(fallback.size(), sizeof inst->options->fallback_source - 1));
    }
    char* path = static_cast<char*>(std::malloc(request.events_path.size() + 1));
    if (path == nullptr) return false;
    std::memcpy(path, request.events_path.c_str(), request.events_path.size() + 1);
    std::free(inst->events_path);
    inst->events_path = path;
    return true;
}

int32_t verify_command(EditContext* ctx, instance_block* inst, const char*) {
    edit_api api = resolve_edit_api();
    user_messages ui(ctx, api);
    run_request request;
    if (!prepare_request(ctx, inst, api, request)) {
        ui.box(0x402a, __LINE__);
        return 0;
    }
    run_inputs in;
    in.editor = ctx;
    in.system_name = request.system_name;
    in.source_name = request.source_name;
    in.events_path = inst->events_path;
    in.options = inst->options;
    in.adm = request.adm;
    in.path_form = request.path_form;
    take_process_inputs(in);
    host_binding host = bind_host_for_run(request.system_name, request.source_name, request.path_form);
    in.host = host.link();
    int result = run_verifier(in);

    edit_command(api, ctx, "READONLY", "OFF");
    if (stop_flag_set(ctx)) result = 10;

    auto show_errors = [&] { edit_command(api, ctx, "LIST", std::string("SHOWERR \"") + inst->events_path + "\""); };
    auto show_listing = [&] {
        if (!show_listing_wanted(*inst->options)) return;
        edit_command(api, ctx, "VORN", std::string("L ") + inst->options->listing_path);
        edit_command(api, ctx, "MACRO", "RELOAD");
    };
    switch (result) {
        case 0:
            show_errors();
            show_listing();
            ui.message_line(40);
            break;
        case 1:
            show_errors();
            show_listing();
            break;
        case 2: ui.box(0x402d, __LINE__); break;
        case 5: ui.box(0x4024, __LINE__); break;
        case 6: ui.box(0x4022, __LINE__); break;
        case 7: ui.box(0x4023, __LINE__); break;
        case 8:
            show_listing();
            ui.box(0x4021, __LINE__);
            break;
        case 9:
            show_errors();
            show_listing();
            ui.message_line(39);
            break;
        case 10: ui.message_line(45); break;
        default: break;
    }
    return 0;
}

int32_t options_command(EditContext* ctx, instance_block* inst, const char* rest) {
    edit_api api = resolve_edit_api();
    user_messages ui(ctx, api);
    run_request request;
    if (!prepare_request(ctx, inst, api, request)) {
        ui.box(0x402a, __LINE__);
        return 1;
    }
    void* view = api.query_current_view != nullptr ? api.query_current_view(ctx) : nullptr;
    int answer = open_options_window(*inst->options, inst->owner, view);
    if (answer == 2) {
        ui.box(0x402f, __LINE__);
        return 1;
    }
    if (answer == 4) return 1;
    if (inst->options->verify_on_confirm != 0) verify_command(ctx, inst, rest);
    if (inst->options->save_on_confirm != 0) {
        int rc = save_options(*inst->options);
        if (rc != 0) {
            ui.box(0x4030, __LINE__);
            ui.box(0, __LINE__, "UtilGAWritePrfData", std::to_string(rc));
        }
    }
    return 0;
}

struct command_row {
    const char* name;
    command_fn run;
};

constexpr command_row command_table[] = {{"RPGPV", verify_command}, {"RPGOD", options_command}};

}  // namespace

run_request build_run_request(std::string_view d, std::string_view tmpdir) {
    run_request r;
    auto workstation_base = [](std::string_view path) {
        std::size_t sep = path.find_last_of("\\/");
        std::string_view tail = sep == std::string_view::npos ? path : path.substr(sep + 1);
        std::size_t dot = tail.rfind('.');
        return std::string(dot == std::string_view::npos ? tail : tail.substr(0, dot));
    };
    bool local = d.find("<LOCAL>") != std::string_view::npos;
    if (!d.empty() && d.front() == '<' && !local) {
        r.path_form = 0;
        std::size_t open = d.rfind('('), close = d.rfind(')');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open)
            r.base_name = std::string(d.substr(open + 1, close - open - 1));
        std::size_t adm = d.find("/ADM");
        std::size_t gt = d.find('>');
        if (adm != std::string_view::npos) {
            r.adm = 1;
            r.system_name = std::string(d.substr(1, adm - 1));
        } else {
            r.system_name = std::string(d.substr(1, gt == std::string_view::npos ? std::string_view::npos : gt - 1));
        }
        r.source_name = gt == std::string_view::npos ? std::string() : std::string(d.substr(gt + 1));
    } else if (!d.empty() && d.front() == '<') {
        r.path_form = 1;
        r.system_name = "LOCAL";
        std::size_t gt = d.find('>');
        r.source_name = std::string(d.substr(gt + 1));
        r.base_name = workstation_base(r.source_name);
    } else {
        r.path_form = 1;
        r.system_name = "LOCAL";
        r.source_name = std::string(d);
        r.base_name = workstation_base(d);
    }
    if (d.empty()) {
        r.untitled = true;
        r.base_name = "Untitled.evt";
    }
    std::string dir = tmpdir.empty() ? std::string(".") : std::string(tmpdir);
    r.events_path = dir + "/" + r.base_name + ".EVT";
    return r;
}

int32_t lscomp_call(void* editor_context, uint16_t call_code, void* reserved, const char* command,
                    void** instance_slot) {
    auto* ctx = static_cast<EditContext*>(editor_context);
    switch (call_code) {
        case call_nothing: return 0;
        case call_start: {
            if (instance_slot == nullptr) return 1;
            auto* inst = static_cast<instance_block*>(std::calloc(1, sizeof(instance_block)));
            if (inst == nullptr) {
                user_messages(ctx, resolve_edit_api()).box(0x4023, __LINE__);
                return 1;
            }
            inst->options = static_cast<verify_options*>(std::calloc(1, sizeof(verify_options)));
            if (inst->options == nullptr) {
                std::free(inst);
                user_messages(ctx, resolve_edit_api()).box(0x4023, __LINE__);
                return 1;
            }
            inst->owner = ctx != nullptr ? ctx->owner : nullptr;
            if (!load_options(*inst->options)) default_options(*inst->options);
            *instance_slot = inst;
            return 0;
        }
        case call_command: {
            if (instance_slot == nullptr || *instance_slot == nullptr || command == nullptr) return 1;
            auto* inst = static_cast<instance_block*>(*instance_slot);
            for (const command_row& row : command_table)
                if (std::strncmp(command, row.name, 5) == 0) return row.run(ctx, inst, command + strnlen(command, 5));
            return 1;
        }
        case call_end: {
            if (instance_slot == nullptr || *instance_slot == nullptr) return 0;
            auto* inst = static_cast<instance_block*>(*instance_slot);
            std::free(inst->events_path);
            std::free(inst->options);
            std::free(inst);
            *instance_slot = nullptr;
            return 0;
        }
        case call_batch: {
            if (instance_slot == nullptr) return 2;
            auto** block = reinterpret_cast<void**>(instance_slot);
            auto* system = static_cast<const char*>(block[0]);
            auto* source = static_cast<const char*>(block[1]);
            auto* events = static_cast<const char*>(block[2]);
            auto* options = static_cast<verify_options*>(block[3]);
            if (options == nullptr) return 2;
            run_inputs in;
            in.system_name = system != nullptr ? system : "";
            in.source_name = source != nullptr ? source : "";
            in.events_path = events != nullptr ? events : "";
            in.options = options;
            in.adm = 0;
            in.path_form = 1;
            take_process_inputs(in);
            host_binding host = bind_host_for_run(in.system_name, in.source_name, 1);
            in.host = host.link();
            return run_verifier(in);
        }
        default: (void)reserved; return 0;
    }
}

}  // namespace zelt
