/*
 * Holds the preview's fixed sizes, labels and arithmetic as static functions of their arguments,
 * with no widget involved. Shot numbers count from 0 here and from 1 in the header text.
 */
#include "quillmere/templatewrenlow/WrenlowPreview.h"

#include <algorithm>

#include "quillmere/composer/ComposerParts.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace quillmere {

const std::vector<WrenlowPreview::PreviewSize>& WrenlowPreview::previewSizes() {
    static const std::vector<PreviewSize> sizes = {
        {"iphone-63", "6.3\"", 0.36},
        {"ipad-13", "iPad 13\"", 0.42},
        {"play-phone", "Play phone", 0.22},
    };
    return sizes;
}

std::vector<std::pair<double, double>> WrenlowPreview::emptyOutlines() {
    std::vector<std::pair<double, double>> out;
    // The middle outline stands for the iPad and is squarer.
    for (double share : {0.36, 0.5, 0.22}) {
        // 0.36 gives 108 by about 234, 0.5 gives 150 by 220, and 0.22 gives 66 by about 143. The
        // cap of 300 would take effect from a width of about 138.
        const double width = share * 300;
        out.emplace_back(width, share == 0.5 ? 220 : std::min(width * 2.17, 300.0));
    }
    return out;
}

QString WrenlowPreview::headerText(int previewShot, int shotCount) {
    return "Your screens · shot " + QString::number(previewShot + 1) + " of " + QString::number(shotCount);
}

int WrenlowPreview::back(int previewShot) { return std::max(previewShot - 1, 0); }

int WrenlowPreview::forward(int previewShot, int shotCount) {
    // Without this, a count of 0 would give -1 as the last shot.
    if (shotCount <= 0) return 0;
    return std::min(previewShot + 1, shotCount - 1);
}

std::vector<std::pair<QString, QString>> WrenlowPreview::languageItems(const std::vector<std::string>& locales) {
    std::vector<std::pair<QString, QString>> items;
    if (locales.size() < 2) return items;
    for (std::size_t i = 0; i < locales.size() && i < maxLanguages; ++i)
        items.emplace_back(qs(locales[i]), qs(stillbrook::ComposerEngine::language(locales[i])).toUpper());
    return items;
}

double WrenlowPreview::tileWidth(double rowWidth, double rowHeight, double share, double ratio) {
    // The ratio is height over width and must not be 0. In a row 828 by 422 with share 0.36 and
    // ratio 2, the share allows 288 and the height 200, so the tile is 200 wide.
    return std::min((rowWidth - 28) * share, (rowHeight - 22) / ratio);
}

}  // namespace quillmere
