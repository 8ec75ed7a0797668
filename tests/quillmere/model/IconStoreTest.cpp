// The app-icon cache against real loopback HTTPS and plain HTTP servers and
// real folders: file names and hues, where icons live, one download per
// address, refused addresses, hostile answers that are never kept, folders
// looked up before any download, and how the icon view draws.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/parts/AppIcon.h"
#include "stillbrook/store/HTTP.h"

using namespace quillmere;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Encodes a one-colour image as PNG in memory. Tests compare cached files with a second call's
// result, for example the magenta icon, so the same arguments must give the same bytes each time.
std::string pngOf(QColor colour, int width = 40, int height = 40) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Masks off the file type bits, so the result compares directly with values such as 0700. The
// struct starts zeroed, so a path that cannot be read gives 0 and fails such a comparison.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// The real transport, trusting the test certificate, noting on which thread
// each request went out and whether it failed.
class WatchedTransport final : public stillbrook::HTTPTransport {
public:
    explicit WatchedTransport(const std::string& caFile) : real_(45.0) { real_.trustOnly(caFile); }

    // Notes the request before sending it, so even one that fails is counted. The lock is released
    // before the transfer, so a slow answer neither holds up other workers nor blocks a test
    // reading the notes.
    stillbrook::HTTPResponse send(const stillbrook::HTTPRequest& request, std::stop_token stop) override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            threads_.push_back(std::this_thread::get_id());
        }
        try {
            return real_.send(request, stop);
        } catch (const stillbrook::TransportError& e) {
            // Only transport errors land here. An HTTP error status such as 404 comes back as an
            // ordinary response. Rethrowing lets the store see the same failure it would get
            // without this wrapper.
            std::lock_guard lock(mutex_);
            failures_.push_back(e.code());
            throw;
        }
    }
    // The three readers return copies taken under the lock, because a worker may still be
    // appending while the test thread looks.
    std::vector<stillbrook::HTTPRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    std::vector<stillbrook::TransportError::Code> failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }

private:
    stillbrook::CurlTransport real_;
    mutable std::mutex mutex_;
    std::vector<stillbrook::HTTPRequest> requests_;
    std::vector<std::thread::id> threads_;
    std::vector<stillbrook::TransportError::Code> failures_;
};

// A route given only a body answers 200 at once; a delay keeps its download in flight for that
// many milliseconds.
struct Route {
    int status = 200;
    std::string body;
    int delayMs = 0;
};

// Serves a table of routes and counts the requests of each path.
class IconServer {
public:
    // The catch-all handler is registered before the server starts. It keeps a pointer to this
    // object, so an IconServer must not be moved or copied.
    explicit IconServer(testsupport::LoopbackServer& server) : server_(server) {
        server_.server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            // A path with no route answers 404 with an empty body, yet its hit is still counted,
            // so allHits() also reveals requests a test never expected.
            Route route{404, "", 0};
            {
                std::lock_guard lock(mutex_);
                ++hits_[req.path];
                // The route is copied out under the lock, so the sleep below happens without it
                // and other paths, hits() and route() stay responsive.
                if (auto found = routes_.find(req.path); found != routes_.end()) route = found->second;
            }
            if (route.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(route.delayMs));
            res.status = route.status;
            res.set_content(route.body, "image/png");
        });
        server_.start();
    }
    // Replaces an earlier route for the same path and takes effect from the next request, while
    // the hit count carries on. The retry test turns a 503 into a 200 this way.
    void route(const std::string& path, Route route) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(route);
    }
    int hits(const std::string& path) const {
        std::lock_guard lock(mutex_);
        // Uses find rather than operator[], so asking about a path that was never requested gives
        // 0 without adding an entry.
        auto found = hits_.find(path);
        return found == hits_.end() ? 0 : found->second;
    }
    int allHits() const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& [path, count] : hits_) n += count;
        return n;
    }
    std::string url(const std::string& path) const { return server_.base() + path; }

private:
    testsupport::LoopbackServer& server_;
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> hits_;
};

class IconStoreTest : public ::testing::Test {
protected:
    // Members are built in declaration order, and each step needs the one before: the folder holds
    // the certificate, the TLS server loads it, the route tables start their servers, and the
    // transport trusts that certificate alone.
    IconStoreTest()
        : cert(testsupport::writeLoopbackCertificate(dir.path())),
          tls(cert.certFile, cert.keyFile),
          https(tls),
          http(plain),
          transport(std::make_shared<WatchedTransport>(cert.certFile)) {
        // Both calls come before any box() call, so no test touches the user's own cache folder or
        // downloads through another transport.
        store.configure(dir / "icons");
        store.setTransport(transport);
    }

    // Runs the event loop while waiting, so results posted to this thread can arrive. Returns
    // false if the store is still busy after 20 seconds, hence the ASSERT_TRUE around each call.
    bool settle() {
        return QTest::qWaitFor([&] { return !store.busy(); }, 20000);
    }
    std::filesystem::path cached(const std::string& address) const {
        return store.dir() / IconStore::name(address);
    }

    TempDir dir;
    testsupport::LoopbackCertificate cert;
    testsupport::LoopbackServer tls;
    testsupport::LoopbackServer plain;
    IconServer https;
    IconServer http;
    std::shared_ptr<WatchedTransport> transport;
    // Declared last so that it is destroyed first, while the transport, the servers and the folder
    // still exist.
    IconStore store;
};

// The icon view drawn onto a transparent image, as a window would draw it.
QImage drawn(AppIcon& icon) {
    QImage out(icon.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves out the widget's own background, so pixels
    // the icon does not paint keep alpha 0 and the corner checks can see them.
    icon.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

}  // namespace

// Pins exact values because names locate files already on disk: a changed hash would miss every
// icon kept in the cache or in a read-only folder, and would shift the monogram hues.
TEST(IconNames, HashOfTheExactBytesInShortHex) {
    EXPECT_EQ(IconStore::name(""), "14650fb0739d0383.png");
    // Its hash's top digit is zero: the name is 15 digits, not padded.
    EXPECT_EQ(IconStore::name("https://is1.example.com/icon3.png"), "9e3a7b1c1e1e528.png");
    // The values have four decimals, and DOUBLE_EQ allows only a few units in the last place, so
    // the rounding is part of the contract. Case and accents count: "Notes" gives 0.8848 but
    // "notes" 0.872.
    EXPECT_DOUBLE_EQ(stableUnit(""), 0.5603);
    EXPECT_DOUBLE_EQ(stableUnit("Notes"), 0.8848);
    EXPECT_DOUBLE_EQ(stableUnit("notes"), 0.872);
    EXPECT_DOUBLE_EQ(stableUnit("Caf\u00e9"), 0.1239);
    EXPECT_DOUBLE_EQ(stableUnit("Cafe"), 0.9486);
}

// A grapheme can span several code points: the flag is two and must not be split. Characters
// without an upper case pass through, and an empty name gives an empty letter.
TEST(IconNames, MonogramLetterIsTheFirstGraphemeInUpperCase) {
    const struct {
        const char* name;
        const char* letter;
    } cases[] = {
        {"notes", "N"},
        {"\u00e9clair", "\u00c9"},
        {"\U0001F600 Smile", "\U0001F600"},
        {"\U0001F1EB\U0001F1F7 Paris", "\U0001F1EB\U0001F1F7"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Monogram::letter(QString::fromUtf8(c.name)), QString::fromUtf8(c.letter)) << c.name;
}

TEST(IconFolder, IsTheUsersCacheFolderMadePrivate) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    {
        ScopedEnv cache("XDG_CACHE_HOME", (dir / "xdg").c_str());
        EXPECT_EQ(IconStore::defaultDir(), dir / "xdg" / "Tessarine" / "icons");
        IconStore store;
        EXPECT_EQ(store.dir(), IconStore::defaultDir());
    }
    // A null, empty or relative value is passed over in favour of .cache under HOME. The cast
    // gives the braced list a single element type, without which it would not compile.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/cache"}) {
        ScopedEnv cache("XDG_CACHE_HOME", ignored);
        EXPECT_EQ(IconStore::defaultDir(), dir / ".cache" / "Tessarine" / "icons");
    }
    IconStore store;
    // Neither folder exists yet: configure() creates both, and the parent must be as private as
    // the icon folder itself.
    store.configure(dir / "a" / "icons");
    EXPECT_EQ(store.dir(), dir / "a" / "icons");
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
    EXPECT_EQ(modeOf(dir / "a" / "icons"), 0700u);
}

TEST_F(IconStoreTest, DownloadsOnAWorkerOnceAndKeepsTheBytesAsSent) {
    const std::string bytes = pngOf(Qt::red);
    https.route("/a.png", {200, bytes});
    const std::string url = https.url("/a.png");

    // No address and an empty address both give a null pointer, so callers must check before using
    // the box. A refused address, by contrast, still gets a box whose image stays null.
    EXPECT_EQ(store.box(std::nullopt), nullptr);
    EXPECT_EQ(store.box(""), nullptr);
    IconBox* box = store.box(url);
    ASSERT_NE(box, nullptr);
    // The box is handed out at once with a null image, which is filled in later while the event
    // loop runs.
    EXPECT_TRUE(box->image().isNull());
    ASSERT_TRUE(settle());
    ASSERT_FALSE(box->image().isNull());
    EXPECT_EQ(box->image().pixelColor(5, 5), QColor(Qt::red));
    // The file holds the server's bytes, not a re-encoding of the decoded image.
    EXPECT_EQ(testsupport::readFile(cached(url)), bytes);
    EXPECT_EQ(modeOf(store.dir()), 0700u);

    ASSERT_EQ(transport->requests().size(), 1u);
    const auto request = transport->requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.maxBytes, IconStore::maxDownloadBytes);
    EXPECT_EQ(request.timeout, IconStore::requestTimeout);
    EXPECT_NE(transport->threads().front(), std::this_thread::get_id());

    EXPECT_EQ(store.box(url), box);
    ASSERT_TRUE(settle());
    EXPECT_EQ(https.hits("/a.png"), 1);
}

TEST_F(IconStoreTest, ViewsOfOneAddressShareOneBoxAndOneDownload) {
    // The 300 ms delay keeps the first download in flight while the second view asks, so this
    // covers joining a running download and not just reusing a finished one.
    https.route("/slow.png", {200, pngOf(Qt::blue), 300});
    const std::string url = https.url("/slow.png");
    AppIcon first(url, "Slow", 32, nullptr, &store);
    AppIcon second(url, "Slow", 64, nullptr, &store);
    ASSERT_TRUE(settle());
    EXPECT_EQ(https.hits("/slow.png"), 1);
    EXPECT_EQ(drawn(first).pixelColor(16, 16), QColor(Qt::blue));
    EXPECT_EQ(drawn(second).pixelColor(32, 32), QColor(Qt::blue));
}

TEST_F(IconStoreTest, OnlyLowerCaseHttpsAddressesAreEverRequested) {
    https.route("/i.png", {200, pngOf(Qt::green)});
    http.route("/i.png", {200, pngOf(Qt::green)});
    // Most of the odd spellings point at the running TLS server, and the plain address has a live
    // route too, so the refusal comes from the address check and not from an unreachable host.
    const std::string port = std::to_string(tls.port());
    const std::string refused[] = {
        http.url("/i.png"),
        "HTTPS://127.0.0.1:" + port + "/i.png",
        "Https://127.0.0.1:" + port + "/i.png",
        "ftp://127.0.0.1:" + port + "/i.png",
        "https://",
        "127.0.0.1:" + port + "/i.png",
        "not an address",
    };
    for (const auto& address : refused) {
        IconBox* box = store.box(address);
        ASSERT_TRUE(settle());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->image().isNull()) << address;
    }
    // An empty list shows the refusal happens before the transport is called; server hits alone
    // could not tell that from a failed connection.
    EXPECT_TRUE(transport->requests().empty());
    EXPECT_EQ(https.allHits() + http.allHits(), 0);
}

TEST_F(IconStoreTest, HostileAnswersAreDroppedAndNeverKept) {
    const std::string good = pngOf(Qt::yellow);
    // A whole image followed by padding: only the size cap refuses it.
    const std::string padded = good + std::string(IconStore::maxDownloadBytes, '\0');
    // Each row breaks one rule. The 404 and 500 carry a valid image, so only the status can refuse
    // them, and the wide and tall ones exceed the limit by a single pixel on one side.
    const struct {
        const char* path;
        Route route;
    } cases[] = {
        {"/missing.png", {404, good}},
        {"/error.png", {500, good}},
        {"/text.png", {200, "<html>not an image</html>"}},
        {"/empty.png", {200, ""}},
        {"/cut.png", {200, good.substr(0, good.size() / 2)}},
        {"/padded.png", {200, padded}},
        {"/wide.png", {200, pngOf(Qt::yellow, IconStore::maxSide + 1, 2)}},
        {"/tall.png", {200, pngOf(Qt::yellow, 2, IconStore::maxSide + 1)}},
    };
    for (const auto& c : cases) {
        https.route(c.path, c.route);
        IconBox* box = store.box(https.url(c.path));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(box->image().isNull()) << c.path;
        // A bad answer left on disk would be found again at the next start, so nothing may be
        // written for it.
        EXPECT_FALSE(std::filesystem::exists(cached(https.url(c.path)))) << c.path;
        EXPECT_EQ(https.hits(c.path), 1) << c.path;
    }
    // The padded answer was cut off by the transport, not read to its end.
    EXPECT_EQ(transport->failures(), std::vector{stillbrook::TransportError::Code::dataLengthExceedsMaximum});
}

TEST(IconDecode, RefusesWhatIsNoSmallImage) {
    // The limit is inclusive: a side of exactly maxSide decodes, one pixel more does not.
    EXPECT_TRUE(IconStore::decode(pngOf(Qt::red, IconStore::maxSide, 1)));
    EXPECT_FALSE(IconStore::decode(pngOf(Qt::red, IconStore::maxSide + 1, 1)));
    EXPECT_FALSE(IconStore::decode(""));
    EXPECT_FALSE(IconStore::decode("GIF89a"));
    EXPECT_LE(QImageReader::allocationLimit(), IconStore::allocationLimitMB);
    // Qt treats an allocation limit of 0 as no limit at all, so the upper bound above is not
    // enough by itself.
    EXPECT_GT(QImageReader::allocationLimit(), 0);
}

TEST_F(IconStoreTest, FoldersOnDiskAnswerBeforeAnyDownload) {
    https.route("/kept.png", {200, pngOf(Qt::red)});
    https.route("/shipped.png", {200, pngOf(Qt::red)});
    https.route("/broken.png", {200, pngOf(Qt::magenta)});
    const std::string kept = https.url("/kept.png");
    const std::string shipped = https.url("/shipped.png");
    const std::string broken = https.url("/broken.png");
    std::filesystem::create_directories(dir / "shipped");
    // Disk copies are cyan while the server would send red or magenta, so the colour tells which
    // source answered. They must be in place before the first box() call.
    testsupport::writeFile(cached(kept), pngOf(Qt::cyan));
    testsupport::writeFile(dir / "shipped" / IconStore::name(shipped), pngOf(Qt::cyan));
    testsupport::writeFile(cached(broken), "not a picture");
    // The first folder is never created: a missing one must be skipped and the search must go on
    // to the next.
    store.setReadOnlyDirs({dir / "empty", dir / "shipped"});

    IconBox* fromDir = store.box(kept);
    IconBox* fromShipped = store.box(shipped);
    IconBox* replaced = store.box(broken);
    ASSERT_TRUE(settle());
    EXPECT_EQ(fromDir->image().pixelColor(1, 1), QColor(Qt::cyan));
    EXPECT_EQ(fromShipped->image().pixelColor(1, 1), QColor(Qt::cyan));
    EXPECT_EQ(https.hits("/kept.png") + https.hits("/shipped.png"), 0);
    // An icon found in a read-only folder is used from there and not copied into the cache.
    EXPECT_FALSE(std::filesystem::exists(cached(shipped)));
    // A file that is no image is passed over; the download takes its place.
    EXPECT_EQ(replaced->image().pixelColor(1, 1), QColor(Qt::magenta));
    EXPECT_EQ(testsupport::readFile(cached(broken)), pngOf(Qt::magenta));
}

TEST_F(IconStoreTest, AnOfflineStoreNeverDownloads) {
    https.route("/o.png", {200, pngOf(Qt::red)});
    // Set before the address is asked for. The route would answer 200, so zero hits can only come
    // from this setting.
    store.setOffline(true);
    IconBox* box = store.box(https.url("/o.png"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(box->image().isNull());
    EXPECT_EQ(https.allHits(), 0);
}

TEST_F(IconStoreTest, AFailedDownloadIsTriedAgainOnlyAtTheNextStart) {
    https.route("/later.png", {503, ""});
    const std::string url = https.url("/later.png");
    IconBox* box = store.box(url);
    ASSERT_TRUE(settle());
    // The server has recovered, yet this store must keep its first result: same box, null image,
    // still one hit.
    https.route("/later.png", {200, pngOf(Qt::red)});
    EXPECT_EQ(store.box(url), box);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(box->image().isNull());
    EXPECT_EQ(https.hits("/later.png"), 1);

    // A second store on the same folder plays the next start. Its download, the second hit, shows
    // that the failure was remembered in memory only. It needs its own wait because settle()
    // watches the fixture's store.
    IconStore nextStart;
    nextStart.configure(store.dir());
    nextStart.setTransport(transport);
    IconBox* again = nextStart.box(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nextStart.busy(); }, 20000));
    EXPECT_FALSE(again->image().isNull());
    EXPECT_EQ(https.hits("/later.png"), 2);
}

TEST_F(IconStoreTest, ViewDrawsTheImageOrTheMonogramInsideARoundedSquare) {
    https.route("/v.png", {200, pngOf(Qt::red)});
    AppIcon withImage(https.url("/v.png"), "Vivid", 80, nullptr, &store);
    AppIcon withoutAddress(std::nullopt, "Notes", 80, nullptr, &store);
    ASSERT_TRUE(settle());

    const QImage image = drawn(withImage);
    EXPECT_EQ(image.pixelColor(40, 40), QColor(Qt::red));
    // Corners outside the radius (80 x 0.225 = 18) stay clear.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    // The opposite corner's arc is centred at (62, 62). The pixel's centre, 78.5, lies 16.5 away
    // on both axes, about 23.3 in all, which is beyond the radius of 18.
    EXPECT_EQ(image.pixelColor(78, 78).alpha(), 0);

    const QImage monogram = drawn(withoutAddress);
    EXPECT_EQ(monogram.pixelColor(1, 1).alpha(), 0);
    // Away from the letter, the gradient's hue is the name's.
    const QColor corner = monogram.pixelColor(24, 8);
    // The tolerance is tight enough to tell names apart: "Notes" allows 0.8748 to 0.8948, which
    // leaves out the 0.872 of "notes".
    EXPECT_NEAR(corner.hsvHueF(), stableUnit("Notes"), 0.01);
    EXPECT_NEAR(corner.hsvSaturationF(), 0.45, 0.05);
}
