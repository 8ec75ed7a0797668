#pragma once
// Small helpers the History, Competitors and export screens share.
#include <QLayout>
#include <QString>
#include <QWidget>
#include <string>

#include "quillmere/theme/Text.h"

namespace quillmere::ScreenParts {

// Removes and deletes every item of the layout and the widgets they hold;
// `later` defers the deletion (for a widget whose own click is running).
inline void clear(QLayout* layout, bool later = false) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (later)
                widget->deleteLater();
            else
                delete widget;
        }
        delete item;
    }
}

}  // namespace quillmere::ScreenParts
