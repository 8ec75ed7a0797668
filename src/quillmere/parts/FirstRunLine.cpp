#include "quillmere/parts/FirstRunLine.h"

#include <QString>

#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere::FirstRunLine {

std::optional<std::string> market(const std::optional<stillbrook::Job>& job) {
    if (!job || !job->message) return std::nullopt;
    static const std::string opening = "Checking \u201C";
    static const std::string separator = "\u201D \u00B7 ";
    const std::string& message = *job->message;
    if (message.rfind(opening, 0) != 0) return std::nullopt;
    // The phrase itself may hold the separator: the code follows the last one.
    const auto at = message.rfind(separator);
    if (at == std::string::npos) return std::nullopt;
    // Unicode white space and case, as the rest of the window treats text.
    std::string code = qs(message.substr(at + separator.size())).trimmed().toLower().toStdString();
    if (!stillbrook::Markets::get(code)) return std::nullopt;
    return code;
}

}  // namespace quillmere::FirstRunLine
