#pragma once
// Small parts the Optimize screen's cards share: text conversion, plain-text
// labels of outside text, layouts without margins and a bare scroll area.
#include <QBoxLayout>
#include <QScrollArea>
#include <QString>
#include <exception>
#include <string>

#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"

namespace quillmere::OptimizeParts {

inline std::string ss(const QString& text) {
    return text.toStdString();
}

// A label that never reads its text as markup; `lines` 1 elides, 0 wraps
// freely, more wraps to that many lines.
inline ThemedLabel* label(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                          QWidget* parent, int lines = 0) {
    auto* made = themedLabel(QString(), size, weight, colour, parent);
    made->setTextFormat(Qt::PlainText);
    if (lines == 1) {
        made->setElided(true);
    } else {
        made->setWordWrap(true);
        if (lines > 1) made->setMaxLines(lines);
    }
    made->setText(text);
    return made;
}

template <typename Layout>
inline Layout* bare(QWidget* holder, int spacing) {
    auto* layout = new Layout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A frameless scroll area that scrolls up and down and paints nothing, without
// a style sheet: one would cascade to the text fields inside and paint their
// background over the panel.
inline QScrollArea* bareScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    followContentHeight(scroll);
    return scroll;
}

}  // namespace quillmere::OptimizeParts
