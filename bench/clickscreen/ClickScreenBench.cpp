// Goal, read side by side in one run: a click on another app in the sidebar
// shows it in the header within 0.3 s while another process holds the
// database's write lock, as without the lock. The time runs from the press
// to the first moment the shown header names the clicked app.
#include <benchmark/benchmark.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "FacadeStorage.h"
#include "ScreenBenchMain.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/window/AppHeader.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"

namespace {

using namespace quillmere;

const QString names[2] = {QStringLiteral("Alpha Planner"), QStringLiteral("Beta Notes")};

// One window over a database of two apps, kept for every run.
struct Scene {
    QTemporaryDir dir;
    std::string database;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
};

Scene& scene() {
    static Scene* made = [] {
        auto* s = new Scene;
        s->database = QDir(s->dir.path()).filePath(QStringLiteral("wrenlow.sqlite")).toStdString();
        s->core = std::make_shared<stillbrook::Wrenlow>(s->database, nullptr, nullptr, nullptr, nullptr);
        const std::int64_t first = rowsOf(*s->core).apps.insertApp(names[0].toStdString(), std::nullopt,
                                                                   stillbrook::AppKind::mine, {"us"}, "");
        rowsOf(*s->core).apps.insertApp(names[1].toStdString(), std::nullopt, stillbrook::AppKind::mine,
                                        {"us"}, "");
        s->model = std::make_unique<AppModel>(s->core, false, first, std::nullopt);
        s->window = std::make_unique<MainWindow>(*s->model, "tessarine");
        s->window->show();
        // The runs below wait for the header themselves; a window never exposed times out there.
        static_cast<void>(QTest::qWaitForWindowExposed(s->window.get()));
        QTest::qWait(500);
        screenbench::atEnd([s] {
            s->window.reset();
            s->model.reset();
            s->core.reset();
            delete s;
        });
        return s;
    }();
    return *made;
}

bool headerShows(MainWindow& window, const QString& name) {
    for (auto* header : window.findChildren<AppHeader*>()) {
        if (!header->isVisible()) continue;
        for (auto* label : header->findChildren<ThemedLabel*>())
            if (label->text() == name) return true;
    }
    return false;
}

QAbstractButton* sidebarRow(MainWindow& window, const QString& name) {
    for (auto* row : window.sidebar()->findChildren<QAbstractButton*>())
        if (row->toolTip() == name && row->isVisible()) return row;
    return nullptr;
}

// The sqlite3 tool inside BEGIN IMMEDIATE, until it is closed.
struct LockHolder {
    QProcess tool;
    bool start(const std::string& database) {
        tool.start(
            QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
            {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), QString::fromStdString(database)});
        if (!tool.waitForStarted(10000)) return false;
        tool.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
        while (!tool.canReadLine())
            if (!tool.waitForReadyRead(10000)) return false;
        return tool.readLine().trimmed() == "held";
    }
    ~LockHolder() {
        tool.write("ROLLBACK;\n");
        tool.closeWriteChannel();
        if (!tool.waitForFinished(10000)) tool.kill();
    }
};

void ClickShowsTheApp(benchmark::State& state) {
    Scene& s = scene();
    std::unique_ptr<LockHolder> lock;
    if (state.range(0) == 1) {
        lock = std::make_unique<LockHolder>();
        if (!lock->start(s.database)) {
            state.SkipWithError("the sqlite3 tool did not take the write lock");
            return;
        }
    }
    int next = 1;
    for (auto _ : state) {
        QAbstractButton* row = sidebarRow(*s.window, names[next]);
        if (!row) {
            state.SkipWithError("the sidebar shows no row of the app");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        while (!headerShows(*s.window, names[next]) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        next = 1 - next;
    }
    state.counters["locked"] = double(state.range(0));
}
BENCHMARK(ClickShowsTheApp)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
