/* The host request library as the verifier calls it: one table of C
   functions, so that the verifier core links no host library at all and a
   run names its host only through the table it is given. Every function
   takes the table's session pointer first; the library behind it may be a
   client of a real host or our local host (src/host).

   Integers are in the byte order of the process; texts are in the
   workstation code page. */
#ifndef ZELT_HRQ_LINK_H
#define ZELT_HRQ_LINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes (16 bits, 0 = success). The verifier maps them to its own
   statuses; a code not listed there counts as an invalid request. */
#define HRQ_RC_OK 0
#define HRQ_RC_NO_STORAGE 13          /* the library ran out of storage */
#define HRQ_RC_END_OF_DATA 260        /* no more records on the handle */
#define HRQ_RC_FORMAT_NOT_FOUND 287   /* the file has no record format of that name */
#define HRQ_RC_NOT_AUTHORIZED 288
#define HRQ_RC_MEMBER_NOT_FOUND 290
#define HRQ_RC_OBJECT_NOT_FOUND 291   /* no such file in the library (or the library list) */
#define HRQ_RC_LIBRARY_NOT_FOUND 292
#define HRQ_RC_WRONG_OBJECT_TYPE 294  /* the object exists but is not of the kind asked for */
#define HRQ_RC_PARTIAL 328            /* open accepted; the results may be incomplete */
#define HRQ_RC_CONTINUED 388          /* a field record that continues in the next record */
#define HRQ_RC_REFUSED 481            /* sort sequence refused; message identifier in the answer */
#define HRQ_RC_EDIT_CODE_UNDEFINED 497   /* the host defines no such user edit code */
#define HRQ_RC_EDIT_CODE_CANNOT_EDIT 500 /* the user edit code cannot edit a field of that length */
#define HRQ_RC_INVALID_REQUEST 1001   /* a request the library cannot parse */
#define HRQ_RC_BAD_DESCRIPTION 1002   /* the object's description is unusable (see the library's error text) */
#define HRQ_RC_NOT_TRANSLATABLE 1003  /* the text holds bytes the other code page has no character for */
#define HRQ_RC_NOT_REACHABLE 32752    /* the host (for the local host: its root folder) cannot be reached */
#define HRQ_RC_CONNECTION_LOST 32753

/* Cache bits, passed on every request (in the flags where a request has
   flags): answer from the local cache; refresh the cache from the host. */
#define HRQ_CACHE_LOCAL 0x10
#define HRQ_CACHE_REFRESH 0x80

/* Object check: the request values and the answer. */
#define HRQ_CHECK_FILE 2    /* third request value: a file (or, without a file, a library) */
#define HRQ_CHECK_MEMBER 3  /* third request value: a member */

#define HRQ_ATTR_SOURCE_FILE 0x00000001u  /* a source file (a folder of members) */
#define HRQ_ATTR_LOGICAL 0x00000002u      /* a logical file */
#define HRQ_ATTR_LIBRARY 0x00000004u      /* the path named a library alone */
#define HRQ_ATTR_DEVICE_OTHER 0x00200000u /* a device file of another kind */
#define HRQ_ATTR_KEYED 0x00400000u        /* a file with keyed access */
#define HRQ_ATTR_COMMUNICATIONS 0x00800000u
#define HRQ_ATTR_DISPLAY 0x01000000u
#define HRQ_ATTR_PRINTER 0x02000000u
#define HRQ_ATTR_MEMBER 0x40000000u       /* the path named a member, and it exists */
#define HRQ_ATTR_DEVICE_FILE (HRQ_ATTR_PRINTER | HRQ_ATTR_DISPLAY | HRQ_ATTR_DEVICE_OTHER | HRQ_ATTR_COMMUNICATIONS)

typedef struct HrqObjectInfo {
    uint32_t attributes;  /* HRQ_ATTR_* */
    char library[10];     /* the library that holds the object, blank-padded */
    char name[10];        /* the object's name, blank-padded */
    char member[10];      /* for a member: its name, blank-padded */
    char attribute[10];   /* "PF", "LF", "DSPF", "PRTF", "ICFF", "PF-SRC", "LIB", blank-padded */
    char text[50];        /* the object's description, blank-padded */
} HrqObjectInfo;

/* Result handles. Kind HRQ_HANDLE_RECORDS is read with HrqRead; a handle of
   kind HRQ_HANDLE_EDITOR_VIEW stands for results the library placed in an
   editor view: `view` is that view's EditContext and `line` its first line
   (an EditLine), read through the editor's text query. */
#define HRQ_HANDLE_NONE 0
#define HRQ_HANDLE_RECORDS 1
#define HRQ_HANDLE_EDITOR_VIEW 18

typedef struct HrqHandle {
    uint16_t kind;
    uint32_t id;  /* the library's number for the open request, never 0 */
    void* view;
    void* line;
} HrqHandle;

/* HrqOpen: request kind and open flags (the cache bits are added to the
   flags). Request texts:
     "LIB/FILE RCDNAME(*)"                          the record formats
     "LIB/FILE RCDNAME(**********)"                 the same, for a device file
     "LIB/FILE RCDNAME(FMT) FLDNAME(*)"             the fields of format FMT
     "LIB/FILE RCDNAME(FMT) FLDNAME(**********)"    the same, for a device file
     "LIB/FILE RCDNAME(FMT) FLDNAME(*) FLDTYPE(*KEY)"  its key fields */
#define HRQ_OPEN_DESCRIPTION 2
#define HRQ_OPEN_FORMATS 0x08800008u
#define HRQ_OPEN_FIELDS 0xFFFF0000u
#define HRQ_OPEN_MEMBER 0xE0000408u
#define HRQ_OPEN_EDITOR 0x20u  /* added to HRQ_OPEN_MEMBER when the run has an editor */

/* Record sizes the verifier reads with. */
#define HRQ_FORMAT_RECORD_SIZE 200
#define HRQ_FIELD_RECORD_SIZE 345
#define HRQ_KEY_RECORD_SIZE 245
#define HRQ_MEMBER_RECORD_SIZE 90

/* HrqOpenGet: the information block (100 bytes) and the size of the
   workstation path buffer (its second further out value). */
#define HRQ_MEMBER_WARN_AMBIGUOUS 1  /* the name matched several files; the first by name was taken */
#define HRQ_PATH_SIZE 4096

typedef struct HrqMemberInfo {
    uint32_t record_count;
    uint16_t record_length;  /* the longest record, in bytes */
    uint8_t warning;         /* non-zero: opened with a warning (HRQ_MEMBER_WARN_*) */
    uint8_t reserved1;
    uint16_t year;           /* change date and time, local time */
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t reserved2;
    char library[10];        /* blank-padded */
    char file[10];
    char member[10];
    char type[10];           /* the member's source type (the file extension, upper case) */
    char text[44];
} HrqMemberInfo;

/* HrqDeviceFileInfo: the answer for a printer or display file. */
typedef struct HrqDeviceInfo {
    uint16_t record_length;       /* the device file's record length */
    char indicators_in_record;    /* 'Y': option indicators are passed in the record area; 'N': not */
    uint8_t reserved;
    uint32_t indicator_count;     /* with 'Y': how many indicators the record area holds */
} HrqDeviceInfo;

/* HrqRSST: the request block and the size of its answer area. */
#define HRQ_RSST_ANSWER_SIZE 320

typedef struct HrqRsstRequest {
    void* answer;            /* HRQ_RSST_ANSWER_SIZE bytes */
    int32_t answer_length;
    int32_t word;            /* 0, or 65535 for the fallback request */
    char sort_sequence[10];  /* blank-padded */
    char library[10];
    char language[10];
    char format[8];          /* "RSST0100" */
} HrqRsstRequest;

/* HrqAlias: the flag word (plus the cache bits) and the answer buffer size. */
#define HRQ_ALIAS_DEFAULT_SYSTEM 0x100
#define HRQ_ALIAS_TEXT_SIZE 256

/* HrqXlate directions. */
#define HRQ_XLATE_TO_HOST 0
#define HRQ_XLATE_TO_WORKSTATION 1

typedef uint16_t (*HrqCheckObject_t)(void* session, const char* system, const char* object_path,
                                     const uint16_t* request, HrqObjectInfo* info, uint16_t cache_bits);
typedef uint16_t (*HrqOpen_t)(void* session, const char* system, uint16_t request_kind, uint32_t open_flags,
                              const char* request_text, HrqHandle* handle);
typedef uint16_t (*HrqRead_t)(void* session, HrqHandle* handle, void* buffer, uint16_t buffer_size,
                              uint16_t* length);
typedef uint16_t (*HrqClose_t)(void* session, HrqHandle* handle);
/* `info` receives an HrqMemberInfo; `handle` the handle to read the records
   from; `path` (HRQ_PATH_SIZE bytes, may be NULL) the member's workstation
   path, empty when it has none. */
typedef uint16_t (*HrqOpenGet_t)(void* session, const char* system, const char* member_path, uint32_t reserved,
                                 uint32_t open_flags, void* info, uint16_t info_size, HrqHandle* handle,
                                 char* path);
/* `name` is 20 characters: the file name blank-padded to 10, then the
   library blank-padded to 10. */
typedef uint16_t (*HrqDeviceFileInfo_t)(void* session, const char* system, const char* name, HrqDeviceInfo* info,
                                        uint16_t cache_bits);
/* `request`: the edit word's 16-bit length, the character "1", a blank,
   then the edit word text. For a user-defined edit code the text is
   "EDTCDE(c) DIGITS(n) DECIMALS(p)" (c from 5 to 9) and `result` receives
   the printed length of a field of n digits and p decimal positions edited
   with that code. */
typedef uint16_t (*HrqEditWord_t)(void* session, const char* system, const void* request, uint16_t* result,
                                  uint16_t cache_bits);
typedef uint16_t (*HrqRSST_t)(void* session, const char* system, uint16_t cache_bits, HrqRsstRequest* request);
/* A translation control block for the system, or NULL. The library owns it. */
typedef void* (*HrqXCB_t)(void* session, const char* system);
/* `target` holds `length` bytes; 0 when the text was translated. */
typedef uint16_t (*HrqXlate_t)(void* session, int direction, const char* source, char* target, uint16_t length,
                               uint16_t* length_out, void* control_block);
/* Non-zero when the library knows a default system; `text` (at least
   HRQ_ALIAS_TEXT_SIZE bytes) then begins with its name. */
typedef int (*HrqAlias_t)(void* session, const char* name, uint16_t flags, char* text);
/* `result` 0 when `name` is a valid system name. */
typedef uint16_t (*VfyKV4Name_t)(void* session, void* system_handle, const char* name, int kind, int* result);

typedef struct HrqLink {
    void* session;
    HrqCheckObject_t HrqCheckObject;
    HrqOpen_t HrqOpen;
    HrqRead_t HrqRead;
    HrqClose_t HrqClose;
    HrqOpenGet_t HrqOpenGet;
    HrqDeviceFileInfo_t HrqDeviceFileInfo;
    HrqEditWord_t HrqEditWord;
    HrqRSST_t HrqRSST;
    HrqXCB_t HrqXCB;
    HrqXlate_t HrqXlate;
    HrqAlias_t HrqAlias;
    VfyKV4Name_t VfyKV4Name;
} HrqLink;

#ifdef __cplusplus
}
#endif

#endif
