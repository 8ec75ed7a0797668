#pragma once
// The editor's middle column: the template being edited drawn on the
// user's own screenshots, one shot at three sizes side by side, the check
// summary and a strip of the whole set, all real renders from the
// composer's shared thumbnail queue; an empty state before the first
// version; the code view over it on request. It keeps no state of its own:
// the shot and language shown are the editor state's.
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "quillmere/composer/ComposerCore.h"

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;

namespace quillmere {

class CodeView;
class Segments;
class ShotPicture;
class TemplateWrenlowState;
class ThemedLabel;
class ThumbBox;
class WrenlowChecks;

class WrenlowPreview : public QWidget {
public:
    WrenlowPreview(TemplateWrenlowState& state, QWidget* parent = nullptr);

    QString shownHeader() const;
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* forwardButton() const { return forward_; }
    // The language segments; none while the set has fewer than two.
    Segments* languages() const { return languages_; }
    bool showsEmpty() const;
    // The three tiles of the sizes row: label and picture (none when the
    // shot cannot be planned).
    struct Tile {
        QString label;
        ShotPicture* picture;
    };
    std::vector<Tile> sizeTiles() const;
    // The strip's pictures, one per shot that could be planned, and the
    // index of the one ringed (none when no ring shows).
    std::vector<ShotPicture*> stripPictures() const { return strip_; }
    std::optional<int> ringed() const;
    WrenlowChecks* checks() const { return checks_; }
    CodeView* codeView() const { return code_; }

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

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SizesRow;
    // What the pictures depend on; the state announces every keystroke of
    // the prompt too, and planning pages is not free.
    struct Drawn {
        std::optional<stillbrook::ComposerTemplate> compiled;
        std::optional<stillbrook::ShotSet> set;
        int shot = 0;
        std::string locale;
        bool operator==(const Drawn&) const = default;
    };
    void refresh();
    void refreshHeader();
    void refreshStrip();
    void placeCode();

    TemplateWrenlowState& state_;
    ThemedLabel* header_;
    QAbstractButton* back_;
    QAbstractButton* forward_;
    QHBoxLayout* headerRow_;
    Segments* languages_ = nullptr;
    std::vector<std::pair<QString, QString>> languageItems_;
    QWidget* empty_;
    SizesRow* sizes_;
    WrenlowChecks* checks_;
    QWidget* wholeSet_;
    QHBoxLayout* stripRow_;
    std::vector<ShotPicture*> strip_;
    std::vector<int> stripShots_;
    std::vector<std::string> stripKeys_;
    CodeView* code_;
    std::optional<Drawn> drawn_;
};

}  // namespace quillmere
