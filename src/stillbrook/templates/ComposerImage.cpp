#include "stillbrook/templates/ComposerImage.h"

#include "stillbrook/model/TextTools.h"

namespace stillbrook {

std::string ComposerImage::token() const {
    // The same path gives the same token in every process, and the renderer
    // serves the image under it.
    std::string ext = TextTools::asciiLower(file.extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    bool plain = !ext.empty() && ext.size() <= 8;
    for (char c : ext) plain = plain && ((c >= 'a' && c <= 'z') || TextTools::isAsciiDigit(c));
    return TextTools::stableHashHex(file.string()) + "." + (plain ? ext : "png");
}

std::string ComposerImage::address() const {
    return "tess-asset://img/" + token();
}

bool ComposerImage::isTablet() const {
    return width >= 1 && static_cast<double>(height) / static_cast<double>(width) < 1.5;
}

double ComposerImage::aspect() const {
    return width < 1 ? 2.168 : static_cast<double>(height) / static_cast<double>(width);
}

}  // namespace stillbrook
