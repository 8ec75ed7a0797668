/*
 * Builds the world the preview tests run in: a tracked app with stored checks, fake store answers,
 * an artwork host and a composer the test can steer. A test sets colours, statuses and phrases
 * first, then makes a model, starts a load and pumps the event loop with settled() until no load
 * is running. The lookup answer writes each picture's status into its address, so statuses count
 * only if set before the load. The artwork handler and the test share the asked, colours and
 * statuses members under one mutex.
 */
#pragma once
// A facade over a fresh database with one own app, its tracked phrases and
// their last checks; the fake stores answer searches and lookups over
// loopback HTTP, and a loopback HTTPS artwork host serves flat-colour
// pictures (or the status a test asks for) on the test certificate.
#include <httplib.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <map>
#include <mutex>

#include "FacadeTestSupport.h"
#include "TestCertificate.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/preview/PreviewImages.h"
#include "stillbrook/store/Governor.h"

namespace previewtest {

using namespace stillbrook;
using namespace quillmere;

// Encodes into memory: the buffer writes straight into the byte array, so no temporary file is
// involved.
inline std::string png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// One flat colour leaves no doubt about a picture's main colour, which the tests that judge
// colours rely on.
inline std::string png(QColor colour, int width = 60, int height = 130) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return png(image);
}

// A new shot set in English (US) of one shot per caption.
inline ShotSet shotSet(const std::vector<std::string>& captions) {
    ShotSet set;
    set.locales = {"en-US"};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        Shot shot;
        // Ids start at 1, so the shot at index 0 has id 1.
        shot.id = static_cast<std::int64_t>(i) + 1;
        ShotText text;
        text.caption = captions[i];
        shot.texts["en-US"] = text;
        set.shots.push_back(shot);
    }
    return set;
}

// Runs the event loop until `done` holds (at most 20 s).
template <typename Done>
bool waitFor(Done done) {
    // The condition is tested before the clock, so one that already holds returns true without
    // waiting. A timeout returns false and reports nothing itself, which is why callers wrap the
    // call in ASSERT_TRUE.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from spinning at full load while no event is pending.
        QThread::msleep(2);
    }
    // One more pass delivers events that were posted while the condition became true, so the
    // caller sees their effects too.
    QCoreApplication::processEvents();
    return true;
}

// Writes a picture of the widget, twice its size, to the tests' output folder.
inline void savePicture(QWidget& widget, const QString& name) {
    QDir().mkpath(TESSARINE_TEST_OUTPUT);
    // Twice the pixels with a device pixel ratio of 2 keeps the logical size: a page of 1280 by
    // 900 gives an image of 2560 by 1800.
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds uninitialised pixels, and the render below leaves out the window
    // background, so areas no widget paints need this fill.
    image.fill(Vedor::abyss.now());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // ASSERT_TRUE works here because the function returns void; a failure leaves this helper but
    // not the test that called it.
    ASSERT_TRUE(image.save((QString::fromUtf8(TESSARINE_TEST_OUTPUT) + QStringLiteral("/")) + name +
                           QStringLiteral(".png")));
}

// The count is static, so this waits for the loads of every model in the process and not just the
// one under test. It holds at once when nothing is loading.
inline bool settled() {
    return waitFor([] { return SearchPreviewModel::running() == 0; });
}

// The composer as the preview sees it: an app, an optional set, raw screens
// by file name and one live-render box per shot and width.
class TestComposer : public PreviewComposer {
public:
    explicit TestComposer(TrackedApp app) : app_(std::move(app)) {}
    const TrackedApp& app() const override { return app_; }
    // The pointer leads into set_, so it is good only until the next setSet().
    const ShotSet* set() const override { return set_ ? &*set_ : nullptr; }
    std::optional<QImage> screenThumb(const std::string& fileName) override {
        // The question is recorded before the search, so names without a screen show up as well.
        askedScreens.push_back(fileName);
        auto it = screens.find(fileName);
        if (it == screens.end()) return std::nullopt;
        return it->second;
    }
    std::shared_ptr<PreviewBox> box(int index, const std::string& locale, int px) override {
        // The key is index and width without the locale, so asking again in another language
        // returns the same box. A test can thus fetch the box the model already holds and put a
        // render into it. The reference makes the assignment below fill the map entry.
        auto& made = boxes[{index, px}];
        if (!made) made = std::make_shared<PreviewBox>();
        askedLocales.push_back(locale);
        return made;
    }
    void setSet(std::optional<ShotSet> set) {
        set_ = std::move(set);
        // Emitted after the assignment, so a listener that calls set() at once reads the new set.
        Q_EMIT setChanged();
    }

    TrackedApp app_;
    std::optional<ShotSet> set_;
    std::map<std::string, QImage> screens;
    std::vector<std::string> askedScreens;
    std::map<std::pair<int, int>, std::shared_ptr<PreviewBox>> boxes;
    std::vector<std::string> askedLocales;
};

class PreviewFixture : public facadetest::FacadeTest {
protected:
    void SetUp() override {
        open(true);
        // The first path segment after /img/ is the status to answer with and the second is the
        // picture's name: /img/404/7-0/x.png answers 404 for "7-0".
        art.server().Get(
            R"(/img/(\d+)/([^/]+)/.*)", [this](const httplib::Request& req, httplib::Response& res) {
                const int status = std::stoi(req.matches[1]);
                const std::string name = req.matches[2];
                // The handler runs on the server's thread while the test reads and writes the same
                // members.
                std::lock_guard guard(lock);
                asked.push_back(name);
                res.status = status;
                // A failed request has already been recorded in asked, but it gets no picture.
                if (status != 200) return;
                auto colour = colours.find(name);
                res.set_content(png(colour == colours.end() ? QColor(128, 128, 128) : colour->second),
                                "image/png");
            });
        art.start();
        Hosts table = Hosts::current();
        table.storeImages = art.base();
        artHosts.emplace(table);
        // The lookup gives every app one screenshot and an icon on the artwork host.
        stores.override_("/lookup", [this](const std::string& target) {
            nlohmann::json results = nlohmann::json::array();
            std::string ids = facadetest::queryValue(target, "id");
            // Splits the comma-separated ids: "12,34" yields "12" and then "34". After the last
            // id, at becomes size + 1 and ends the loop; an empty list yields no results.
            for (std::size_t at = 0; at < ids.size();) {
                std::size_t comma = ids.find(',', at);
                if (comma == std::string::npos) comma = ids.size();
                const std::string id = ids.substr(at, comma - at);
                at = comma + 1;
                results.push_back(
                    {{"trackId", std::stoll(id)},
                     {"trackName", "App " + id},
                     {"sellerName", "Maker " + id},
                     {"userRatingCount", 1500},
                     {"averageUserRating", 4.3},
                     {"artworkUrl512",
                      art.base() + "/img/" + statusOf(id + "-icon") + "/" + id + "-icon/512x512bb.png"},
                     {"screenshotUrls",
                      {art.base() + "/img/" + statusOf(id + "-0") + "/" + id + "-0/392x696bb.png"}}});
            }
            HTTPResponse response;
            response.status = 200;
            response.body = nlohmann::json{{"resultCount", results.size()}, {"results", results}}.dump();
            return response;
        });
        liveOrder(30);
    }

    // Today's order for every phrase: the web page fails, so the Search API's
    // order of `count` apps "3000000i" counts.
    void liveOrder(int count) {
        // These are the storefront paths that fail; a test using another storefront has to add its
        // path here to get the same fallback.
        for (const char* market : {"/us/", "/de/", "/fr/", "/jp/"})
            stores.override_(market, [](const std::string&) {
                HTTPResponse missing;
                missing.status = 404;
                return missing;
            });
        stores.override_("/search", [count](const std::string&) {
            // The ids run from 3000000001 upwards, which exceeds 32 bits, hence the long long
            // literal below.
            nlohmann::json results = nlohmann::json::array();
            for (int i = 1; i <= count; ++i)
                results.push_back({{"wrapperType", "software"},
                                   {"kind", "software"},
                                   {"trackId", 3000000000LL + i},
                                   {"trackName", "Live " + std::to_string(i)},
                                   {"sellerName", "Seller"},
                                   {"userRatingCount", 100 * i},
                                   {"averageUserRating", 4.0}});
            HTTPResponse response;
            response.status = 200;
            response.body = nlohmann::json{{"resultCount", count}, {"results", results}}.dump();
            return response;
        });
    }
    // The id the live order puts at `rank` when the user's app is not in it
    // and sits at `myRank`.
    static std::string liveIdAt(int rank, int myRank) {
        // With myRank 7, rank 5 gives 3000000005 and rank 8 gives 3000000007, because the user's
        // row pushes later apps down by one. The two ranks must differ.
        return std::to_string(3000000000LL + (rank < myRank ? rank : rank - 1));
    }

    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not hold it
    // already. A name without an entry counts as 200.
    std::string statusOf(const std::string& name) {
        std::lock_guard guard(lock);
        auto it = statuses.find(name);
        return std::to_string(it == statuses.end() ? 200 : it->second);
    }

    // A tracked phrase with its last check per storefront: (rank, demand).
    std::int64_t phrase(
        std::int64_t app, const std::string& label,
        const std::map<std::string, std::pair<std::optional<int>, std::optional<int>>>& checks,
        int others = 30) {
        const std::int64_t id = repo().keywords.addKeyword(app, label);
        for (const auto& [storefront, reading] : checks) {
            CheckRecord check;
            check.keywordId = id;
            check.storefront = storefront;
            // The day before the one liveSource() gives the image cache.
            check.day = "2026-12-14";
            check.term = label;
            check.rank = reading.first;
            // The board reads demand afresh from the readings behind it.
            check.autocompleteEstimate = reading.second;
            check.demand = reading.second;
            if (reading.second) check.demandSource = DemandSource::autocomplete;
            check.resultsSeen = others;
            for (int i = 1; i <= others; ++i) {
                StoreApp a;
                // Stored ids start at 2001 and live ones at 3000000001, so an id tells whether a
                // row came from the saved check or from the live search. The user's own app is not
                // among the stored ones, whatever its rank.
                a.id = std::to_string(2000 + i);
                a.name = "Stored " + std::to_string(i);
                check.topApps.push_back(a);
            }
            repo().readings.saveCheck(check, "test");
        }
        return id;
    }

    std::shared_ptr<SearchPreviewSource> liveSource() {
        auto transport = std::make_shared<CurlTransport>(45);
        // The artwork host presents the test certificate, which no public authority has signed, so
        // the transport has to be told to accept it.
        transport->trustOnly(cert.certFile);
        auto gov = std::make_shared<Governor>("images", 0.25, 4, 900, std::nullopt, 20, 300, time);
        return std::make_shared<LiveSearchPreviewSource>(
            client, client->dayCache(), transport,
            PreviewImageCache::inDataFolder(w().dataDir(), "2026-12-15"), gov);
    }

    std::unique_ptr<SearchPreviewModel> model(TestComposer& composer,
                                              std::shared_ptr<SearchPreviewSource> source = nullptr,
                                              PreviewFacts::PhraseTest carries = nullptr) {
        return std::make_unique<SearchPreviewModel>(
            composer, w().reports().board(composer.app().id, "ios", false), source ? source : liveSource(),
            false, std::move(carries));
    }

    // Returns a copy, so a test can change the record without touching the database. The id must
    // exist, since the optional is dereferenced unchecked.
    TrackedApp appOf(std::int64_t id) { return *repo().apps.app(id); }

    // Members are built in the order declared: the certificate files must exist before the server
    // below reads them.
    testsupport::LoopbackCertificate cert = testsupport::writeLoopbackCertificate(dir.path());
    testsupport::LoopbackServer art{cert.certFile, cert.keyFile};
    std::optional<ScopedHosts> artHosts;
    // Guards asked, colours and statuses. Keep it released while waiting for a load, or the
    // handlers block on it.
    std::mutex lock;
    std::vector<std::string> asked;
    // Keyed by picture name: the store id with "-0" for the screenshot or "-icon" for the icon.
    std::map<std::string, QColor> colours;
    std::map<std::string, int> statuses;
};

}  // namespace previewtest
