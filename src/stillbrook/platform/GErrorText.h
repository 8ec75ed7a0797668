#pragma once
// The text of a GLib error, for the callers of GIO (the notifier, the
// window's session bus): the error is freed once its text is taken.
#include <glib.h>

#include <string>

namespace stillbrook::platform {

inline std::string takeErrorText(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace stillbrook::platform
