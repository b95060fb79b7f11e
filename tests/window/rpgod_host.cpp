// A small editor host for the end-to-end test of the options command: runs
// "RPGOD" on an in-memory editor, in whatever terminal it is started in,
// and writes what came of it to a file.
//   zelt_rpgod_host DOCUMENT OUTPUT
#include <cstdio>
#include <fstream>
#include <string>

#include "driver/entry_protocol.hpp"
#include "support/in_memory_editor.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelt_rpgod_host DOCUMENT OUTPUT\n");
        return 2;
    }
    zelt::test::in_memory_editor editor(argv[1]);
    editor.set_lines({"     H"});
    void* instance = nullptr;
    if (zelt::lscomp_call(editor.context(), zelt::call_start, nullptr, nullptr, &instance) != 0) return 2;
    int32_t result = zelt::lscomp_call(editor.context(), zelt::call_command, nullptr, "RPGOD", &instance);
    auto* block = static_cast<zelt::instance_block*>(instance);
    std::ofstream out(argv[2]);
    out << "result " << result << "\n";
    out << "xref " << block->options->xref << "\n";
    out << "verify_on_confirm " << block->options->verify_on_confirm << "\n";
    for (const auto& [word, parameter] : editor.commands) out << "command " << word << " " << parameter << "\n";
    for (const zelt::test::shown_box& box : zelt::test::take_boxes()) out << "box " << box.number << "\n";
    zelt::lscomp_call(editor.context(), zelt::call_end, nullptr, nullptr, &instance);
    return 0;
}
