#include "stillbrook/templates/ComposerImage.h"

#include <fmt/format.h>

namespace stillbrook {

std::string ComposerImage::token() const {
    // FNV-1a: the same path gives the same token in every process.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : file.string()) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    bool plain = !ext.empty() && ext.size() <= 8;
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    }
    return fmt::format("{:016x}.{}", hash, plain ? ext : "png");
}

}  // namespace stillbrook
