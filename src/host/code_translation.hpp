// Translation between the workstation code page and the host's EBCDIC code
// page with the platform's iconv.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zelt::host {

// The iconv name of a host CCSID: 37 is "CP037", 1047 "CP1047".
std::string host_code_page_name(uint16_t ccsid);

class code_translator {
public:
    // Null (with the reason in `error`) when iconv knows no translation
    // between the two code pages.
    static std::unique_ptr<code_translator> make(const std::string& workstation, uint16_t ccsid, std::string& error);
    ~code_translator();
    code_translator(const code_translator&) = delete;
    code_translator& operator=(const code_translator&) = delete;

    // Direction 0 workstation to host, 1 host to workstation. False when a
    // byte has no counterpart or the result does not fit `capacity` bytes.
    bool translate(int direction, const char* source, std::size_t length, char* target, std::size_t capacity,
                   std::size_t& produced);

private:
    code_translator(void* to_host, void* to_workstation) : to_host_(to_host), to_workstation_(to_workstation) {}
    void* to_host_;
    void* to_workstation_;
};

}  // namespace zelt::host
