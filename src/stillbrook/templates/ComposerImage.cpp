#include "stillbrook/templates/ComposerImage.h"

#include "stillbrook/model/TextTools.h"

namespace stillbrook {

std::string ComposerImage::token() const {
    // The same path gives the same token in every process, and the renderer
    // serves the image under it.
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    bool plain = !ext.empty() && ext.size() <= 8;
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    }
    return TextTools::stableHashHex(file.string()) + "." + (plain ? ext : "png");
}

}  // namespace stillbrook
