#include "quillmere/window/WindowStart.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <charconv>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/window/FirstPaint.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/alerts/DesktopAlerts.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/platform/NotificationListener.h"

namespace quillmere {

std::optional<std::string> dataNoteFor(const stillbrook::DataHome::Outcome& outcome) {
    using Kind = stillbrook::DataHome::Outcome::Kind;
    switch (outcome.kind) {
        case Kind::failed:
            return "Tessarine couldn't copy your data to its new folder, so it opened it where it was. It will try "
                   "again next time it opens.";
        case Kind::waitingForOldApp:
            return "Quillmere is still open, so Tessarine is using your data in its old folder. Quit Quillmere and "
                   "reopen Tessarine to finish the move.";
        case Kind::moved:
        case Kind::nothingToMove: break;
    }
    return std::nullopt;
}

std::optional<std::int64_t> appToOpen(const std::string& openTarget) {
    constexpr std::string_view prefix = "app:";
    if (openTarget.size() <= prefix.size() || openTarget.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const char* first = openTarget.data() + prefix.size();
    const char* last = openTarget.data() + openTarget.size();
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(first, last, id);
    if (error != std::errc() || end != last || id <= 0) return std::nullopt;
    return id;
}

std::string cannotOpenText(std::exception_ptr error, const std::string& dbPath) {
    std::string sentence;
    try {
        std::rethrow_exception(error);
    } catch (const stillbrook::DBError& dbError) {
        sentence = dbError.what();
    } catch (...) {
        sentence = stillbrook::PlainError::describe(std::current_exception());
    }
    return sentence + "\n\n" + dbPath;
}

namespace {

std::string defaultDescription(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Tells the user in a blocking alert that the database cannot be opened;
// "Show Data Folder" opens the file manager on the database's folder first.
void showCannotOpen(std::exception_ptr error, const std::string& dbPath) {
    stillbrook::Log::error("cannot open database: " + defaultDescription(error));
    QMessageBox alert(QMessageBox::Critical, QStringLiteral("Tessarine"),
                      QStringLiteral("Tessarine cannot open its database"));
    alert.setInformativeText(QString::fromStdString(cannotOpenText(error, dbPath)));
    QPushButton* quit = alert.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    QPushButton* show = alert.addButton(QStringLiteral("Show Data Folder"), QMessageBox::ActionRole);
    alert.setDefaultButton(quit);
    alert.exec();
    if (alert.clickedButton() == show && !stillbrook::platform::revealInFileManager(dbPath)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(dbPath)).absolutePath()));
    }
}

}  // namespace

int runWindow(const WindowLaunch& launch) {
    int argc = 1;
    char name[] = "tessarine";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    std::shared_ptr<stillbrook::Wrenlow> core;
    try {
        core = std::make_shared<stillbrook::Wrenlow>(launch.dbPath, nullptr, nullptr, launch.secrets, nullptr);
    } catch (...) {
        showCannotOpen(std::current_exception(), launch.dbPath);
        return 1;
    }
    IconStore::shared().configure(IconStore::defaultDir());  // app icons are a per-user cache
    // Rank-change notifications go out over a connection that this process
    // keeps open, so that a click on one comes back here and shows its app.
    // Without a session bus there are no notifications and no hook.
    auto notifications = std::make_shared<stillbrook::platform::NotificationListener>();
    if (notifications->available()) {
        core->alertSink = stillbrook::DesktopAlerts::sink(
            [notifications](const stillbrook::platform::DesktopNotification& note) {
                return notifications->post(note);
            });
    } else {
        core->alertSink = nullptr;
    }
    std::optional<MainTab> tab;
    if (launch.launchTab) tab = tabFromRaw(*launch.launchTab);
    AppModel model(core, false, launch.launchApp, tab);
    model.setDataNote(dataNoteFor(launch.dataMove));
    MainWindow window(model, QCoreApplication::applicationFilePath().toStdString());
    QPointer<MainWindow> shown(&window);
    notifications->onOpen([shown, &model](const std::string& target) {
        auto id = appToOpen(target);
        if (!id) return;
        // The click arrives on the listener's thread; the window is the GUI
        // thread's, and may be gone by the time the call runs there.
        QMetaObject::invokeMethod(
            qApp,
            [shown, &model, id] {
                if (!shown) return;
                model.select(Selection::app(*id));
                shown->showNormal();
                shown->raise();
                shown->activateWindow();
            },
            Qt::QueuedConnection);
    });
    logFirstPaint(window);
    window.show();
    int status = app.exec();
    notifications->onOpen({});
    return status;
}

}  // namespace quillmere
