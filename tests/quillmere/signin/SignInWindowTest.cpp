// The sign-in window with the real web engine: it loads a loopback HTTPS fake
// of the Search Ads web application whose start page sets the session
// cookies and moves on to a page that names the organisation; the window
// stores the session once, off the GUI thread, and closes by itself. Links
// to other hosts are refused in the view. Its controls, pressed beside
// another process's write lock, run nothing on the GUI thread and keep the
// keys. Exits 77 (skip) where the web engine cannot load a page here.
#include <gtest/gtest.h>
#include <httplib.h>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "ControlSweeps.h"
#include "FacadeStorage.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "quillmere/parts/AppleAdsSignIn.h"
#include "quillmere/signin/AppleAdsSignInWindow.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

using namespace stillbrook;
using namespace quillmere;

namespace {

// Counts the writes of the web session.
class CountingSecrets final : public SecretStore {
public:
    std::optional<std::string> get(const std::string& account) override { return inner.get(account); }
    void set(const std::string& account, const std::optional<std::string>& value) override {
        if (account == "appleads.web") ++writes;
        inner.set(account, value);
    }
    MemorySecretStore inner;
    std::atomic<int> writes{0};
};

bool skipped = false;
std::atomic<int> pagesServed{0};

// The web engine may be unable to start here (no GPU, a sanitizer build on a
// busy machine): when no page was served within the limit, the run ends as
// skipped with its reason, even if the engine holds the event loop.
void watchdog(int seconds) {
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        if (pagesServed == 0) {
            std::fprintf(stderr, "SKIPPED: the web engine loaded no page within %d s here\n", seconds);
            std::_Exit(77);
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fprintf(stderr, "FAILED: the sign-in window did not finish within %d s\n", 2 * seconds);
        std::_Exit(1);
    }).detach();
}

TEST(SignInWindow, RealWebViewStoresTheSessionOnceAndCloses) {
    // Started late, the engine still has its contexts shared.
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    testsupport::TempDir dir;
    testsupport::ScopedEnv home{"HOME", dir.path().c_str()};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "xdg").c_str()};
    auto cert = testsupport::writeLoopbackCertificate(dir.path());
    testsupport::LoopbackServer server(cert.certFile, cert.keyFile);
    std::atomic<int>& pages = pagesServed;
    server.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++pages;
        res.set_header("Set-Cookie", "XSRF-TOKEN-CM=tok; Path=/; Secure");
        res.set_header("Set-Cookie", "myacinfo=signed; Path=/; Secure; HttpOnly");
        res.set_content(
            "<html><body><a id='out' href='https://example.com/'>elsewhere</a>"
            "<script>setTimeout(function(){location.replace('/cm/app/4242/keywords')}, 300)</script>"
            "</body></html>",
            "text/html");
    });
    server.server().Get("/cm/app/4242/keywords", [&](const httplib::Request&, httplib::Response& res) {
        ++pages;
        res.set_content("<html><body>Keywords</body></html>", "text/html");
    });
    server.start();
    Hosts table = Hosts::current();
    table.searchAdsWeb = server.base();
    ScopedHosts hosts(table);

    auto secrets = std::make_shared<CountingSecrets>();
    Wrenlow core((dir.path() / "wrenlow.sqlite").string(), nullptr, nullptr, secrets,
                 std::make_shared<CurlTransport>(45));
    // As the window's model keeps it: a statement of the GUI thread on this
    // database aborts the checked build, naming it.
    const StorageThread::Forbidden guiKeptOff(dbOf(core));
    AppleAdsSignInController::trustForTests(QByteArray::fromStdString(testsupport::readFile(cert.certFile)));
    EXPECT_TRUE(AppleAdsSignInController::allowed(QUrl(QString::fromStdString(server.base() + "/x"))));
    EXPECT_FALSE(AppleAdsSignInController::allowed(QUrl("https://example.com/")));
    EXPECT_FALSE(AppleAdsSignInController::allowed(QUrl(QString::fromStdString("http://127.0.0.1/x"))));

    int calls = 0;
    AppleAdsSignIn::Result result;
    AppleAdsSignInController::open(core, [&](AppleAdsSignIn::Result r) {
        ++calls;
        result = std::move(r);
    });
    // A second open only brings the window forward; its callback never runs.
    AppleAdsSignInController::open(core, [&](AppleAdsSignIn::Result) { calls += 100; });
    ASSERT_NE(AppleAdsSignInController::current(), nullptr);
    // Centred on the screen's free area (1400 × 1000 here), whole.
    {
        QWidget* shown = AppleAdsSignInController::current()->window();
        ASSERT_NE(shown, nullptr);
        const QRect room = shown->screen()->availableGeometry();
        const QRect frame = shown->frameGeometry();
        EXPECT_EQ(shown->size(), QSize(AppleAdsSignInController::width, AppleAdsSignInController::height));
        EXPECT_TRUE(room.contains(frame)) << frame.y() << " " << frame.height();
        EXPECT_LE(std::abs(frame.center().x() - room.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - room.center().y()), 1);
    }

    const bool done = QTest::qWaitFor([&] { return calls > 0; }, 90000);
    if (!done && pages == 0) {
        AppleAdsSignInController::closeCurrent();
        skipped = true;
        GTEST_SKIP() << "the web engine loaded no page under this virtual display";
    }
    ASSERT_TRUE(done);
    QTest::qWait(2500);  // a later tick stores nothing more
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(result && result->index() == 0);
    const auto& session = std::get<0>(*result);
    EXPECT_EQ(session.orgId, "4242");
    EXPECT_EQ(session.xsrf(), "tok");
    EXPECT_EQ(secrets->writes, 1);
    EXPECT_EQ(AppleAdsWebSession::decode(secrets->get("appleads.web").value_or("")), session);
    EXPECT_EQ(AppleAdsSignInController::current(), nullptr);
    // The profile folder lives outside the data folder, for the user alone.
    auto folder = AppleAdsSignIn::profileFolder();
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    {
        const StorageThread::Allowance preparing;  // the test's own, as a worker would
        AppleAdsSignIn::forget(core);
    }
    EXPECT_FALSE(secrets->get("appleads.web"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Every control of the sign-in window (the web view and whatever the banner
// holds), found in its widget tree and pressed where it sits: with the
// program's MCP server holding the write lock, no press runs a statement on
// the GUI thread (the checked build aborts, naming it) and the window goes
// on; a button pressed by Space leaves the keys on its like. The page here
// never signs in, so the window stays open for the presses.
TEST(SignInWindow, EachControlPressedBesideAnotherProcesssWriteLockStoresNothingOnTheGuiThread) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv home{"HOME", dir.path().c_str()};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "xdg").c_str()};
    auto cert = testsupport::writeLoopbackCertificate(dir.path());
    testsupport::LoopbackServer server(cert.certFile, cert.keyFile);
    std::atomic<int>& pages = pagesServed;
    std::atomic<int> here{0};
    server.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++pages;
        ++here;
        res.set_content(
            "<html><body style='margin:0'><button style='width:100%;height:100vh'>Sign in"
            "</button></body></html>",
            "text/html");
    });
    server.start();
    Hosts table = Hosts::current();
    table.searchAdsWeb = server.base();
    ScopedHosts hosts(table);
    auto secrets = std::make_shared<CountingSecrets>();
    Wrenlow core((dir.path() / "wrenlow.sqlite").string(), nullptr, nullptr, secrets,
                 std::make_shared<CurlTransport>(45));
    const StorageThread::Forbidden guiKeptOff(dbOf(core));
    AppleAdsSignInController::trustForTests(QByteArray::fromStdString(testsupport::readFile(cert.certFile)));
    int calls = 0;
    AppleAdsSignInController::open(core, [&](AppleAdsSignIn::Result) { ++calls; });
    ASSERT_NE(AppleAdsSignInController::current(), nullptr);
    QWidget* window = AppleAdsSignInController::current()->window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitFor([&] { return here > 0; }, 60000)) {
        AppleAdsSignInController::closeCurrent();
        skipped = true;
        GTEST_SKIP() << "the web engine loaded no page under this virtual display";
    }
    QTest::qWait(500);  // the page drawn
    const auto isView = [](QWidget* w) { return qobject_cast<QWebEngineView*>(w) != nullptr; };
    const controlsweep::Controls controls = [&] { return controlsweep::controlsOf(window, isView); };
    const auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    qint64 longest = 0;
    const int pressed =
        controlsweep::pressEachUnderTheLock(window, dbOf(core).path(), controls, settle, longest);
    EXPECT_GE(pressed, 1);
    ASSERT_NE(AppleAdsSignInController::current(), nullptr) << "a press closed the window";
    controlsweep::KeysPlace at;
    at.window = window;
    at.scope = [window] { return window; };
    at.ready = settle;
    at.again = [](const std::vector<const void*>&) {};
    const auto lost = controlsweep::keysLostBy(at, "sign-in", controls);
    EXPECT_TRUE(lost.empty()) << testing::PrintToString(lost);
    // A button added to the window later, whose press draws it anew and hands
    // the keys to nothing: the sweep of the window's tree finds it and says so.
    auto* panel = new QWidget(window);
    std::function<void()> draw;
    draw = [panel, &draw] {
        for (auto* old : panel->findChildren<Pill*>()) old->deleteLater();
        auto* redraw =
            new Pill(QStringLiteral("Planted redraw"), std::nullopt, PillKind::quiet, std::nullopt, panel);
        QObject::connect(redraw, &QAbstractButton::clicked, panel, [&draw] { QTimer::singleShot(0, draw); });
        redraw->adjustSize();
        panel->resize(redraw->size());
        redraw->show();
    };
    draw();
    panel->move(8, 8);
    panel->show();
    panel->raise();
    // A control made later elsewhere in the window: the next in the keys'
    // chain, where Qt puts them when the planted button goes with them.
    auto* elsewhere =
        new Pill(QStringLiteral("Made later"), std::nullopt, PillKind::quiet, std::nullopt, window);
    elsewhere->adjustSize();
    elsewhere->move(window->width() - elsewhere->width() - 8, 8);
    elsewhere->show();
    elsewhere->raise();
    settle();
    const auto caught = controlsweep::keysLostBy(at, "sign-in", controls);
    ASSERT_FALSE(caught.empty());
    EXPECT_NE(caught.front().find("Planted redraw"), std::string::npos) << caught.front();
    delete panel;
    delete elsewhere;
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(secrets->writes, 0);
    AppleAdsSignInController::closeCurrent();
    EXPECT_EQ(calls, 1);
    settle();
    RecordProperty("longest_press_ms", static_cast<int>(longest));
}

TEST(SignInWindow, PlacedWholeAndCentredOnTheScreensFreeArea) {
    struct Case {
        QRect room;
        QMargins frame;
        QRect expected;
    } cases[] = {
        // Room to spare: full size, centred; the frame counts.
        {{0, 0, 1600, 1000}, {}, {250, 85, 1100, 830}},
        {{0, 0, 1600, 1000}, {1, 37, 1, 1}, {249, 66, 1102, 868}},
        // A panel at the top and a second screen to the right.
        {{1920, 32, 1920, 1048}, {0, 30, 0, 0}, {2330, 126, 1100, 860}},
        // A small screen: as much as fits, no edge outside it.
        {{0, 0, 1280, 720}, {2, 30, 2, 2}, {88, 0, 1104, 720}},
        {{0, 27, 1024, 1000}, {0, 30, 0, 0}, {0, 97, 1024, 860}},
    };
    for (const auto& c : cases) {
        const QRect placed = AppleAdsSignInController::placement(c.room, c.frame);
        EXPECT_EQ(placed, c.expected) << c.room.width() << "x" << c.room.height();
        EXPECT_TRUE(c.room.contains(placed));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As in the program: the application starts without shared GL contexts,
    // and the engine is started late, when the sign-in window is first opened.
    QApplication app(argc, argv);
    AppleAdsSignInController::startEngine();
    watchdog(90);
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    return skipped ? 77 : status;
}
