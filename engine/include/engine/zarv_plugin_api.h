/*
 * The boundary between the host and a native plugin library, in plain C so that a plugin
 * built by another compiler (or another copy of the engine library) can be handed to the host.
 *
 * A plugin library exports one registration function taking a `ZarvPluginRegistrar`. The
 * registrar describes where the plugin is registered: an opaque handle of the host, the
 * messenger the plugin installs its channel handlers on, and the call that hands the plugin
 * object to the host, which keeps it for the engine's life and destroys it at shutdown.
 *
 * Messages are byte strings on named channels (UTF-8 names). A handler receives each message
 * together with a one-shot reply token, and answers by sending exactly one reply with that
 * token (an empty reply means "not implemented"). Tokens are opaque and valid until answered.
 */
#ifndef ZARV_PLUGIN_API_H
#define ZARV_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ZARV_PLUGIN_EXPORT __declspec(dllexport)
#else
#define ZARV_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* The host's side of a registrar: opaque to plugins. */
typedef struct ZarvRegistrarHandle ZarvRegistrarHandle;

/* A one-shot reply token handed to a message handler. */
typedef struct ZarvReplyToken ZarvReplyToken;

/* Called for each message on a channel. `message` holds `size` bytes (NULL when empty). */
typedef void (*ZarvMessageHandler)(void* user_data, const uint8_t* message, size_t size, ZarvReplyToken* reply);

/* Releases the user data of a handler when it is replaced, removed or the messenger ends. */
typedef void (*ZarvReleaseUserData)(void* user_data);

/* The messenger as a table of functions; `context` is passed back to each of them. */
typedef struct ZarvMessenger {
    /* sizeof(ZarvMessenger) as the host was built: lets later members be added. */
    uint32_t struct_size;
    void* context;
    /* Installs `handler` for `channel` (replacing and releasing an earlier one); a NULL
     * handler removes it. Returns 0 when the channel name is empty or not valid. */
    int (*set_message_handler)(void* context, const char* channel, ZarvMessageHandler handler, void* user_data,
                               ZarvReleaseUserData release);
    /* Sends the reply for `reply` (`size` bytes, 0 for "not implemented") and invalidates the
     * token. Returns 0 when the token was already answered or is unknown. */
    int (*send_reply)(void* context, ZarvReplyToken* reply, const uint8_t* data, size_t size);
} ZarvMessenger;

/* What a registration function is given. */
typedef struct ZarvPluginRegistrar {
    uint32_t struct_size;
    ZarvRegistrarHandle* handle;
    const ZarvMessenger* messenger;
    /* Hands `plugin` to the host, which calls `destroy(plugin)` once when the engine ends. */
    void (*add_plugin)(ZarvRegistrarHandle* handle, void* plugin, void (*destroy)(void* plugin));
} ZarvPluginRegistrar;

/* The signature of a plugin library's registration function. */
typedef void (*ZarvPluginRegisterFunction)(const ZarvPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif

#endif /* ZARV_PLUGIN_API_H */
