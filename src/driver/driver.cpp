#include "driver/driver.hpp"

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <new>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "diagnostics/relational_diagnostics.hpp"
#include "driver/run_names.hpp"
#include "external/host_boundary.hpp"
#include "report/cross_reference.hpp"
#include "report/message_catalog.hpp"
#include "source/compile_time_data.hpp"
#include "specs/phases.hpp"

namespace zelt {

namespace {

constexpr const char* dump_keywords[] = {"FDMPALL",  "FDMPCHAR", "FDMPCONS", "FDMPAREA", "FDMPDBCS",
                                         "FDMPFIGC", "FDMPFILE", "FDMPFLD",  "FDMPKLST", "FDMPNUM",
                                         "FDMPPLST", "FDMPRDEF", "FDMPRECD", "FDMPSPW",  "FDMPSUBR",
                                         "FDMPTAG",  "FDMPXCPT", "FDMPXTNM", "FDMPHEXL"};

void take_date_and_time(run_context& rc) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    driver_state& d = rc.drv;
    d.year = local.tm_year + 1900;
    d.month = local.tm_mon + 1;
    d.day = local.tm_mday;
    d.hour = local.tm_hour;
    d.minute = local.tm_min;
    d.second = local.tm_sec;
}

// A workstation run takes the host's default system name, so that copy
// members and external descriptions name a real system.
void host_alias_for_run(run_context& rc) { host_alias(rc, rc.drv.system_name); }

// An internal inconsistency of the driver: message 7, then the run ends.
[[noreturn]] void internal_error(run_context& rc, const char* code) {
    clear_slots(rc);
    set_slot(rc, 1, code);
    issue_msg(rc, msg::internal_error, 0, 0, rc.src.stmt.stmt_no);
    flush_messages(rc);
    abort_run(rc, 2);
}

// Steps 2 to 19 of a run; returns normally only when the run completed.
void run_steps(run_context& rc, const run_inputs& in) {
    driver_state& d = rc.drv;

    // Names.
    d.system_name = in.system_name;
    d.source_name = in.source_name;
    split_source_name(rc);

    // Options, then everything the run writes.
    apply_options(rc, *in.options);
    start_messages(rc);
    read_configuration(rc, d.configuration_path);
    listing_path(rc, *in.options);
    rc.lst.page_length = rc.opt.page_length;
    rc.lst.block_size = in.listing_block;
    rc.events.block_size = in.events_block;
    d.events_path = in.events_path;
    open_events_file(rc, in.options->fallback_source);
    open_listing(rc);
    if (!open_source(rc, d.source_name)) {
        clear_slots(rc);
        set_slot(rc, 1, d.source_name);
        issue_msg(rc, msg::source_not_opened, 0, 0, 0);
        flush_messages(rc);
        abort_run(rc, 2);
    }
    d.event_files[1].second = d.editor == nullptr ? d.source_name : std::string();
    dict_enter_builtin_literals(rc);

    if (d.system_name == "LOCAL") host_alias_for_run(rc);
    trace_line(rc, "After initenv ...");
    dict_enter_date_words(rc);
    int flushed_before = rc.msg.flushed_count;

    trace_line(rc, "H spec scan ...");
    scan_control(rc);
    trace_line(rc, "F spec scan ...");
    scan_file_descriptions(rc);
    trace_line(rc, "E & L spec scan ...");
    scan_extensions(rc);
    trace_line(rc, "I & D spec scan ...");
    scan_input(rc);
    trace_line(rc, "C spec scan ...");
    scan_calculations(rc);
    trace_line(rc, "O spec scan ...");
    scan_output(rc);

    flush_messages(rc);
    add_space(rc, 2);
    if (rc.opt.source_listing || rc.opt.copy_listing || rc.msg.flushed_count != flushed_before) list_text(rc, text::end_of_source);
    add_space(rc, 1);

    for (const char* keyword : dump_keywords)
        if (trace_on(rc, keyword)) rc.opt.xref = true;

    dicmerg(rc);
    if (!rc.src.end_of_specs) internal_error(rc, "MAIN-01");

    trace_line(rc, "Relational diagnostics ...");
    d.run_phase = 2;
    relational_diagnostics(rc);

    bool data_listing = false;
    if (!rc.src.end_of_source || rc.specs.control.host_sort_sequence) {
        d.run_phase = 3;
        data_listing = true;
        rc.lst.data_section = true;
        rc.lst.force_new_page = true;
    }
    trace_line(rc, "Scan data ...");
    scan_compile_time_data(rc);
    if (data_listing) list_text(rc, text::end_of_data);

    if (rc.opt.xref || d.on_cross_reference) {
        trace_line(rc, "Cross-reference ...");
        d.run_phase = 4;
        write_cross_reference(rc);
    }
    flush_messages(rc);
    d.run_phase = 5;
    message_summary(rc);
    d.run_phase = 6;
    final_summary(rc);

    trace_line(rc, "Termination ...");
    rc.drv.completed_severity = rc.msg.highest_severity;
    rc.msg.highest_severity += 500;
    add_space(rc, 2);
    list_text(rc, text::end_of_verification);
    finish_listing(rc);
}

// Close-down: runs whether the run completed or was ended early.
void close_down(run_context& rc) {
    auto guarded = [&](auto&& step) {
        try {
            step();
        } catch (...) {
            // Nothing of the close-down may stop the rest of it.
        }
    };
    guarded([&] { dict_release(rc); });
    guarded([&] { close_source(rc); });
    guarded([&] { host_close_current(rc); });
    guarded([&] { close_events_file(rc); });
    guarded([&] { close_listing(rc); });
    guarded([&] { release_work_storage(rc); });
}

int result_code(const run_context& rc) {
    int m = rc.drv.completed_severity;
    if (m >= 50) return rc.drv.terminal_code != 0 ? rc.drv.terminal_code : 2;
    if (m == 0) return rc.msg.flushed_count > 0 ? 9 : 0;
    return 1;
}

}  // namespace

int run_verifier(const run_inputs& in) { return run_verifier_ex(in).code; }

run_outcome run_verifier_ex(const run_inputs& in) {
    run_outcome outcome;
    std::unique_ptr<run_context> owned;
    try {
        owned = std::make_unique<run_context>();
    } catch (const std::bad_alloc&) {
        outcome.code = 7;
        return outcome;
    }
    run_context& rc = *owned;
    driver_state& d = rc.drv;
    d.stack_base = static_cast<const char*>(__builtin_frame_address(0));
    d.editor = static_cast<EditContext*>(in.editor);
    if (d.editor != nullptr) d.edit = in.edit;
    d.adm = in.adm;
    d.path_form = in.path_form;
    d.host = in.host;
    d.write_events = in.write_events;
    d.fixed_fileid_layout = in.fixed_fileid_layout;
    rc.options = in.options;

    std::shared_ptr<const message_catalog> catalog = in.catalog;
    bool aborted = false;
    int code = 0;
    try {
        d.catalog = catalog.get();
        take_date_and_time(rc);
        if (in.options == nullptr) {
            // Without an options record there is nothing to run with.
            aborted = true;
            code = 2;
        } else {
            try {
                // Taking over the inputs takes storage too: running out of
                // it here is the same out-of-storage end as anywhere later.
                d.on_diagnostic = in.on_diagnostic;
                d.on_configuration_message = in.on_configuration_message;
                d.on_cross_reference = in.on_cross_reference;
                d.on_copy_member = in.on_copy_member;
                d.configuration_path = in.configuration_path;
                d.default_control_path = in.default_control_path;
                d.temp_directory = in.temp_directory;
                run_steps(rc, in);
            } catch (const std::bad_alloc&) {
                out_of_storage(rc);
            } catch (const run_aborted&) {
                throw;
            } catch (const std::exception&) {
                internal_error(rc, "MAIN-02");
            }
        }
    } catch (const run_aborted& a) {
        aborted = true;
        code = a.code;
    } catch (const std::bad_alloc&) {
        aborted = true;
        code = 7;
    } catch (...) {
        aborted = true;
        code = 2;
    }
    close_down(rc);
    trace_line(rc, "End of program ...");
    if (!aborted) code = result_code(rc);

    outcome.code = code;
    outcome.completed = !aborted;
    outcome.highest_severity = aborted ? rc.msg.highest_severity : rc.drv.completed_severity;
    outcome.genlvl = rc.opt.genlvl;
    outcome.message_count = static_cast<int>(rc.msg.issued.size());
    outcome.lines_read = rc.src.records_read;
    return outcome;
}

}  // namespace zelt
