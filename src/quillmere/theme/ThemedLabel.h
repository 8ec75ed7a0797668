#pragma once
// Text in a palette colour. The colour is resolved at every paint, so a
// change of the appearance recolours the label without rebuilding it, and
// the text is always plain (never read as markup). Outside text (names,
// subtitles, phrases) is cut with "…" to the width its column gives it
// instead of widening the column; wrapping text keeps to at most a given
// number of lines, the last one cut with "…".
#include <QLabel>
#include <optional>

#include "quillmere/theme/Vedor.h"

namespace quillmere {

class ThemedLabel : public QLabel {
public:
    ThemedLabel(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                QWidget* parent = nullptr);

    const DynColor& colour() const { return colour_; }
    void setColour(const DynColor& colour);
    // One line, cut with "…" at the end when it does not fit; the label may
    // then shrink to almost nothing in a crowded row.
    void setElided(bool elided);
    // Wraps at word boundaries to at most `lines` lines (0: as many as it
    // needs; 1: one line, the default); the label's maximum width bounds its
    // lines. setWordWrap(true) alone wraps without a limit.
    void setMaxLines(int lines);
    // A 1-point capsule line inside the label's edge, drawn behind the text.
    void setCapsuleBorder(std::optional<DynColor> colour);

    // The lines as drawn at the current width, after cutting.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList linesFor(int width) const;
    bool wrapping() const { return wordWrap(); }

    DynColor colour_;
    bool elided_ = false;
    // The most lines while wrapping; 0 for no limit.
    int maxLines_ = 0;
    std::optional<DynColor> border_;
};

}  // namespace quillmere
