/*
 * Forwards the info and warning messages of the AIText functions to the program's log as string
 * views.
 */
#include "stillbrook/ai/AIText.h"
#include "stillbrook/log/Log.h"

namespace stillbrook::AIText {

void logInfo(const std::string& message) {
    Log::info(std::string_view(message));
}

void logWarn(const std::string& message) {
    Log::warn(std::string_view(message));
}

}  // namespace stillbrook::AIText
