#pragma once
// Small parts the settings cards share: text conversions, plain-text labels
// and rows of controls. Only for the settings area's sources.
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QString>
#include <string>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/platform/Words.h"

namespace quillmere::CardParts {

// A text of the system's own with the platform's words ("keyring", "file manager").
inline QString local(const char* text) {
    return qs(stillbrook::platform::localWords(text));
}

// A row layout without margins on the holder.
inline QHBoxLayout* line(QWidget* holder, int spacing = 8) {
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The pills side by side at the leading edge.
inline QWidget* pillRow(const std::vector<Pill*>& pills, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = line(holder);
    for (auto* pill : pills) {
        pill->setParent(holder);
        layout->addWidget(pill);
    }
    layout->addStretch(1);
    return holder;
}

// A label of outside text: never read as markup.
inline ThemedLabel* plainLabel(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                               QWidget* parent) {
    auto* label = themedLabel(QString(), size, weight, colour, parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Draws the widget at the opacity (a disabled control that stays readable).
inline void dim(QWidget* widget, double opacity) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

}  // namespace quillmere::CardParts
