#pragma once
// Phrase chips of one tier and the layout that wraps them into lines.
#include <QLayout>
#include <QWidget>
#include <vector>

#include "quillmere/theme/FlowRow.h"

#include "stillbrook/captions/CaptionPhrases.h"

namespace quillmere {

// Lays its items out left to right at their size hints and wraps into
// further lines; `spacing` is the gap between chips and between lines. With
// no width to go by it is 600 points wide. A chip first on its line never
// moves down, however wide; nothing is squeezed or stretched.
class ChipFlow : public FlowRow {
public:
    explicit ChipFlow(int spacing, QWidget* parent = nullptr) : FlowRow(spacing, spacing, parent) {}

    static constexpr int openWidth = 600;

    int spacing() const { return gap(); }
    QSize sizeHint() const override { return {openWidth, heightForWidth(openWidth)}; }
};

// One read-only chip: the phrase, its rank, its demand when known and an
// "in name" or "in subtitle" marker, 26 points high.
class PhraseChip : public QWidget {
public:
    PhraseChip(stillbrook::CaptionPhrase phrase, bool winning, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static constexpr int height = 26;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Part {
        QString text;
        QFont font;
    };
    std::vector<Part> parts() const;

    stillbrook::CaptionPhrase phrase_;
    bool winning_;
};

// A tier heading over its chips, or "None yet".
class PhraseChipRow : public QWidget {
public:
    PhraseChipRow(const QString& title, const std::vector<stillbrook::CaptionPhrase>& phrases, bool winning,
                  QWidget* parent = nullptr);
    ChipFlow* flow() const { return flow_; }

private:
    ChipFlow* flow_;
};

}  // namespace quillmere
