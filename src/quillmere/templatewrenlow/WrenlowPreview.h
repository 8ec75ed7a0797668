#pragma once
// The editor's middle column: the template being edited drawn on the
// user's own screenshots, one shot at three sizes side by side, the check
// summary and a strip of the whole set, all real renders from the
// composer's shared thumbnail queue; an empty state before the first
// version; the code view over it on request. It keeps no state of its own:
// the shot and language shown are the editor state's.
#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

namespace quillmere {

class WrenlowPreview : public QWidget {
public:
    struct PreviewSize {
        const char* id;
        const char* label;
        double share;  // of the row's width
    };
    // The three sizes of the row, in order.
    static const std::vector<PreviewSize>& previewSizes();
    // The empty state's dashed outlines: shares and heights.
    static std::vector<std::pair<double, double>> emptyOutlines();
    // The strip's pictures: the 6.3" iPhone's pixel proportions.
    static constexpr double stripRatio = 2622.0 / 1206.0;
    static constexpr int stripPixels = 120;
    static constexpr double stripWidth = 56;
    static constexpr std::size_t maxLanguages = 5;

    // "Your screens · shot <n> of <count>".
    static QString headerText(int previewShot, int shotCount);
    // The chevrons: one shot back, not below the first; one forward, not
    // past the last (0 without shots).
    static int back(int previewShot);
    static int forward(int previewShot, int shotCount);
    // The language segments (locale, short title) of the set's first five
    // locales; none for fewer than two.
    static std::vector<std::pair<QString, QString>> languageItems(const std::vector<std::string>& locales);
    // A picture's width in a row `rowWidth` by `rowHeight`: its share of the
    // row unless the height limits it first.
    static double tileWidth(double rowWidth, double rowHeight, double share, double ratio);
};

}  // namespace quillmere
