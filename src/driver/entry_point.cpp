// The one function the editor calls.
#include <cstdint>

#include "driver/entry_protocol.hpp"

extern "C" __attribute__((visibility("default"))) int32_t LScompCall2(void* editor_context, uint16_t call_code,
                                                                      void* reserved, const char* command,
                                                                      void** instance_slot) {
    try {
        return zelt::lscomp_call(editor_context, call_code, reserved, command, instance_slot);
    } catch (...) {
        // Nothing may escape into the editor.
        return 1;
    }
}
