// The preview's image folder and the live image reads over loopback HTTPS.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "stillbrook/preview/PreviewImages.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;
namespace fs = std::filesystem;

// The constructor clears old days, and an entry goes only if it is both a folder and named like a
// day. "notes" fails on its name, stray.txt on both counts, and 2024-04-28 has a day's name but is
// a file, so these three stay.
TEST(PreviewImageCache, KeepsTodayAndWhatIsNotADayFolder) {
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "preview-day";
    fs::create_directories(root / "2024-04-29");
    fs::create_directories(root / "2024-04-30");
    fs::create_directories(root / "notes");
    // A file inside makes the old day non-empty, so the clearing has to be recursive.
    std::ofstream(root / "2024-04-30" / "a.img") << "x";
    std::ofstream(root / "stray.txt") << "keep";
    std::ofstream(root / "2024-04-28") << "a file named like a day";

    PreviewImageCache cache(root, "2024-05-01");
    EXPECT_TRUE(fs::is_directory(root / "2024-05-01"));
    EXPECT_FALSE(fs::exists(root / "2024-04-29"));
    EXPECT_FALSE(fs::exists(root / "2024-04-30"));
    EXPECT_TRUE(fs::exists(root / "notes"));
    EXPECT_TRUE(fs::exists(root / "stray.txt"));
    EXPECT_TRUE(fs::exists(root / "2024-04-28"));

    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.get("https://a/1.png"), std::nullopt);
    // The explicit length 10 keeps the zero byte and the five bytes after it; without a length the
    // string would end after "PNG". Reading it back shows that bodies are handled by length.
    cache.put("https://a/1.png", std::string("\x89PNG\0bytes", 10));
    EXPECT_EQ(cache.get("https://a/1.png"), std::string("\x89PNG\0bytes", 10));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.file("https://a/1.png"), cache.file("https://a/1.png"));
    // The query is part of what picks the file, so two variants of one image do not overwrite each
    // other.
    EXPECT_NE(cache.file("https://a/1.png?x=1"), cache.file("https://a/1.png?x=2"));
    // The name is the DayCache hash in sixteen hex digits plus .img; the decimal number on the
    // next line is the same value.
    EXPECT_EQ(cache.file("").filename(), "14650fb0739d0383.img");
    EXPECT_EQ(DayCache::hash(""), 1469598103934665603ull);

    // Only the shape of digits and dashes counts; 1999-12-31 shows that age plays no part.
    for (const char* name : {"2024-05-01", "1999-12-31"}) EXPECT_TRUE(isDayFolderName(name)) << name;
    for (const char* name : {"2024-5-01", "2024-05-01x", "abcd-ef-gh", "", "notes"})
        EXPECT_FALSE(isDayFolderName(name)) << name;
}

// The server answers with the number in the path as its status, so a test picks the outcome
// through url(): url(404) asks for /img/404.png and gets a 404. Only a 200 carries a body.
class LiveImages : public ::testing::Test {
protected:
    void SetUp() override {
        server.server().Get(R"(/img/(\d+)\.png)",
                            [this](const httplib::Request& req, httplib::Response& res) {
                                ++requests;
                                res.status = std::stoi(req.matches[1]);
                                if (res.status == 200)
                                    res.set_content(std::string("\x89PNG\r\n", 6) + "pixels", "image/png");
                            });
        server.start();
        Hosts h;
        h.storeImages = server.base();
        hosts.emplace(h);
        auto transport = std::make_shared<CurlTransport>(45);
        // The server presents a certificate written for this run, which the system's own store
        // does not know, so the transport has to be told about it.
        transport->trustOnly(cert.certFile);
        source = std::make_unique<LiveSearchPreviewSource>(nullptr, nullptr, transport, images, gov);
    }

    std::string url(int status) { return server.base() + "/img/" + std::to_string(status) + ".png"; }

    // Members are initialised in this order, and later ones need earlier ones: the certificate is
    // written into dir, the server takes its files, and the governor takes the clock.
    testsupport::TempDir dir;
    testsupport::LoopbackCertificate cert = testsupport::writeLoopbackCertificate(dir.path());
    testsupport::LoopbackServer server{cert.certFile, cert.keyFile};
    std::optional<ScopedHosts> hosts;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(Instant{} + std::chrono::hours(24 * 20000));
    // Shared with the source, so a test can read the interval that the source's requests leave
    // behind.
    std::shared_ptr<Governor> gov =
        std::make_shared<Governor>("images", 0.1, 60, 60, std::nullopt, 1, 60, time);
    std::shared_ptr<PreviewImageCache> images =
        std::make_shared<PreviewImageCache>(dir.path() / "preview-day", "2024-05-01");
    std::unique_ptr<LiveSearchPreviewSource> source;
    // Atomic because the handler runs on a server thread while the test reads the count on its
    // own.
    std::atomic<int> requests{0};
};

TEST_F(LiveImages, AnImageIsFetchedOnceThenReadFromTheDayFolder) {
    const std::string body = source->image(url(200), {});
    EXPECT_TRUE(body.ends_with("pixels"));
    server.stop();  // the network is gone; the day folder still answers
    EXPECT_EQ(source->image(url(200), {}), body);
    EXPECT_EQ(requests.load(), 1);
}

TEST_F(LiveImages, OnlyThrottlingStatusesSlowTheGovernor) {
    const double base = gov->interval();
    for (int status : {404, 500}) {
        try {
            source->image(url(status), {});
            ADD_FAILURE() << status;
        } catch (const HTTPError& e) {
            EXPECT_EQ(e.status(), status);
            EXPECT_EQ(e.message(), "Apple's image server did not answer");
        }
        EXPECT_EQ(gov->interval(), base) << status;
    }
    for (int status : {429, 403}) {
        // Read anew in each turn: 429 has already raised the interval, so 403 must raise it
        // further.
        const double before = gov->interval();
        EXPECT_THROW(source->image(url(status), {}), HTTPError);
        EXPECT_GT(gov->interval(), before) << status;
    }
    // None of the failed answers may be stored, or a later read that day would return an error as
    // an image.
    EXPECT_EQ(images->count(), 0);
}

TEST_F(LiveImages, AddressesOffTheArtworkHostAreRefusedUnsent) {
    // The third address drops "https" (five characters) and puts "http" in front, so host and port
    // are right and only the scheme is wrong.
    for (std::string address :
         {std::string("https://example.com/img/200.png"), std::string("file:///etc/passwd"),
          "http" + url(200).substr(5), std::string("")}) {
        try {
            source->image(address, {});
            ADD_FAILURE() << address;
        } catch (const StoreError& e) {
            EXPECT_EQ(e.page(), "image address") << address;
        }
    }
    EXPECT_EQ(requests.load(), 0);
}

TEST(PreviewImageCache, LivesInItsOwnFolderOfTheDataFolder) {
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "wrenlow.sqlite") << "database";
    fs::create_directories(dir.path() / "2024-04-30");  // a day-named folder of the user's, beside the cache
    // The cache clears inside its own subfolder, so the old day folder one level up is outside its
    // reach.
    const auto cache = PreviewImageCache::inDataFolder(dir.path(), "2024-05-01");
    EXPECT_EQ(cache->root(), dir.path() / "preview-day");
    EXPECT_TRUE(fs::is_directory(dir.path() / "preview-day" / "2024-05-01"));
    EXPECT_TRUE(fs::exists(dir.path() / "wrenlow.sqlite"));
    EXPECT_TRUE(fs::exists(dir.path() / "2024-04-30"));
}
