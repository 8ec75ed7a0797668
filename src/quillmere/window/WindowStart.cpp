#include "quillmere/window/WindowStart.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <mutex>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/services/AlertNotifier.h"
#include "quillmere/services/AppBus.h"
#include "quillmere/services/DesktopLook.h"
#include "quillmere/theme/AppStyle.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"
#include "quillmere/window/FirstPaint.h"
#include "quillmere/window/FontWarmup.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/UpdateNotice.h"
#include "stillbrook/alerts/DesktopAlerts.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Perf.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/platform/NotificationListener.h"
#include "stillbrook/platform/SessionBusAddress.h"

namespace quillmere {

std::optional<std::string> dataNoteFor(const stillbrook::DataHome::Outcome& outcome) {
    using Kind = stillbrook::DataHome::Outcome::Kind;
    switch (outcome.kind) {
        case Kind::failed:
            return "Tessarine couldn't copy your data to its new folder, so it opened it where it was. It "
                   "will try "
                   "again next time it opens.";
        case Kind::waitingForHolder:
            // Nothing was tried: another process has one of the two files open.
            return "Another program has your database open, so Tessarine is using your data in its old "
                   "folder for now. It will try the move again the next time it opens.";
        case Kind::waitingForOldApp:
            return "Quillmere is still open, so Tessarine is using your data in its old folder. Quit "
                   "Quillmere and "
                   "reopen Tessarine to finish the move.";
        case Kind::moved:
            // The database the move put aside is the user's own: say where it
            // is and how to get back to it.
            if (outcome.setAsideDatabase)
                return "Tessarine moved your Quillmere data into its folder and opened it. The database that "
                       "was "
                       "already in that folder is kept, unchanged, at " +
                       *outcome.setAsideDatabase +
                       ". To open it, start Tessarine with --db and that path, or choose File → Restore From "
                       "Backup… and pick it (your current data is saved to the Backups folder first).";
            break;
        case Kind::nothingToMove:
            break;
    }
    return std::nullopt;
}

std::optional<std::int64_t> appToOpen(const std::string& openTarget) {
    auto target = stillbrook::DesktopAlerts::parseTarget(openTarget);
    if (!target) return std::nullopt;
    return target->appId;
}

namespace {

// The database layer words SQLite's failures as SQLite's message, " — " and
// the statement that failed; a person starting the program reads one plain
// sentence instead, chosen by SQLite's result code, never by its words. The
// layer's own sentences (a newer schema) stand as they are. `restorable`
// tells whether a backup could stand in for the file.
std::string plainOpenSentence(const stillbrook::DBError& error, bool& restorable) {
    restorable = false;
    if (error.isBusy()) return "Another program holds the database file, so Tessarine left it as it is.";
    if (error.isUnwritable())
        return "The database file or its folder cannot be written, so Tessarine left it as it is.";
    if (error.isFull()) return "The disk is full, so Tessarine left its database as it is.";
    const std::string text = error.description();
    const auto cut = text.find(" \u2014 ");
    const int primary = error.sqliteCode() & 0xff;
    constexpr int corruptCode = 11;
    constexpr int notADatabaseCode = 26;
    if (primary == corruptCode || primary == notADatabaseCode) {
        restorable = true;
        return "The database file is damaged or is not a database, so Tessarine left it as it is.";
    }
    if (cut == std::string::npos) return text;
    restorable = true;
    std::string reason = text.substr(0, cut);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return "Tessarine cannot use the database file (" + reason + ") and left it as it is.";
}

// How to put the newest backup in the database's place by hand, when the
// Backups folder holds one; the window that would restore it cannot open.
std::string restoreWay(const std::string& dbPath) {
    const auto backups = stillbrook::DataSafety::list(dbPath);
    if (backups.empty()) return {};
    const std::string name = std::filesystem::path(dbPath).filename().string();
    return " To go back to your newest backup, quit, move " + name + " out of its folder and copy " +
           backups.front().url.filename().string() + " from the " + stillbrook::DataSafety::folderName +
           " folder in its place, named " + name + ".";
}

// The database's folder that cannot be made or used, by the system's reason.
std::string folderSentence(std::error_code code) {
    std::string reason = code.message();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return "Tessarine cannot use the database's folder (" + reason + "). Nothing was changed.";
}

}  // namespace

std::string cannotOpenText(std::exception_ptr error, const std::string& dbPath) {
    std::string sentence;
    try {
        std::rethrow_exception(error);
    } catch (const stillbrook::DBError& dbError) {
        bool restorable = false;
        sentence = plainOpenSentence(dbError, restorable);
        if (restorable) sentence += restoreWay(dbPath);
    } catch (const stillbrook::FileError& error) {
        sentence = folderSentence(error.code());
    } catch (const stillbrook::Error& error) {
        sentence = error.plainSentence();
    } catch (const std::filesystem::filesystem_error& error) {
        // The library's text ("filesystem error: cannot create directories:
        // ...") is not a sentence for a user; its reason is.
        sentence = folderSentence(error.code());
    } catch (...) {
        // Any other failure: the general sentence.
        sentence = "Tessarine cannot read the database file. Nothing was changed.";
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
        // Not a std::exception: it has no words of its own.
        return "unknown error";
    }
}

// Tells the user in a blocking alert that the database cannot be opened;
// "Show Data Folder" opens the file manager on the database's folder first.
void showCannotOpen(std::exception_ptr error, const std::string& dbPath) {
    stillbrook::Log::error("cannot open database: " + defaultDescription(error));
    QMessageBox alert(QMessageBox::Critical, QStringLiteral("Tessarine"),
                      QStringLiteral("Tessarine cannot open its database"));
    alert.setInformativeText(qs(cannotOpenText(error, dbPath)));
    QPushButton* quit = alert.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    QPushButton* show = alert.addButton(QStringLiteral("Show Data Folder"), QMessageBox::ActionRole);
    alert.setDefaultButton(quit);
    alert.exec();
    if (alert.clickedButton() == show && !stillbrook::platform::revealInFileManager(dbPath)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(qs(dbPath)).absolutePath()));
    }
}

// Brings the window forward and shows the tracked app of each target it
// knows; runs on the GUI thread. The focus token of the start that asked,
// when it had one, is this window's to raise itself with: the desktop then
// raises it instead of saying it is ready.
void bringForward(QPointer<MainWindow> shown, AppModel& model, const AppBus::Request& request) {
    if (!shown) return;
    const auto& targets = request.targets;
    if (!request.activationToken.empty()) qputenv("XDG_ACTIVATION_TOKEN", request.activationToken.c_str());
    if (!request.startupId.empty()) qputenv("DESKTOP_STARTUP_ID", request.startupId.c_str());
    if (!request.activationToken.empty() || !request.startupId.empty())
        stillbrook::Log::info("comes forward with the desktop's focus token of the start that asked");
    for (const auto& target : targets) {
        auto id = appToOpen(target);
        if (!id) continue;
        model.select(Selection::app(*id));
        if (model.currentApp()) stillbrook::Log::info("shows app " + std::to_string(*id) + " as asked");
    }
    if (shown->isMinimized()) shown->showNormal();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

// Hands targets that arrive on another thread (a bus thread) to the GUI
// thread; the window may be gone by the time the call runs there.
void bringForwardLater(QPointer<MainWindow> shown, AppModel& model, AppBus::Request request) {
    QMetaObject::invokeMethod(
        qApp, [shown, &model, request = std::move(request)] { bringForward(shown, model, request); },
        Qt::QueuedConnection);
}

// A click about an app of another database: handed to the window open on
// that database, or a window is started on it showing the app. False when
// the click is this window's to take. Runs on the bus thread.
bool handedOn(AppBus& bus, const std::string& dbPath, const std::string& target) {
    const auto alert = stillbrook::DesktopAlerts::parseTarget(target);
    if (!alert || alert->database.empty() || sameDatabase(alert->database, dbPath)) return false;
    if (bus.handOn(alert->database, target)) {
        stillbrook::Log::info("a notification's click for another database was handed to its window");
        return true;
    }
    QStringList arguments;
    for (const auto& argument : clickStartArguments(target)) arguments << qs(argument);
    if (QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments))
        stillbrook::Log::info("a notification's click for another database started a window on it for app " +
                              std::to_string(alert->appId));
    else
        stillbrook::Log::warn("a notification's click for another database could not start a window on it");
    return true;
}

}  // namespace

std::vector<std::string> clickStartArguments(const std::string& target) {
    const auto alert = stillbrook::DesktopAlerts::parseTarget(target);
    if (!alert || alert->database.empty()) return {};
    // The app and tab as well: a window that cannot take the click (an older
    // program) still opens on the app's Board.
    return {"--db",  alert->database, "--app",     std::to_string(alert->appId),
            "--tab", "board",         "--clicked", target};
}

std::optional<std::string> clickToTake(const WindowLaunch& launch) {
    if (!launch.launchClick) return std::nullopt;
    const auto alert = stillbrook::DesktopAlerts::parseTarget(*launch.launchClick);
    if (!alert || (!alert->database.empty() && !sameDatabase(alert->database, launch.dbPath)))
        return std::nullopt;
    return launch.launchClick;
}

std::vector<std::string> openTargets(const WindowLaunch& launch) {
    if (!launch.launchApp) return {};
    return {"app:" + std::to_string(*launch.launchApp)};
}

std::shared_ptr<stillbrook::Wrenlow> windowCore(const WindowLaunch& launch,
                                                std::function<bool(const stillbrook::AlertNote&)> alertSink) {
    // An older file is updated as it opens: on a worker, said in a small
    // window when it takes longer than a moment.
    return openShowingUpdate([&launch, &alertSink](const stillbrook::Migrations::ProgressWatch& watch) {
        return std::shared_ptr<stillbrook::Wrenlow>(
            stillbrook::Wrenlow::open(launch.dbPath, launch.secrets, watch, std::move(alertSink)));
    });
}

int runWindow(const WindowLaunch& launch) {
    // One window per database: a start on a database whose window is open
    // hands that window its request and ends, before it needs a display.
    const auto targets = openTargets(launch);
    auto bus = AppBus::start(launch.dbPath, targets);
    if (bus->outcome() == AppBus::Outcome::forwarded) {
        stillbrook::Log::info(
            targets.empty()
                ? std::string("the window already open on this database was brought forward")
                : "the window already open on this database was asked to show " + targets.front());
        return 0;
    }
    if (bus->outcome() == AppBus::Outcome::alone && !bus->detail().empty())
        stillbrook::Log::info("running without the application's bus name: " + bus->detail());
    int argc = 1;
    char name[] = "tessarine";
    char* argv[] = {name, nullptr};
    // The X11 window class names the desktop entry, as Wayland's app id does.
    const bool nameClass = !qEnvironmentVariableIsSet("RESOURCE_NAME");
    if (nameClass) qputenv("RESOURCE_NAME", applicationId);
    // Qt's accessibility bridge connects to the session bus at the first
    // label's text. Without a bus, libdbus would start one for the display
    // (dbus-launch, a child process) before the first frame, a bus that no
    // screen reader and none of this program's services listen on. Set
    // after the class name and taken away before it, as the last variable,
    // so that taking it away moves no other one.
    const bool noBus =
        !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") && !stillbrook::platform::sessionBusKnown();
    if (noBus) qputenv("DBUS_SESSION_BUS_ADDRESS", stillbrook::platform::noBusAddress);
    // Before the application object, which the worker waits for; ended
    // before the application object goes.
    auto fonts = std::make_unique<FontWarmup>();
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    Fonts::followThroughStyleSheets();
    stillbrook::Perf::mark("start: application object");
    fonts->applicationReady();
    // The worker is done before the application object goes.
    struct FinishFonts {
        FontWarmup& warmup;
        ~FinishFonts() { warmup.finish(); }
    } finishFonts{*fonts};
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(applicationId));
    // The desktop's colour scheme and motion setting, followed live.
    auto look = std::make_unique<DesktopLook>(bus->bus());
    // Rank-change notifications go out the desktop's way of notifying for
    // an application by its id, where it has one; a click then comes back
    // as the "open" action naming this database, also once this window has
    // closed (the window that takes it hands it on, or starts one here).
    // Elsewhere they go over a connection that this process keeps open, so
    // that a click on one comes back here and shows its app. Without a
    // session bus there are no notifications and no hook.
    auto notifications = std::make_shared<stillbrook::platform::NotificationListener>();
    stillbrook::Wrenlow::AlertSink alertSink;
    if (notifications->available()) {
        alertSink = stillbrook::DesktopAlerts::sink(
            [notifications](const stillbrook::platform::DesktopNotification& note) {
                if (auto posted = stillbrook::platform::notifyByApplication(note)) return *posted;
                return notifications->post(note);
            },
            launch.dbPath);
    }
    std::shared_ptr<stillbrook::Wrenlow> core;
    try {
        core = windowCore(launch, std::move(alertSink));
    } catch (...) {
        // The alert may open the file manager: it gets the environment as it was.
        if (noBus) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        showCannotOpen(std::current_exception(), launch.dbPath);
        return 1;
    }
    IconStore::shared().configure(IconStore::defaultDir());  // app icons are a per-user cache
    std::optional<MainTab> tab;
    if (launch.launchTab) tab = tabFromRaw(*launch.launchTab);
    AppModel model(core, false, launch.launchApp, tab);
    model.sheets().setDataNote(dataNoteFor(launch.dataMove));
    MainWindow window(model, QCoreApplication::applicationFilePath().toStdString());
    stillbrook::Perf::mark("start: window built");
    QPointer<MainWindow> shown(&window);
    // A clicked notification and a request from another start or from the
    // desktop both arrive on a thread of their own.
    // A clicked alert brings the window forward and opens its app's Board
    // with the change list open; the app model takes it from there.
    notifications->onOpen([shown](const std::string& target) {
        AlertNotifier::clickedLater(target, [shown] {
            if (!shown) return;
            if (shown->isMinimized()) shown->showNormal();
            shown->show();
            shown->raise();
            shown->activateWindow();
        });
    });
    // A start that asked for nothing itself is the bus's when a click on a
    // notification was what called for a window: the click arrives before
    // the window is up. When every such click went to a window on another
    // database, this window was started only to hand them on: it ends
    // instead of staying open on a database nobody asked for.
    struct Early {
        std::mutex lock;
        bool open = true;  // no request has come yet after the start
        bool handedOnly = false;
    };
    auto early = std::make_shared<Early>();
    const bool askedNothing = launch.plainStart && targets.empty() && !launch.launchClick;
    bus->onRequest([shown, &model, appBus = bus.get(), dbPath = launch.dbPath, early,
                    askedNothing](const AppBus::Request& request) {
        bool first = false;
        {
            std::lock_guard guard(early->lock);
            first = early->open;
            early->open = false;
        }
        if (request.clicked) {
            // A click on a rank-change notification, whichever process posted
            // it: the app's Board with its changes, as a click heard here;
            // one about another database goes to the window on it.
            bool allHanded = !request.targets.empty();
            for (const auto& target : request.targets) {
                if (handedOn(*appBus, dbPath, target)) continue;
                allHanded = false;
                stillbrook::Log::info("a notification's click asks to show " + target);
                AlertNotifier::clickedLater(target, [shown] {
                    if (!shown) return;
                    if (shown->isMinimized()) shown->showNormal();
                    shown->show();
                    shown->raise();
                    shown->activateWindow();
                });
            }
            if (first && askedNothing && allHanded) {
                std::lock_guard guard(early->lock);
                early->handedOnly = true;
            }
            return;
        }
        stillbrook::Log::info(request.targets.empty() ? std::string("asked to come forward")
                                                      : "asked to show " + request.targets.front());
        bringForwardLater(shown, model, request);
    });
    // Started to take a click for this database: it is taken as a click
    // heard here (the Board with its changes, on the note's store).
    if (const auto click = clickToTake(launch)) {
        stillbrook::Log::info("takes the notification's click it was started for: " + *click);
        AlertNotifier::clickedLater(*click, {});
    }
    {
        std::lock_guard guard(early->lock);
        // From here a request comes to a window that is up.
        early->open = false;
        if (early->handedOnly) {
            stillbrook::Log::info("was started only to hand a notification's click on; it ends");
            notifications->onOpen({});
            bus->onRequest({});
            return 0;
        }
    }
    logFirstPaint(window);
    window.show();
    stillbrook::Perf::mark("start: window shown");
    // The bridge has asked for its bus by now; children get the
    // environment as it was.
    if (noBus) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The desktop reads the window class when the window is first mapped.
    if (nameClass) qunsetenv("RESOURCE_NAME");
    int status = app.exec();
    notifications->onOpen({});
    bus->onRequest({});
    look.reset();  // it listens on the bus's connection
    bus.reset();   // before the application object goes
    return status;
}

}  // namespace quillmere
