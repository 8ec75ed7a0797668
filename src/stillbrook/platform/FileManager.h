#pragma once
// Showing a file in the desktop's file manager with the file selected, the
// way a user finds the database or the log.
#include <string>

namespace stillbrook::platform {

// Asks the file manager on the session bus (org.freedesktop.FileManager1) to
// open the file's folder with the file selected. False when no file manager
// answers; the caller then opens the folder its own way. Never throws.
bool revealInFileManager(const std::string& path);

}  // namespace stillbrook::platform
