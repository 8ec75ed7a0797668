#pragma once
// Three small labels: a market by flag and code, a keyword's verdict, and
// where a demand figure came from. Pure labels: no action, no state.
#include <QPainter>
#include <QWidget>
#include <optional>

#include "quillmere/theme/ThemedLabel.h"
#include "stillbrook/model/Enums.h"

namespace quillmere {

class MarketChip : public QWidget {
public:
    MarketChip(const QString& code, bool selected, QWidget* parent = nullptr);
    // The flag of the storefront the code names ("uk" reads as "gb"); empty
    // for a code that is no storefront.
    static QString flag(const QString& code);
    QString shownCode() const { return code_.toUpper(); }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    // The chip's look and size for a code, for a control that draws one as
    // its own face (a chip that is a button).
    static QSize sizeFor(const QString& code);
    static void paint(QPainter& painter, const QRectF& box, const QString& code, bool selected);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString code_;
    bool selected_;
};

// Draws a flag (a pair of regional letters) with its left edge at `left`,
// centred on `midY`, and returns its advance. Colour emoji are decoded from
// bitmaps on every draw, which made a wide board header the slowest part of a
// scroll frame; the drawn flag is kept per text, size, colour and pixel ratio.
double paintFlag(QPainter& painter, double left, double midY, const QString& flag, double pointSize);

// A flag as a label of the flag face at `pointSize`. A label measures its
// text by laying it out, which decodes a colour emoji's bitmap about six
// times; this one measures a flag's advance once per process and answers the
// label's own size from it, so the header's first layout decodes each flag
// once. It draws as any themed label does.
class FlagLabel : public ThemedLabel {
public:
    FlagLabel(const QString& flag, double pointSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

class VerdictTag : public QWidget {
public:
    explicit VerdictTag(std::optional<stillbrook::Verdict> verdict, QWidget* parent = nullptr);
    // "Win", "Push" ... or "Not checked".
    static QString text(std::optional<stillbrook::Verdict> verdict);
    // The tag's width, and the tag drawn in a box that wide (and at least
    // 20 points high, centred in it), where a view draws it in its own paint.
    static int width(std::optional<stillbrook::Verdict> verdict);
    static void paint(QPainter& painter, const QRectF& box, std::optional<stillbrook::Verdict> verdict);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<stillbrook::Verdict> verdict_;
};

class InstrumentGlyph : public QWidget {
public:
    explicit InstrumentGlyph(stillbrook::DemandSource source, QWidget* parent = nullptr);
    QString character() const;
    QSize sizeHint() const override { return {13, 13}; }
    // Draws the glyph's 13-point box with its top left corner at `at`.
    static void paint(QPainter& painter, QPointF at, stillbrook::DemandSource source);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    stillbrook::DemandSource source_;
};

}  // namespace quillmere
