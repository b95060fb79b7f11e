/* The editor's macro interface as the verifier uses it. The editor that
   hosts the verifier exports these functions; the verifier finds them in
   the hosting process at run time, so the library carries no link-time
   dependency on any editor. */
#ifndef ZELT_EDIT_INTERFACE_H
#define ZELT_EDIT_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every line object of the editor starts with this header. */
typedef struct EditLine {
    struct EditLine* next; /* the following line, NULL after the last */
} EditLine;

/* The editor context of one view. */
typedef struct EditContext {
    volatile int* stop_slot;     /* NULL until the first stop poll */
    const char* document_name;   /* host member form, workstation path or "" */
    EditLine* first_line;        /* the view's first line, NULL when empty */
    void* owner;                 /* owner value for the options window */
} EditContext;

/* Result buffers passed to EditQueryParameter hold at least this much. */
#define EDIT_PARAMETER_SIZE 256

typedef int (*EditInitQueryStop_t)(volatile int** stop_slot);
typedef int (*EditIsShowLine_t)(EditLine* line);
typedef int (*EditQueryText_t)(EditContext* ctx, EditLine* line, uint16_t* length, const char** text);
typedef int (*EditQueryParameter_t)(EditContext* ctx, int reserved, const char* name, char* result);
typedef int (*EditInvokeCommand_t)(EditContext* ctx, int reserved, const char* word, const char* parameter);
typedef int (*EditDisplayMessage_t)(EditContext* ctx, const char* text);
typedef void* (*EditQueryCurrentView_t)(EditContext* ctx);

#ifdef __cplusplus
}
#endif

#endif
