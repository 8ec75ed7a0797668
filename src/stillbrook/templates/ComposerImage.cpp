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
