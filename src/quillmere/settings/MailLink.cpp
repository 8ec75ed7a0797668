#include "quillmere/settings/MailLink.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "stillbrook/log/Log.h"

namespace quillmere::MailLink {

namespace {

// Runs the program; `done` gets whether it ended well within the time and
// what it printed. A program still running then is handed to `late`, which
// answers for it.
void run(const QString& program, const QStringList& arguments, QObject* context,
         std::function<void(bool, const QByteArray&)> done, std::function<void(QProcess*)> late) {
    // Not a child of `context`: a child would be ended while the part it
    // belongs to is torn down, and its end would answer that half-gone part.
    // The part's going ends it and its answer instead.
    auto* process = new QProcess;
    auto gone = std::make_shared<QMetaObject::Connection>();
    *gone = QObject::connect(context, &QObject::destroyed, process, [process] {
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->kill();
        process->deleteLater();
    });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto answer = std::make_shared<std::function<void(bool, const QByteArray&)>>(std::move(done));
    auto* clock = new QTimer(process);
    clock->setSingleShot(true);
    // The answer may close what the process belongs to: it goes on its own.
    auto release = [gone](QProcess* done) {
        QObject::disconnect(*gone);
        done->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer, release](int code, QProcess::ExitStatus status) {
                         release(process);
                         if (!*answer) return;
                         auto reply = std::move(*answer);
                         *answer = nullptr;
                         reply(status == QProcess::NormalExit && code == 0,
                               process->readAllStandardOutput().left(4096));
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, answer, release](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart || !*answer) return;
                         release(process);
                         auto reply = std::move(*answer);
                         *answer = nullptr;
                         reply(false, {});
                     });
    QObject::connect(clock, &QTimer::timeout, process, [process, answer, late, gone] {
        if (!*answer) return;
        auto reply = std::move(*answer);
        *answer = nullptr;
        if (late) {
            // It runs on past the part that asked.
            QObject::disconnect(*gone);
            late(process);
            return;
        }
        process->kill();
        reply(false, {});
    });
    process->start(program, arguments);
    clock->start(stepMs);
}

}  // namespace

void open(const QUrl& url, QObject* context, std::function<void(Answer)> answered,
          std::function<void()> failedLater) {
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (query.isEmpty() || opener.isEmpty()) {
        stillbrook::Log::info("mail: no desktop opener (xdg-mime, xdg-open) on the path");
        QTimer::singleShot(0, context, [answered] { answered(Answer::refused); });
        return;
    }
    QPointer<QObject> guard(context);
    run(
        query,
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")},
        context,
        [guard, opener, url, answered, failedLater](bool ok, const QByteArray& handler) {
            if (!guard) return;
            if (!ok || handler.trimmed().isEmpty()) {
                stillbrook::Log::info("mail: no program is set to open mail links");
                answered(Answer::refused);
                return;
            }
            run(
                opener, {url.toString(QUrl::FullyEncoded)}, guard.data(),
                [answered](bool opened, const QByteArray&) {
                    if (!opened) stillbrook::Log::info("mail: the mail program did not open the draft");
                    answered(opened ? Answer::opened : Answer::refused);
                },
                [answered, failedLater](QProcess* running) {
                    // The opener waits on the mail program it started: that
                    // program answered, though it may fail yet. It runs on
                    // when the sheet closes, and a late failure is told to
                    // whoever asked, since the user was told it started.
                    running->setParent(QCoreApplication::instance());
                    QObject::connect(
                        running, &QProcess::finished, running,
                        [failedLater](int code, QProcess::ExitStatus status) {
                            if (status == QProcess::NormalExit && code == 0) return;
                            stillbrook::Log::info("mail: the mail program failed after it had started");
                            if (failedLater) failedLater();
                        });
                    answered(Answer::stillOpening);
                });
        },
        nullptr);
}

}  // namespace quillmere::MailLink
