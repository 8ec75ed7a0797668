#pragma once
// The file chooser a press opens runs its own loop: a test looks at it from
// inside that loop, once it has shown, and closes it as a person would.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "quillmere/services/FileChooser.h"

namespace onscreen {

// Looks for the next chooser every 20 ms for up to 15 s; once it shows,
// `look` sees it and Escape closes it. `look` gets nullptr when none showed.
inline void onNextChooser(std::function<void(quillmere::FileChooser*)> look) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, look = std::move(look)] {
        auto* shown = dynamic_cast<quillmere::FileChooser*>(QApplication::activeModalWidget());
        const bool found = shown && shown->isVisible();
        if (!found && ++*tries < 750) return;
        timer->stop();
        timer->deleteLater();
        look(found ? shown : nullptr);
        if (found) QTest::keyClick(shown, Qt::Key_Escape);
    });
    timer->start(20);
}

}  // namespace onscreen
