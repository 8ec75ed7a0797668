#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLayout>
#include <QMenuBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/snapshot/FirstRunMoments.h"
#include "quillmere/snapshot/OffscreenApp.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "quillmere/snapshot/SnapshotComposer.h"
#include "quillmere/snapshot/SnapshotOptions.h"
#include "quillmere/snapshot/SnapshotTemplates.h"
#include "quillmere/theme/Text.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Snapshot.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/searchads/AppleAdsWeb.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace quillmere {

namespace {

namespace fs = std::filesystem;

// The run's private folder: made owner-only by mkdtemp with a name nobody can
// guess, removed with its contents on every way out of the run.
class RunFolder {
public:
    RunFolder() {
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) base = "/tmp";
        std::string name = (base / "qm-snapshot-XXXXXXXX").string();
        if (::mkdtemp(name.data())) path_ = name;
    }
    ~RunFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The icons of earlier runs are kept in the user's cache, never in the shared
// temporary folder; the window's own cache is read, never written.
void setUpIcons(const std::optional<std::string>& db) {
    IconStore& icons = IconStore::shared();
    icons.configure(IconStore::defaultDir().parent_path() / "snapshot-icons");
    icons.setOffline(true);
    std::vector<fs::path> readOnly;
    if (db) readOnly.push_back(fs::path(*db).parent_path() / "icons");
    readOnly.push_back(IconStore::defaultDir());
    readOnly.push_back(fs::path(stillbrook::DataWork::defaultDatabasePath()).parent_path() / "icons");
    icons.setReadOnlyDirs(std::move(readOnly));
}

std::shared_ptr<stillbrook::Wrenlow> openCore(const fs::path& path,
                                              const std::shared_ptr<stillbrook::SecretStore>& secrets) {
    return std::make_shared<stillbrook::Wrenlow>(path.string(), nullptr, nullptr, secrets, nullptr);
}

bool write(const QImage& image, const std::string& out, std::ostream& lines, std::ostream& refusals) {
    if (stillbrook::platform::DatabaseFiles::writtenOver(out)) {
        refusals << "write failed: " << stillbrook::platform::DatabaseFiles::writeRefusal(out) << std::endl;
        return false;
    }
    if (image.isNull()) {
        refusals << "write failed: The picture could not be drawn. Nothing was written." << std::endl;
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "png");
    if (!encoder.write(image)) {
        refusals << "write failed: " << encoder.errorString().toStdString() << std::endl;
        return false;
    }
    // The program's own writer: it says what went wrong in its own words, and
    // never renames the picture over a device or a pipe standing at the name.
    try {
        stillbrook::platform::writeFileAtomically(
            out, std::string_view(bytes.constData(), std::size_t(bytes.size())),
            stillbrook::platform::FileMode::shared);
    } catch (const stillbrook::FileError& error) {
        refusals << "write failed: " << error.what() << std::endl;
        return false;
    }
    lines << "Wrote " << out << " (" << image.width() << "\u00d7" << image.height() << ")" << std::endl;
    return true;
}

// Builds the picture's content off screen, lets it settle and writes it.
bool render(AppModel& model, const std::string& screen, const std::string& out, std::ostream& lines,
            std::ostream& refusals) {
    const auto [width, height] = SnapshotExtras::size();
    std::unique_ptr<QWidget> host = B7Snapshot::view(screen, model);
    if (!host) {
        auto window =
            std::make_unique<MainWindow>(model, QCoreApplication::applicationFilePath().toStdString());
        // The picture is the window's content: the menus belong to the desktop.
        window->menuBar()->hide();
        host = std::move(window);
    }
    // Laid out and sent its show events like a window, but never mapped.
    host->setAttribute(Qt::WA_DontShowOnScreen, true);
    host->setFixedSize(qRound(width), qRound(height));
    host->show();
    Snapshot::pump(1.6);
    if (screen.starts_with("screenshots")) {
        SnapshotComposer::waitForThumbnails(60);
        if (auto* layout = host->layout()) layout->activate();
        Snapshot::pump(0.6);
        SnapshotComposer::waitForThumbnails(30);
        if (SnapshotPreview::screens().count(screen)) SnapshotPreview::settle(*host);
    }
    if (SnapshotComposerP2b::handles(screen)) SnapshotComposerP2b::settle();
    if (auto* layout = host->layout()) layout->activate();
    Snapshot::pump(0.4);
    SnapshotExtras::afterSettle(model, *host);
    SnapshotFirstRun::afterSettle(model, *host, screen);
    const bool written = write(Snapshot::capture(*host), out, lines, refusals);
    host->close();
    return written;
}

const std::string moveFailedNote =
    "Tessarine couldn't copy your data to its new folder, so it opened it where it was. It will try again "
    "next "
    "time it opens.";

}  // namespace

void Snapshot::run(const Request& request, std::ostream& lines) {
    run(request, lines, lines);
}

bool Snapshot::run(const Request& request, std::ostream& lines, std::ostream& refusals) {
    const std::string& screen = request.screen;
    // An unknown name is told before anything is copied, drawn or written:
    // no picture of a screen nobody asked for.
    if (!knownScreen(screen, request.db.has_value())) {
        refusals << unknownScreen(screen, request.db.has_value()) << std::endl;
        return false;
    }
    // Told before anything is opened or drawn: the output (a picture, a
    // report or the composer's folder) never lands on a database.
    if (stillbrook::platform::DatabaseFiles::writtenOver(request.out)) {
        refusals << "write failed: " << stillbrook::platform::DatabaseFiles::writeRefusal(request.out)
                 << std::endl;
        return false;
    }
    RunFolder folder;
    setUpIcons(request.db);
    auto secrets = std::make_shared<stillbrook::MemorySecretStore>();
    const fs::path dbPath = folder.path() / "wrenlow.sqlite";
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::unique_ptr<AppModel> model;

    if (request.db) {
        // Everything the screens write (last tab, loads) lands in a copy.
        try {
            if (folder.path().empty())
                throw stillbrook::DBError("The run folder could not be made. Nothing was changed.");
            stillbrook::DataWork::copyDatabase(*request.db, dbPath.string());
            core = openCore(dbPath, secrets);
        } catch (const std::exception& error) {
            refusals << "open failed: " << stillbrook::PlainError::describe(error) << std::endl;
            return false;
        }
        if (screen == "settings-signedin" || screen == "settings-expired" || screen == "inspector-account") {
            try {
                secrets->set(std::string(stillbrook::AppleAdsWeb::secretAccount),
                             demoWebSession(screen == "settings-expired"));
            } catch (const std::exception& error) {
                stillbrook::Log::warn("snapshot: the demo web session not stored: " +
                                      stillbrook::PlainError::describe(error));
            }
        }
        model = std::make_unique<AppModel>(core, true, request.app, std::nullopt);
        configureExternal(*model, screen, request.tab, request.market);
    } else {
        try {
            if (folder.path().empty())
                throw stillbrook::DBError("The run folder could not be made. Nothing was changed.");
            core = openCore(dbPath, secrets);
            if (screen != "welcome") {
                if (request.seed == "portfolio")
                    stillbrook::DemoSeed::seed(*core);
                else if (request.seed == "demo")
                    stillbrook::DemoSeed::seedNeutral(*core);
            }
        } catch (const std::exception& error) {
            refusals << "seed failed: " << stillbrook::PlainError::describe(error) << std::endl;
            return false;
        }
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
        fillIcons(*core);
        if (screen.starts_with("screenshots") || screen.starts_with("composer-")) {
            // Whatever the seed, the composer's demo belongs to the neutral app.
            std::optional<stillbrook::TrackedApp> app;
            try {
                app = core->keywords().appWithStoreId(
                    std::string(stillbrook::DemoSeed::neutralFocus.mainStoreId));
            } catch (const std::exception& error) {
                stillbrook::Log::warn("snapshot: the neutral demo app not read: " +
                                      stillbrook::PlainError::describe(error));
            }
            if (app) SnapshotComposer::seed(*core, app->id, screen, lines);
        }
        model = std::make_unique<AppModel>(core, true, std::nullopt, std::nullopt);
        if (screen.starts_with("firstrun")) {
            if (!SnapshotFirstRun::configure(*model, *core, screen)) {
                refusals << "Unknown first-run screen " << screen << std::endl;
                return false;
            }
        } else {
            const auto& focus = request.seed == "portfolio" ? stillbrook::DemoSeed::portfolioFocus
                                                            : stillbrook::DemoSeed::neutralFocus;
            if (!configureDemo(*model, *core, screen, focus, refusals)) return false;
        }
    }

    if (screen == "move-failed") model->sheets().setDataNote(moveFailedNote);
    configureSupportScreens(*model, screen);
    SnapshotB6b::configure(*model);
    SnapshotExtras::configure(*model);

    if (screen.starts_with("report-") && screen != "report-problem") {
        return writeReport(*model, screen, request.out, lines, refusals);
    }
    if (screen.starts_with("composer-")) {
        SnapshotComposer::writeFiles(*model, screen, request.out, lines);
        return true;
    }
    return render(*model, screen, request.out, lines, refusals);
}

namespace {

QtMessageHandler toolkitHandler = nullptr;

// The off-screen platform notes on standard error that it cannot hand a
// window's size hints to a window manager, which it has none of: a note on
// nothing, which would stand beside the run's own lines. Every other message
// of the toolkit is passed on as it is (a colour warning is a fault's sign).
void withoutPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (toolkitHandler) {
        toolkitHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int Snapshot::mode(const std::vector<std::string>& arguments, const Request& request, std::ostream& lines,
                   std::ostream& refusals) {
    SnapshotArgs::set(arguments);
    toolkitHandler = qInstallMessageHandler(withoutPlatformNotes);
    bool written = false;
    runOffscreen(!request.light, [&] { written = run(request, lines, refusals); });
    return written ? 0 : 1;
}

}  // namespace quillmere
