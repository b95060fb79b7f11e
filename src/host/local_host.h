/* The local host: a host request library that answers from a directory
   tree standing for the host's libraries. Libraries are folders; a source
   file is a folder of members (one text file per member); a file object is
   described by a JSON description file "<FILE>.json" in its library, or
   by a DDS source member of that name in a source file of its library (see
   docs/local-host.md).

   A session holds everything one host needs; sessions share nothing, so
   runs in different threads may each use their own. One session may also
   be used from several threads: its calls are serialised. No call ever
   ends the process; every failure is a return code. */
#ifndef ZELT_LOCAL_HOST_H
#define ZELT_LOCAL_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "external/hrq_link.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HrqSession HrqSession;

/* One entry of the library list. */
typedef struct HrqLibrary {
    const char* name;  /* the library's name on the host (up to 10 characters) */
    const char* path;  /* its folder; NULL or "": the folder of that name under the host root */
} HrqLibrary;

typedef struct HrqSessionConfig {
    const char* host_root;           /* folder of the library folders; NULL or "": none */
    const HrqLibrary* libraries;     /* the library list in search order; the first is *CURLIB. Empty
                                        with a host root: every library folder of the root, by name */
    size_t library_count;
    const char* system_name;         /* answered by HrqAlias; NULL or "": "ZELTHOST" */
    uint16_t ccsid;                  /* the host's code page; 0: 37 */
    const char* workstation_code_page; /* iconv name; NULL or "": "ISO-8859-1" */
    const char* edit_codes[5];       /* the edit words of the user edit codes 5 to 9; NULL or "": not defined */
    const char* sort_sequence;       /* the job's sort sequence ("*JOB"): "*HEX", "*LANGIDSHR", "*LANGIDUNQ",
                                        a table NAME or LIB/NAME; NULL or "": "*HEX" */
    const char* language;            /* the job's language identifier; NULL or "": "ENU" */
} HrqSessionConfig;

/* A new session (the configuration is copied), or NULL when storage runs
   out or `config` is NULL. A host root that does not exist is no error
   here: every request then answers HRQ_RC_NOT_REACHABLE. */
HrqSession* HrqSessionOpen(const HrqSessionConfig* config);
/* Closes every handle and translation block of the session. NULL is ignored. */
void HrqSessionClose(HrqSession* session);
/* Fills `out` with the session and this library's functions. */
void HrqLocalLink(HrqSession* session, HrqLink* out);

/* The cache bits of the session's latest request that carried them, and
   the number of such requests. */
uint16_t HrqSessionLastCacheBits(HrqSession* session);
uint32_t HrqSessionRequestCount(HrqSession* session);
/* Makes ready ahead of the requests what every session of the process
   shares for the libraries of this session's list (the index of each
   library's DDS members), so that sessions opened at once for a batch do
   not each wait for it at their first request. Answers no request; a
   failure is only returned (HRQ_RC_NOT_REACHABLE, HRQ_RC_NO_STORAGE). */
uint16_t HrqSessionPrepare(HrqSession* session);
/* The text of the latest failure that has more to say than its return code
   (an unusable description, a missing translation), NUL-terminated into
   `buffer`; answers the full length of the text (0 when there is none). */
size_t HrqSessionLastError(HrqSession* session, char* buffer, size_t size);

/* Where the description of a file object comes from: a JSON description
   in a library, a DDS source member in a source file of a library (when no
   library of the list has a JSON description of that name), or a source
   file itself. */
#define HRQ_ORIGIN_NONE 0
#define HRQ_ORIGIN_JSON 1
#define HRQ_ORIGIN_DDS 2
#define HRQ_ORIGIN_SOURCE_FILE 3
#define HRQ_ORIGIN_REASON_SIZE 1024

typedef struct HrqDescriptionOrigin {
    uint16_t kind;                        /* HRQ_ORIGIN_* */
    char library[11];                     /* the library that holds it, NUL-terminated */
    char attribute[11];                   /* "PF", "LF", "DSPF", "PRTF", "ICFF", "PF-SRC" */
    char path[HRQ_PATH_SIZE];             /* the description file, member file or source file folder */
    char reason[HRQ_ORIGIN_REASON_SIZE];  /* when there is none: why, NUL-terminated */
} HrqDescriptionOrigin;

/* The origin of the description of `object_path` ("LIB/FILE", "*LIBL/FILE"
   or "FILE"), and the return code a request for it answers. A DDS member
   that cannot be compiled answers HRQ_RC_OBJECT_NOT_FOUND with the member,
   the line and the reason in `reason` (and as the session's last error). */
uint16_t HrqSessionDescriptionOrigin(HrqSession* session, const char* object_path, HrqDescriptionOrigin* origin);

/* The host request functions (see external/hrq_link.h for their records). */
uint16_t HrqCheckObject(HrqSession* session, const char* system, const char* object_path, const uint16_t* request,
                        HrqObjectInfo* info, uint16_t cache_bits);
uint16_t HrqOpen(HrqSession* session, const char* system, uint16_t request_kind, uint32_t open_flags,
                 const char* request_text, HrqHandle* handle);
uint16_t HrqRead(HrqSession* session, HrqHandle* handle, void* buffer, uint16_t buffer_size, uint16_t* length);
uint16_t HrqClose(HrqSession* session, HrqHandle* handle);
uint16_t HrqOpenGet(HrqSession* session, const char* system, const char* member_path, uint32_t reserved,
                    uint32_t open_flags, void* info, uint16_t info_size, HrqHandle* handle, char* path);
uint16_t HrqDeviceFileInfo(HrqSession* session, const char* system, const char* name, HrqDeviceInfo* info,
                           uint16_t cache_bits);
uint16_t HrqEditWord(HrqSession* session, const char* system, const void* request, uint16_t* result,
                     uint16_t cache_bits);
uint16_t HrqRSST(HrqSession* session, const char* system, uint16_t cache_bits, HrqRsstRequest* request);
void* HrqXCB(HrqSession* session, const char* system);
uint16_t HrqXlate(HrqSession* session, int direction, const char* source, char* target, uint16_t length,
                  uint16_t* length_out, void* control_block);
int HrqAlias(HrqSession* session, const char* name, uint16_t flags, char* text);
uint16_t VfyKV4Name(HrqSession* session, void* system_handle, const char* name, int kind, int* result);

#ifdef __cplusplus
}
#endif

#endif
