/*
 * Times the app's data calls, model switches and window repaints one series after another and
 * prints a line for each. run() opens the facade, measures data calls app by app, then builds the
 * AppModel and last the window, so the data and model series have no window to repaint. The window
 * series call frame() to deliver events, layouts and repaints within the sample, since the
 * application's own event loop is not running between them. Results gather in the list that
 * record() fills, and the report is written from it at the very end. A failed open, a missing
 * bitmap or a loop request returns before that.
 */
#include <sys/stat.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include <fmt/format.h>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/snapshot/Bench.h"
#include "quillmere/snapshot/OffscreenApp.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/map/MapDomain.h"
#include "stillbrook/map/MapNode.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

namespace {

using stillbrook::Board;
using stillbrook::TrackedApp;
using stillbrook::Wrenlow;
using Clock = std::chrono::steady_clock;

// The window's size in points.
constexpr int windowWidth = 1440;
constexpr int windowHeight = 900;
constexpr int verticalFrames = 60;
constexpr int sidewaysFrames = 30;
// scrollStep() and loopScrollY() share this stride, so the timed series and the profiler loop move
// alike. On a board long enough not to wrap, 60 frames travel 60 * 48 = 2880.
constexpr double scrollStride = 48;
// Both loops print "12 s" as fixed text, so a new value here needs those two lines changed as
// well.
constexpr double loopSeconds = 12;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// One frame: one pass over the events already waiting, never waiting for
// more, then the pending layouts and the repaint of what changed.
void frame() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Layout requests go first because a layout can move widgets and post the very update that the
    // next line delivers. The null receiver means all objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Runs the event loop by hand in short slices for `seconds` of wall time.
void settle(double seconds, double slice) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        QEventLoop loop;
        // A slice of 0.005 becomes a 5 ms timer, and the lower bound of 1 ms covers a slice that
        // rounds to 0. The deadline is read only between slices, so the wait can overrun by about
        // one slice.
        QTimer::singleShot(std::max(1, int(std::lround(slice * 1000))), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// List order is kept, because run() gives the front entry to the first model and to the loops. A
// brainstorm app is dropped even when the filter names it, and a filter that matches nothing gives
// an empty list.
std::vector<TrackedApp> listApps(Wrenlow& core, std::optional<std::int64_t> filter) {
    std::vector<TrackedApp> all;
    try {
        all = core.keywords().apps();
    } catch (const std::exception&) {
        // The bench reads what it can: apps that cannot be read are none.
        return {};
    }
    std::vector<TrackedApp> listed;
    for (auto& app : all) {
        if (app.kind == stillbrook::AppKind::brainstorm) continue;
        if (filter && app.id != *filter) continue;
        listed.push_back(std::move(app));
    }
    return listed;
}

void printApps(const std::vector<TrackedApp>& apps, std::ostream& lines) {
    lines << "apps: ";
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (i) lines << " \u00b7 ";
        lines << apps[i].id << ' ' << stillbrook::TextTools::firstCodePoints(apps[i].name, 14);
    }
    lines << std::endl;
}

// An empty result makes dataSeries() print 0×0 in the board's name and leave out the map series.
std::optional<Board> buildBoard(Wrenlow& core, std::int64_t appId) {
    try {
        return core.reports().board(appId, "ios", false);
    } catch (const std::exception&) {
        // The bench reads what it can: a board that cannot be built is left out.
        return std::nullopt;
    }
}

std::vector<stillbrook::CheckRecord> readHistory(Wrenlow& core, std::int64_t appId) {
    try {
        return core.checks().historyForApp(appId, "ios", true);
    } catch (const std::exception&) {
        // The bench reads what it can: a history that cannot be read is empty.
        return {};
    }
}

// Runs the call and drops what it throws: a failed call still counts as a sample.
template <typename Work>
void ignoringErrors(Work work) {
    try {
        work();
    } catch (const std::exception&) {
        // A failed call still counts as a sample: the bench times the call, and a
        // log line here would be timed with it.
    }
}

// Series 2 to 8 of one app.
void dataSeries(Wrenlow& core, const TrackedApp& app, int n, std::ostream& lines) {
    const std::string tag = Bench::appTag(app.id, app.name);
    std::optional<Board> held;
    // The single cold build has to come before the repeated ones. Its result is held for the
    // counts in the next name and as input to the map series.
    Bench::record("board build cold " + tag, Bench::time(1, [&] { held = buildBoard(core, app.id); }), lines);
    const std::size_t rows = held ? held->rows.size() : 0;
    const std::size_t markets = held ? held->markets.size() : 0;
    Bench::record(
        "board build " + tag + " " + std::to_string(rows) + "\u00d7" + std::to_string(markets),
        Bench::time(n, [&] { ignoringErrors([&] { core.reports().board(app.id, "ios", false); }); }), lines);
    // Each sample covers a board build as well as the opportunities call, so this figure is to be
    // read against the board build series above.
    Bench::record(
        "opportunities " + tag,
        Bench::time(n,
                    [&] {
                        ignoringErrors([&] {
                            core.reports().opportunities(core.reports().board(app.id, "ios", false));
                        });
                    }),
        lines);
    Bench::record("losingTo " + tag,
                  Bench::time(n, [&] { ignoringErrors([&] { core.reports().losingTo(app.id, "ios"); }); }),
                  lines);
    Bench::record(
        "historyForApp " + tag,
        Bench::time(n, [&] { ignoringErrors([&] { core.checks().historyForApp(app.id, "ios", true); }); }),
        lines);
    // Without a board there is nothing to lay out, so the map series are left out rather than
    // recorded as zeros.
    if (!held) return;
    const auto history = readHistory(core, app.id);
    Bench::record("map nodes all " + tag,
                  Bench::time(n, [&] { stillbrook::MapMath::nodes(*held, history, std::nullopt, {}); }),
                  lines);
    // The timed calls drop their results, so the nodes are built once more outside the clock. The
    // label series then measures placement alone.
    const auto nodes = stillbrook::MapMath::nodes(*held, history, std::nullopt, {});
    const Bench::LabelInput input = Bench::labelInput(*held, nodes);
    Bench::record(
        "map label layout " + tag + " " + std::to_string(nodes.size()) + " nodes",
        Bench::time(
            n, [&] { stillbrook::LabelLayout::place(input.items, Bench::labelBounds, input.reserved, 6); }),
        lines);
}

// Samples pass by pass: in each pass every listed app once, in list order.
template <typename Sample>
std::vector<double> byPasses(int passes, const std::vector<TrackedApp>& apps, Sample sample) {
    // The app loop is the inner one so that neighbouring samples switch between apps: two passes
    // over A and B run A, B, A, B. The sample function returns its own time, which lets it prepare
    // a call without that work being counted.
    std::vector<double> samples;
    samples.reserve(std::size_t(passes) * apps.size());
    for (int pass = 0; pass < passes; ++pass)
        for (const auto& app : apps) samples.push_back(sample(app));
    return samples;
}

// Times one call of `body`.
template <typename Body>
double once(Body body) {
    const long long start = Bench::uptimeNanos();
    body();
    return Bench::millisSince(start);
}

// A new UUID each time makes the written value differ from the stored one. The stale-cache series
// calls this before each switch, outside the clock.
void touchSettings(Wrenlow& core) {
    ignoringErrors([&] {
        core.setup().setKV("bench.touch", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    });
}

// Takes the shown board's rows in order, without the hidden check that labelInput() makes. No
// board gives no ids, and hoverId() then answers nullopt.
std::vector<std::int64_t> boardIds(const AppModel& model) {
    std::vector<std::int64_t> ids;
    if (const auto& board = model.shown().board())
        for (const auto& row : board->rows) ids.push_back(row.id());
    return ids;
}

// Reads one stored job so that the ticks have real fields to show. With no job, or a failed read,
// tickSeries() skips the progress series and still runs the toasts.
std::optional<stillbrook::Job> jobTemplate(Wrenlow& core) {
    try {
        auto jobs = core.background().jobs(std::nullopt, false, 1);
        if (!jobs.empty()) return jobs.front();
    } catch (const std::exception& error) {
        stillbrook::Log::warn("bench: no job read to copy: " + stillbrook::PlainError::describe(error));
    }
    return std::nullopt;
}

// Wraps round the list: with 3 ids, n = 0, 1, 2, 3 gives the first, second, third and first again.
// The empty check also keeps the remainder from dividing by zero.
std::optional<std::int64_t> hoverId(const std::vector<std::int64_t>& ids, std::size_t n) {
    if (ids.empty()) return std::nullopt;
    return ids[n % ids.size()];
}

// The off-screen window and the picture it is rastered into.
struct Screen {
    std::unique_ptr<MainWindow> window;
    QImage bitmap;
};

// Series 18 to 19 (board) or 23 to 24 (map): job ticks and toasts.
void tickSeries(AppModel& model, Wrenlow& core, const TrackedApp& app, const std::string& where, int n,
                int& ticks, std::ostream& lines) {
    const std::string tag = Bench::appTag(app.id, app.name);
    if (auto job = jobTemplate(core)) {
        // Only this copy is changed: it is given to the app on show and made to look like a
        // running job.
        job->appId = app.id;
        job->status = "running";
        job->total = 1000;
        Bench::record(where + " job tick (progress) " + tag,
                      Bench::time(n,
                                  [&] {
                                      // The counter belongs to the caller and runs on through one
                                      // app's series, so no frame repeats an earlier value. With n
                                      // = 7 and a job present, the board's ticks are 1 to 7, its
                                      // toasts 8 to 14 and the map's ticks 15 to 21.
                                      job->progress = ++ticks;
                                      model.status().setJobs({*job});
                                      frame();
                                  }),
                      lines);
    }
    Bench::record(where + " toast " + tag,
                  Bench::time(n,
                              [&] {
                                  model.status().setToast("Bench " + std::to_string(++ticks));
                                  frame();
                              }),
                  lines);
}

// Follows each tick series, so that the last job and toast are not drawn in the frames of the next
// one. The repaint that removes them falls outside any sample.
void clearStatus(AppModel& model) {
    model.status().setJobs({});
    model.status().setToast(std::nullopt);
    frame();
}

// Series 17 to 24 of one app.
void screenSeries(AppModel& model, Wrenlow& core, Screen& screen, const TrackedApp& app, int n,
                  std::ostream& lines) {
    const std::string tag = Bench::appTag(app.id, app.name);
    // The switch and its repaint happen here untimed, so that the series below start from a board
    // already drawn.
    model.select(Selection::app(app.id));
    model.setTab(MainTab::board);
    frame();
    int ticks = 0;
    Bench::record("board idle republish " + tag,
                  Bench::time(n,
                              [&] {
                                  // The signal is raised with the data unchanged, so a sample is
                                  // the cost of the listeners' reaction and the repaint that
                                  // follows.
                                  Q_EMIT model.shown().dataChanged();
                                  frame();
                              }),
                  lines);
    tickSeries(model, core, app, "board", n, ticks, lines);
    clearStatus(model);

    // The search must wait until the board tab is shown, because findScroll() passes over hidden
    // widgets. A board too short to scroll ends in the else branch, which prints a line and
    // records no series.
    if (QAbstractScrollArea* area = Bench::findScroll(screen.window.get())) {
        const double limit = std::max(0, area->verticalScrollBar()->maximum());
        double y = 0;
        Bench::record("board scroll frame " + tag,
                      Bench::time(verticalFrames,
                                  [&] {
                                      auto [shown, following] = Bench::scrollStep(y, limit);
                                      area->verticalScrollBar()->setValue(int(shown));
                                      frame();
                                      y = following;
                                  }),
                      lines);
        int i = 0;
        Bench::record("board sideways frame " + tag,
                      Bench::time(sidewaysFrames,
                                  [&] {
                                      // Goes 0, 40, up to 360 and back to 0, so 30 frames make
                                      // three sweeps. The scroll bar clamps the value to its
                                      // range, so a narrow board stays at its right end for the
                                      // larger steps.
                                      area->horizontalScrollBar()->setValue(40 * (i++ % 10));
                                      frame();
                                  }),
                      lines);
    } else {
        lines << "no board scroll view found " << tag << std::endl;
    }

    model.setTab(MainTab::map);
    frame();
    const auto ids = boardIds(model);
    std::size_t hovered = 0;
    Bench::record("map hover frame " + tag,
                  Bench::time(Bench::hoverCount(n),
                              [&] {
                                  model.mapModel().setMapHover(hoverId(ids, hovered++));
                                  frame();
                              }),
                  lines);
    // Ends the hover, so that the map's tick frames are not measured with a node still hovered.
    model.mapModel().setMapHover(std::nullopt);
    tickSeries(model, core, app, "map", n, ticks, lines);
    clearStatus(model);
}

// The board loop: the first app's board again and again for 12 seconds.
void boardLoop(Wrenlow& core, const TrackedApp& app, std::ostream& lines) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(loopSeconds);
    long long builds = 0;
    // The clock is read only between builds, so the last one may finish after the deadline. A
    // build that throws is counted too.
    while (Clock::now() < deadline) {
        ignoringErrors([&] { core.reports().board(app.id, "ios", false); });
        ++builds;
    }
    lines << "loop board: " << builds << " builds in 12 s" << std::endl;
}

// The frame loop over one path, for a profiler.
void frameLoop(AppModel& model, Screen& screen, const TrackedApp& app, const std::string& what,
               std::ostream& lines) {
    model.select(Selection::app(app.id));
    // Any value other than "scroll" and "hover", an empty one included, takes the republish path
    // on the board tab.
    model.setTab(what == "hover" ? MainTab::map : MainTab::board);
    frame();
    const auto deadline = Clock::now() + std::chrono::duration<double>(loopSeconds);
    const auto ids = boardIds(model);
    long long n = 1;
    // The deadline is checked after the frame and before the increment. At least one frame
    // therefore runs, and n is the number of frames done when the loop breaks.
    for (;; ++n) {
        if (what == "scroll") {
            // Looked up anew for each frame, so no widget pointer is held across event processing.
            // The walk over the widgets is part of what a profiler sees.
            if (QAbstractScrollArea* area = Bench::findScroll(screen.window.get())) {
                const double range = std::max(0, area->verticalScrollBar()->maximum());
                area->verticalScrollBar()->setValue(int(Bench::loopScrollY(int(n), range)));
            }
        } else if (what == "hover") {
            model.mapModel().setMapHover(hoverId(ids, std::size_t(n)));
        } else {
            Q_EMIT model.shown().dataChanged();
        }
        frame();
        if (Clock::now() >= deadline) break;
    }
    lines << "loop " << what << ": " << n << " frames in 12 s" << std::endl;
}

// A variable that is set but empty counts as a value, unlike an unset one, and still sends run()
// into the frame loop when an app is listed.
std::optional<std::string> loopValue() {
    const char* value = std::getenv("QM_BENCH_LOOP");
    if (!value) return std::nullopt;
    return std::string(value);
}

bool makeScreen(AppModel& model, Screen& screen) {
    screen.window =
        std::make_unique<MainWindow>(model, QCoreApplication::applicationFilePath().toStdString());
    // The content of the window: the menus belong to the desktop.
    screen.window->menuBar()->hide();
    screen.window->setFixedSize(windowWidth, windowHeight);
    // Two pixels per point make 2880 by 1800 pixels, about 20 MB at four bytes each. An image that
    // cannot be allocated is null, and the caller then stops before the window series.
    screen.bitmap = QImage(QSize(windowWidth, windowHeight) * 2, QImage::Format_ARGB32_Premultiplied);
    if (screen.bitmap.isNull()) return false;
    // With this ratio the picture counts as 1440 by 900 points, so render() fills it at double
    // resolution instead of a quarter of it.
    screen.bitmap.setDevicePixelRatio(2);
    screen.window->show();
    return true;
}

}  // namespace

int Bench::iterationCount(std::optional<std::int64_t> parsed) {
    if (!parsed) return 7;
    // The clamp works in 64 bits before the narrowing, so 5000000000 becomes INT_MAX instead of a
    // wrapped int.
    return int(std::clamp<std::int64_t>(*parsed, 0, INT_MAX));
}

int Bench::passes(int iterations) {
    // Rounds down, so 7 iterations give 3 passes. For 0 and 1 the result is 1, which leaves the
    // app-switch series one sample per app even when the other series have none.
    return iterations > 1 ? iterations / 2 : 1;
}

int Bench::hoverCount(int iterations) {
    return std::max(iterations, 20);
}

bool Bench::isDefaultDatabase(const std::string& path, const std::string& defaultPath) {
    struct stat given {};
    struct stat real {};
    // stat() follows symbolic links, and hard links share an inode. The device is compared too,
    // because inode numbers are unique only within one file system.
    if (::stat(path.c_str(), &given) != 0 || ::stat(defaultPath.c_str(), &real) != 0) return false;
    return given.st_dev == real.st_dev && given.st_ino == real.st_ino;
}

std::string Bench::appTag(std::int64_t id, const std::string& name) {
    return "[" + std::to_string(id) + " " + stillbrook::TextTools::firstCodePoints(name, 8) + "]";
}

// With a limit of 100 the positions shown are 48, 96, 100 and then 48 again: reaching the limit
// makes the next start 0, and the stride is added before anything is shown. A limit of 0 stays at
// 0.
std::pair<double, double> Bench::scrollStep(double y, double limit) {
    const double next = std::min(y + scrollStride, limit);
    return {next, next < limit ? next : 0};
}

// Wraps by remainder and does not stop at the bottom: for a range of 100, frames 1, 2 and 3 give
// 48, 96 and 44. The divisor is at least 1, so a view that cannot scroll stays at 0.
double Bench::loopScrollY(int n, double range) {
    return std::fmod(scrollStride * n, std::max(std::max(range, 0.0), 1.0));
}

QAbstractScrollArea* Bench::findScroll(QWidget* view) {
    QAbstractScrollArea* best = nullptr;
    double tallest = 0;
    // The lambda receives itself as an argument because it has no name to call itself by.
    auto visit = [&](auto&& self, QWidget* widget) -> void {
        if (!widget || !widget->isVisible()) return;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            const int range = area->verticalScrollBar()->maximum() - area->verticalScrollBar()->minimum();
            // Scroll range plus viewport height is the full content height: a range of 1000 in a
            // 600-high viewport (1600) beats 700 in an 800-high one (1500).
            const double content = double(range) + area->viewport()->height();
            if (range > 200 && (!best || content > tallest)) {
                best = area;
                tallest = content;
            }
        }
        // children() also holds layouts and other plain objects, which the cast drops. Child
        // windows such as dialogs are passed over, since they are not part of this view.
        for (QObject* child : widget->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) self(self, w);
    };
    visit(visit, view);
    return best;
}

Bench::LabelInput Bench::labelInput(const Board& board, const std::vector<stillbrook::MapNode>& nodes) {
    std::vector<double> difficulties;
    std::vector<double> demands;
    for (const auto& row : board.rows) {
        if (row.keyword.hidden) continue;
        for (const auto& [market, cell] : row.cells) {
            if (!cell.check) continue;
            if (cell.check->difficulty) difficulties.push_back(double(*cell.check->difficulty));
            if (cell.check->demand) demands.push_back(double(*cell.check->demand));
        }
    }
    // The axis windows come from the readings gathered above and not from the nodes, so a node can
    // lie outside them. clamp01() then puts it on the edge of the plot.
    const auto [x0, x1] = stillbrook::MapDomain::range(difficulties);
    const auto [y0, y1] = stillbrook::MapDomain::range(demands);
    const stillbrook::MapRect& B = labelBounds;
    const stillbrook::MapRect& P = labelPlot;
    LabelInput input;
    input.items.reserve(nodes.size());
    for (const auto& node : nodes) {
        stillbrook::LabelLayout::Item item;
        item.id = node.id;
        // With a window of 20 to 80, difficulty 50 is halfway: 58 + 0.5 * 780 = 448.
        item.center.x = P.minX() + clamp01((node.difficulty - x0) / (x1 - x0)) * P.width;
        // Screen y grows downwards, so demand is subtracted from the plot's bottom at 616: 75 in a
        // window of 0 to 100 gives 616 - 448.5 = 167.5. A node without demand goes to 650 - 17 + 2
        // = 635, inside the band below the plot.
        item.center.y =
            node.demand ? P.maxY() - P.height * clamp01((*node.demand - y0) / (y1 - y0)) : B.maxY() - 17 + 2;
        // Grows by 2 for each market with demand and stops growing at five: one market gives 7 + 4
        // = 11, five or more give 15 + 4 = 19. Zero markets count as one.
        item.radius = std::min(2.0 * std::max(node.marketsWithDemand, 1) + 5, 15.0) + 4;
        // The width is an estimate of 6.3 per character, with no font measured: ten characters
        // give 63 by 14.
        item.size = {double(characterCount(node.phrase)) * 6.3, 14};
        // High demand and low difficulty raise the priority: demand 40 at difficulty 50 gives 0.75
        // * 40 = 30. The -1 for missing demand makes the result negative for any difficulty under
        // 200, so such a node ranks below one with a demand of 0.
        item.priority = (1 - node.difficulty / 200) * (node.demand ? *node.demand : -1.0);
        input.items.push_back(item);
    }
    // The second reserved rectangle follows the place of difficulty 50 on the axis. For the window
    // 20 to 80 that is 448, so a and b are 454 and the rectangle starts at 452. Further right, b
    // stops at 688, which is 150 short of the plot's edge.
    const double reachX = P.minX() + clamp01((50 - x0) / (x1 - x0)) * P.width;
    const double a = std::max(reachX, P.minX()) + 6;
    const double b = std::min(P.maxX() - 150, a);
    input.reserved = {{P.minX() + 8, P.minY() + 3, 78, 18},
                      {b - 2, P.minY() + 2, 160, 16},
                      {B.maxX() - 96, B.maxY() - 34 + 4, 96, 26}};
    return input;
}

void Bench::run(const Request& request, std::ostream& lines) {
    const long long start = uptimeNanos();
    std::shared_ptr<Wrenlow> core;
    try {
        core = Wrenlow::open(request.dbPath, std::make_shared<stillbrook::MemorySecretStore>());
    } catch (const std::exception& error) {
        lines << "open failed: " << stillbrook::PlainError::describe(error) << std::endl;
        return;
    }
    record("open database (migrations, reap)", {millisSince(start)}, lines);

    IconStore& icons = IconStore::shared();
    // Configured before the model and the window exist, so that nothing they show can ask for an
    // icon under other settings.
    icons.configure(core->dataDir() / "icons");
    icons.setOffline(true);

    const auto apps = listApps(*core, request.appFilter);
    printApps(apps, lines);
    const auto loop = loopValue();
    // Leaves before any model or window is built, so a profiler sees little besides the board
    // builds.
    if (loop && *loop == "board" && !apps.empty()) {
        boardLoop(*core, apps.front(), lines);
        return;
    }

    const int n = request.iterations;
    const int rounds = passes(n);
    for (const auto& app : apps) dataSeries(*core, app, n, lines);

    std::unique_ptr<AppModel> model;
    const std::optional<std::int64_t> first = apps.empty() ? std::nullopt : std::optional(apps.front().id);
    record("model init + first app",
           {once([&] { model = std::make_unique<AppModel>(core, true, first, MainTab::board); })}, lines);
    model->sheets().setResearcherOpen(true);

    record("model.select cold (app switch, data read)",
           byPasses(rounds, apps,
                    [&](const TrackedApp& app) {
                        // Cleared outside once(), so the sample holds the fresh read but not the
                        // clearing.
                        model->shown().cache().clearDataCache();
                        return once([&] { model->select(Selection::app(app.id)); });
                    }),
           lines);
    record(
        "model.select cached (app switch)",
        byPasses(rounds, apps,
                 [&](const TrackedApp& app) { return once([&] { model->select(Selection::app(app.id)); }); }),
        lines);
    model->shown().asyncLoads = true;
    record("model.select stale cache, main thread (app)",
           byPasses(rounds, apps,
                    [&](const TrackedApp& app) {
                        touchSettings(*core);
                        const double sample = once([&] { model->select(Selection::app(app.id)); });
                        // The sample is already taken. These two seconds let a background load
                        // finish and deliver its result before the next app's write.
                        settle(2, 0.005);
                        return sample;
                    }),
           lines);
    // Put back before the paint series, which never call settle() and would leave a background
    // load out of their samples.
    model->shown().asyncLoads = false;

    // Declared after the model, so that the window built on it is destroyed first on each way out.
    Screen screen;
    if (!makeScreen(*model, screen)) return;
    // makeScreen() shows the window but runs no frame, so this one carries the first layout and
    // paint. Any frame() added in between would spoil the sample.
    record("first paint (board)", {once([] { frame(); })}, lines);
    record("cpu raster of the window (board)",
           time(3,
                [&] {
                    frame();
                    screen.bitmap.fill(Qt::transparent);
                    screen.window->render(&screen.bitmap);
                }),
           lines);
    for (MainTab tab : {MainTab::board, MainTab::map}) {
        // The tab change and its repaint stay outside the samples, which cover only the app
        // switches within that tab.
        model->setTab(tab);
        frame();
        record(std::string("app switch + paint (") + (tab == MainTab::board ? "board" : "map") + ")",
               byPasses(rounds, apps,
                        [&](const TrackedApp& app) {
                            return once([&] {
                                model->select(Selection::app(app.id));
                                frame();
                            });
                        }),
               lines);
    }

    if (loop && !apps.empty()) {
        frameLoop(*model, screen, apps.front(), *loop, lines);
        return;
    }
    for (const auto& app : apps) screenSeries(*model, *core, screen, app, n, lines);

    // Read while the window is still open and after each app has been shown. A value of -1 means
    // that no reading was available.
    lines << fmt::format("memory footprint (all apps visited): {:.0f} MB, peak {:.0f} MB", footprintMB(false),
                         footprintMB(true))
          << std::endl;
    screen.window->close();
    // The report holds what record() has stored so far, so it has to come after the last series.
    if (!request.out) return;
    try {
        if (writeReport(*request.out)) lines << "Wrote " << *request.out << std::endl;
    } catch (const stillbrook::FileError& error) {
        lines << "write failed: " << error.what() << std::endl;
    }
}

int Bench::mode(const Request& request, std::ostream& lines) {
    return runOffscreen(true, [&] { run(request, lines); });
}

}  // namespace quillmere
