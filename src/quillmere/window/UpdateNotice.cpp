/*
 * Runs the given opener on a worker thread while a local event loop keeps the GUI thread
 * responsive, and shows a small notice if an update drags on. The worker touches no widget: its
 * progress and its end are queued to the GUI thread through `relay`. There `heard` keeps the
 * latest progress and either updates the notice or starts the timer that creates it.
 */
#include "quillmere/window/UpdateNotice.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <optional>
#include <thread>

#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/ThemedLabel.h"
#include "stillbrook/facade/Wrenlow.h"

namespace quillmere {

UpdateNotice::UpdateNotice(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Tessarine"));
    setObjectName(QStringLiteral("updateNotice"));
    setFixedWidth(440);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 22, 24, 24);
    stack->setSpacing(8);
    headline_ =
        themedLabel(qs(stillbrook::Migrations::Progress::headline()), 15, QFont::DemiBold, Vedor::ink, this);
    detail_ = themedLabel({}, 12, QFont::Normal, Vedor::inkSoft, this);
    detail_->setWordWrap(true);
    stack->addWidget(headline_);
    stack->addWidget(detail_);
    stack->addStretch(1);
}

// Also needed before the first show, as the detail is empty until then and the height follows from
// it.
void UpdateNotice::tell(const stillbrook::Migrations::Progress& progress) {
    detail_->setText(qs(progress.detail()));
    // As tall as its words at its fixed width.
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

QString UpdateNotice::headline() const {
    return headline_->text();
}

QString UpdateNotice::detail() const {
    return detail_->text();
}

void UpdateNotice::closeEvent(QCloseEvent* event) {
    // Ignoring the event leaves the widget in place for later calls of tell, which do not show it
    // again.
    event->ignore();
    hide();
}

void UpdateNotice::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Vedor::abyss.now());
}

std::shared_ptr<stillbrook::Wrenlow> openShowingUpdate(const CoreOpener& open) {
    using stillbrook::Migrations::Progress;
    // Without an application there is no event loop to keep running and
    // nothing to show: the open runs here.
    if (!QCoreApplication::instance()) return open({});
    QEventLoop loop;
    QObject relay;  // the worker's calls arrive on the GUI thread through it
    std::unique_ptr<UpdateNotice> notice;
    QTimer reveal;
    reveal.setSingleShot(true);
    std::optional<Progress> latest;
    bool ended = false;
    QObject::connect(&reveal, &QTimer::timeout, &relay, [&] {
        if (!latest || notice || ended) return;
        notice = std::make_unique<UpdateNotice>();
        notice->tell(*latest);
        notice->show();
    });
    auto heard = [&](const Progress& progress) {
        latest = progress;
        if (notice) {
            notice->tell(progress);
        } else if (!reveal.isActive()) {
            // Counted from the first progress, not from the start of opening: an open that reports
            // none never brings up the window.
            reveal.start(UpdateNotice::showAfterMs);
        }
    };

    std::shared_ptr<stillbrook::Wrenlow> core;
    std::exception_ptr failure;
    QPointer<QObject> to(&relay);
    std::thread worker([&, to] {
        const stillbrook::Migrations::ProgressWatch watch = [&heard, to](const Progress& progress) {
            QMetaObject::invokeMethod(
                to, [&heard, progress] { heard(progress); }, Qt::QueuedConnection);
        };
        try {
            core = open(watch);
        } catch (...) {
            // An exception leaving the thread's function would end the process, so it is carried
            // over to the caller's thread.
            failure = std::current_exception();
        }
        // Queued behind the progress calls, so those are handled first. A direct quit would be
        // lost if the worker ended before loop.exec began.
        QMetaObject::invokeMethod(
            to, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker has handed over its last call: it only returns now.
    worker.join();
    ended = true;
    reveal.stop();
    notice.reset();
    if (failure) std::rethrow_exception(failure);
    return core;
}

}  // namespace quillmere
