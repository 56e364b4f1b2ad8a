/*
 * The boundary between the host's engine and the application library (`data\app.dll` beside
 * the host program), in plain C.
 *
 * The engine loads the library, creates the view window and calls the library's start
 * function (exported as ZARV_APP_START_SYMBOL) once, with the host's services and the
 * application's start arguments (UTF-8, the program name left out). The application fills
 * `ZarvApplication` with its own callbacks, which the engine calls on the thread that
 * started it (the host's main thread).
 */
#ifndef ZARV_APP_API_H
#define ZARV_APP_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the reply to a message the application sent (`size` 0: not implemented). */
typedef void (*ZarvReplyCallback)(void* user_data, const uint8_t* reply, size_t size);

/* What the engine offers the application; valid until the application's shutdown returns. */
typedef struct ZarvHostServices {
    uint32_t struct_size;
    void* context;
    /* The view's window (a HWND on Windows), a child of the host's top-level window. */
    void* view_window;
    /* Sends `data` on a plugin's channel. `on_reply` runs once with the plugin's reply.
     * Returns 0 (and never calls `on_reply`) when no plugin listens on the channel. */
    int (*send_message)(void* context, const char* channel, const uint8_t* data, size_t size, ZarvReplyCallback on_reply,
                        void* user_data);
} ZarvHostServices;

/* The application's callbacks; `context` is the application's own and passed back. */
typedef struct ZarvApplication {
    uint32_t struct_size;
    void* context;
    /* Draws one frame on `device` (a HDC on Windows) of `width` x `height` physical pixels. */
    void (*draw_frame)(void* context, void* device, int32_t width, int32_t height);
    /* Sees every message of the top-level window before the host; returns nonzero when it
     * handled the message, with its result in `*result`. May be NULL. */
    int (*handle_window_message)(void* context, void* window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                 intptr_t* result);
    /* The installed fonts changed. May be NULL. */
    void (*reload_system_fonts)(void* context);
    /* The view is gone or going away: the last call the application receives, made when none
     * of the application's own calls is under way (so the application may destroy the host's
     * window from inside its callbacks). May be NULL. */
    void (*shutdown)(void* context);
} ZarvApplication;

/* The application library's start function: 0 on success, with `application` filled. */
typedef int (*ZarvAppStartFunction)(const ZarvHostServices* host, size_t argc, const char* const* argv,
                                    ZarvApplication* application);

#define ZARV_APP_START_SYMBOL "ZarvAppStart"

#ifdef __cplusplus
}
#endif

#endif /* ZARV_APP_API_H */
