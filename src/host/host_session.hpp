// One local host: its configuration, the handles of its open requests and
// its translation block. Every request of the C interface is a member
// function here; each takes the session's lock, so one session may serve
// several threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dds_cache.hpp"
#include "host/dds_source.hpp"
#include "host/folder_index.hpp"
#include "host/file_descriptions.hpp"
#include "host/local_host.h"
#include "host/user_edit_codes.hpp"

namespace zelt::host {

class code_translator;

struct library_ref {
    std::string name;  // upper case, up to 10 characters
    std::filesystem::path path;
};

// A member found in a source file folder.
struct member_match {
    std::filesystem::path path;
    std::string type;    // the file's extension, upper case (empty without one)
    bool ambiguous = false;
};

class session {
public:
    explicit session(const HrqSessionConfig& config);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    uint16_t check_object(const char* system, const char* object_path, const uint16_t* request, HrqObjectInfo* info,
                          uint16_t cache_bits);
    uint16_t open(const char* system, uint16_t request_kind, uint32_t open_flags, const char* request_text,
                  HrqHandle* handle);
    uint16_t read(HrqHandle* handle, void* buffer, uint16_t buffer_size, uint16_t* length);
    uint16_t close(HrqHandle* handle);
    uint16_t open_get(const char* system, const char* member_path, uint32_t open_flags, void* info,
                      uint16_t info_size, HrqHandle* handle, char* path);
    uint16_t device_file_info(const char* system, const char* name, HrqDeviceInfo* info, uint16_t cache_bits);
    uint16_t edit_word(const char* system, const void* request, uint16_t* result, uint16_t cache_bits);
    uint16_t sort_sequence(const char* system, uint16_t cache_bits, HrqRsstRequest* request);
    void* translation_block(const char* system);
    uint16_t translate(int direction, const char* source, char* target, uint16_t length, uint16_t* length_out,
                       void* control_block);
    int alias(const char* name, uint16_t flags, char* text);
    uint16_t verify_name(const char* name, int kind, int* result);

    uint16_t description_origin(const char* object_path, HrqDescriptionOrigin* origin);

    uint16_t last_cache_bits();
    uint32_t request_count();
    // Makes what the process's sessions share for the libraries of the
    // list (the index of each library's DDS members) before any request
    // needs it, so that a batch's runs do not wait for it. Answers no
    // request and notes nothing.
    uint16_t prepare_shared();
    std::string last_error();
    // Records a failure text (used by the C layer for unexpected faults).
    void note_error(std::string text);
    // The folder listings this session has taken (it serves one run).
    folder_memo& folder_listings() { return folder_listings_; }

private:
    struct open_request;

    // A description found for a file object, with where it came from and
    // the files it was made from.
    struct described {
        std::shared_ptr<const file_description> description;
        library_ref library;
        uint16_t origin = HRQ_ORIGIN_NONE;
        std::filesystem::path path;
        std::vector<file_dependency> dependencies;
    };
    // A file of a source-file folder that may hold a DDS member.
    struct dds_candidate {
        std::string path;
        std::string where;  // LIB/FOLDER/FILE, for messages
        std::string text;   // the member's text from its file name
        member_type type;
    };
    // The DDS members of a library's source-file folders, by member name;
    // rebuilt when a folder has changed. One index of a library serves every
    // session of the process and never changes once built.
    struct member_index {
        std::vector<std::pair<std::filesystem::path, std::optional<file_stamp>>> folders;
        std::unordered_map<std::string, std::vector<dds_candidate>> members;
    };
    static std::shared_ptr<const member_index> shared_index_of(const library_ref& lib);

    // Each request that carries cache bits notes them here.
    void note_request(uint16_t cache_bits);
    // 0, or HRQ_RC_NOT_REACHABLE when the configured root cannot be read.
    uint16_t reachable() const;
    const std::vector<library_ref>& library_list() const;
    // The libraries a request names: the library list, or the one library.
    const std::vector<library_ref>* libraries_for(std::string_view library, std::vector<library_ref>& one) const;
    std::vector<library_ref> list_libraries() const;
    // Whether a configured library folder is there (once per session).
    bool folder_there(const std::filesystem::path& path) const;
    std::optional<library_ref> find_library(std::string_view name) const;
    uint16_t locate_file(std::string_view library, std::string_view file, library_ref& lib,
                         std::filesystem::path& description, std::filesystem::path& source_dir) const;
    uint16_t locate_member(std::string_view library, std::string_view file, std::string_view member,
                           library_ref& lib, member_match& match) const;
    // The description of a file; HRQ_RC_BAD_DESCRIPTION (with the error
    // noted) when it cannot be used.
    uint16_t describe(std::string_view library, std::string_view file, std::string& library_name,
                      std::shared_ptr<const file_description>& out);
    // The answer for that library and file: the one this session found
    // before while the files it was made from are unchanged (outside a
    // compile), in place; otherwise one found now, in `scratch`. `answer`
    // points at whichever it is.
    uint16_t lookup_description(std::string_view library, std::string_view file, described& scratch,
                                std::string& why, const described*& answer);
    // The same with its origin; `why` says what is wrong with a description
    // or member that cannot be used (the last error is not touched). The
    // files it was made from (`dependencies`) may be left out unless a
    // member is being compiled, the only time they are read.
    uint16_t find_description(std::string_view library, std::string_view file, described& out, std::string& why);
    // The same without the session's memo of what it found.
    uint16_t locate_description(std::string_view library, std::string_view file, described& out, std::string& why);
    // A DDS member for a file that has no other description.
    uint16_t find_dds_member(std::string_view library, std::string_view file, library_ref& lib,
                             const dds_candidate*& member, dds_kind& kind);
    const member_index& index_of(const library_ref& lib);
    std::optional<dds_kind> kind_of(const dds_candidate& candidate);
    uint16_t compile_member(const dds_candidate& member, dds_kind kind, described& out, std::string& why);
    uint32_t add_handle(std::unique_ptr<open_request> request, HrqHandle* handle);
    void make_translator();
    // The sort sequence table file NAME in a library of `library` (a name,
    // "*LIBL" or "*CURLIB"), or the language's table of shared or unique
    // weights in the library list; `lib` gets the library that holds it.
    std::optional<std::filesystem::path> find_sort_table(std::string_view library, std::string_view name,
                                                         library_ref& lib) const;
    std::optional<std::filesystem::path> find_language_table(std::string_view language, bool unique,
                                                             library_ref& lib, std::string& error);

    std::mutex mutex_;
    folder_memo folder_listings_;
    bool has_root_ = false;
    mutable bool root_reached_ = false;  // the root was read once in this session
    mutable bool library_list_taken_ = false;
    mutable std::vector<library_ref> library_list_;
    mutable std::map<std::string, bool> folders_there_;
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::filesystem::path>> libraries_;  // name, folder (may be empty)
    std::vector<std::string> allowed_;  // the root and the library folders, resolved
    std::string system_name_;
    uint16_t ccsid_ = 37;
    std::string workstation_code_page_;
    user_edit_codes edit_codes_;
    std::string job_sort_sequence_ = "*HEX";  // what "*JOB" names
    std::string job_language_ = "ENU";

    uint16_t last_cache_bits_ = 0;
    uint32_t requests_ = 0;
    std::string last_error_;
    uint32_t next_handle_ = 1;
    std::map<uint32_t, std::unique_ptr<open_request>> handles_;
    bool translator_made_ = false;
    std::unique_ptr<code_translator> translator_;

    std::string library_signature_;  // the configuration that references resolve in
    std::map<std::string, std::shared_ptr<const member_index>> indexes_;  // by library, the ones in use
    // What the content of members without a DDS extension showed.
    std::map<std::string, std::pair<file_stamp, std::optional<dds_kind>>> sniffed_;
    std::vector<std::string> compiling_;  // the members being compiled, outermost first
    // The members that do not compile, and why; `from_files`: the answer
    // depends on `dependencies` alone, not on the session's history.
    struct failure {
        file_stamp stamp;
        std::string why;
        bool from_files = false;
        std::vector<file_dependency> dependencies;
    };
    std::map<std::string, failure> failures_;
    // The descriptions this session found for the file objects its run
    // asked for, by library and file as asked: each is used again while the
    // files it was made from are unchanged (where a file is found does not
    // change within a session, whose folder listings are taken once).
    std::map<std::string, described, std::less<>> found_;
    // The compile under way took an answer that depends on this session's
    // history (a failure it had noted, a member already being compiled).
    bool answer_depends_on_session_ = false;
    // The members and description files the compile under way looked at.
    std::vector<file_dependency> consulted_;
};

// The text of a request's name: blanks around it and a pair of double
// quotes removed. Empty when the name cannot stand for a folder or file
// inside the host root: empty, longer than 10 characters, beginning with a
// dot (parent, current or hidden entries), or holding a path separator, a
// drive colon or a control character.
std::string clean_name(std::string_view raw);

}  // namespace zelt::host

struct HrqSession : zelt::host::session {
    using zelt::host::session::session;
};
