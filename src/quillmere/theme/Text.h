#pragma once
// The window's text from the core's strings, which are UTF-8.
#include <QString>
#include <string>

namespace quillmere {

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace quillmere
