#pragma once
// Log lines of the database layer (backups, restore, the data-folder move,
// the secret move) go through the shared logger.
#include <string>

#include "stillbrook/log/Log.h"

namespace stillbrook::dblog {

inline void info(const std::string& message) {
    Log::info(std::string_view(message));
}

inline void warn(const std::string& message) {
    Log::warn(std::string_view(message));
}

inline void error(const std::string& message) {
    Log::error(std::string_view(message));
}

}  // namespace stillbrook::dblog
