// The command protocol behind the exported entry point LScompCall2: call
// codes, the instance block, and the verify and options commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/edit_interface.h"
#include "driver/verify_options.hpp"

namespace zelt {

inline constexpr uint16_t call_nothing = 0;
inline constexpr uint16_t call_start = 1;
inline constexpr uint16_t call_command = 2;
inline constexpr uint16_t call_end = 3;
inline constexpr uint16_t call_batch = 0x38f;

// The instance block the caller keeps a pointer to.
struct instance_block {
    verify_options* options = nullptr;
    void* owner = nullptr;
    char* events_path = nullptr;  // of the last verify command
};

// What the verify and options commands derive from the document name.
struct run_request {
    std::string system_name;
    std::string source_name;
    int adm = 0;
    int path_form = 1;
    std::string base_name;
    std::string events_path;
    bool untitled = false;
};

// Builds the request from the editor's document name; `tmpdir` is the value
// of VORNTMPDIR (empty when unset).
run_request build_run_request(std::string_view document_name, std::string_view tmpdir);

int32_t lscomp_call(void* editor_context, uint16_t call_code, void* reserved, const char* command,
                    void** instance_slot);

// Opens the verify options window on the record; 2 when it failed, 4 when
// it was cancelled, anything else when the user confirmed.
int open_options_window(verify_options& record, void* owner, void* view);

}  // namespace zelt
