// Store answers built to hurt: nesting deep enough to exhaust the stack,
// strings the property-list library aborts on, pages that made a scan take
// the square of their length. Each must give an absent value, an empty list
// or the reader's own error, quickly and without a crash.
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;
using storetest::expectStoreError;
using storetest::fixture;

namespace {

std::string nested(size_t depth, const std::string& open, const std::string& close, const std::string& core) {
    std::string out;
    out.reserve(depth * (open.size() + close.size()) + core.size());
    for (size_t i = 0; i < depth; ++i) out += open;
    out += core;
    for (size_t i = 0; i < depth; ++i) out += close;
    return out;
}

}  // namespace

TEST(HostileAnswers, DeeplyNestedTrackIdLeavesTheResultOut) {
    // About 200 KB of nesting: written back as text it overflowed the stack.
    const std::string deepId = nested(100000, "[", "]", "1");
    const std::string body = R"({"results":[{"trackId":)" + deepId + R"(},{"trackId":7}]})";
    // Too deep to read at all: an empty list, and a changed answer for the checked readers.
    EXPECT_TRUE(Parsers::itunesSearch(body).empty());
    EXPECT_TRUE(Parsers::lookup(body).empty());
    expectStoreError([&] { Parsers::itunesSearchChecked(body); },
                     StoreError::pageChanged("Search API answer"));
    expectStoreError([&] { Parsers::lookupChecked(body); }, StoreError::pageChanged("lookup answer"));

    // Within the depth limit, a mistyped id (anything but text or a number)
    // leaves that one result out and keeps the others.
    for (const std::string& id : {nested(100, "[", "]", "1"), std::string(R"({"a":{"b":1}})"),
                                  std::string("true"), std::string("[]")}) {
        auto apps = Parsers::itunesSearchChecked(R"({"results":[{"trackId":)" + id + R"(},{"trackId":7}]})");
        ASSERT_EQ(apps.size(), 1u) << id;
        EXPECT_EQ(apps[0].id, "7");
        EXPECT_EQ(Parsers::lookup(R"({"results":[{"trackId":)" + id + "}]}").size(), 0u) << id;
    }
    EXPECT_EQ(Parsers::itunesSearch(R"({"results":[{"trackId":1.5}]})").at(0).id, "1.5");
}

TEST(HostileAnswers, DeeplyNestedPagesReadAsChangedPages) {
    const std::string deep = nested(100000, "[", "]", "");
    const std::string page = R"(<script id="serialized-server-data">)" + deep + "</script>";
    EXPECT_FALSE(Parsers::serializedServerData(page));
    EXPECT_FALSE(Parsers::appPage(page));
    expectStoreError([&] { Parsers::webSearchChecked(page); },
                     StoreError::pageChanged("App Store search page"));

    const std::string play = "<script>AF_initDataCallback({key: 'ds:4', data:" + deep +
                             R"(, sideChannel: {}});</script><a href="/store/apps/details?id=com.a.b">)";
    auto apps = Parsers::playSearchApps(play);
    EXPECT_EQ(apps.parsed, "href");
    ASSERT_EQ(apps.apps.size(), 1u);
    EXPECT_EQ(apps.apps[0], Parsers::barePlayApp("com.a.b"));
    const std::string details =
        R"(<script type="application/ld+json">)" + nested(100000, R"({"a":)", "}", "1") + "</script>";
    EXPECT_FALSE(Parsers::playDetails(details, "com.a.b"));
}

TEST(HostileAnswers, HintsPastTheirBoundsAreNotRead) {
    const std::string head =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>hints</key>)";
    const std::string tail = "</dict></plist>";
    struct Case {
        std::string what;
        std::string body;
    };
    const std::vector<Case> cases{
        // 300,000 nested arrays crashed inside the library's free.
        {"300,000 nested arrays", head + nested(300000, "<array>", "</array>", "") + tail},
        // Small enough to pass the size cap, too many containers to read.
        {"20,000 nested arrays", head + nested(20000, "<array>", "</array>", "") + tail},
        {"a body past the size cap", head + "<array><dict><key>term</key><string>" +
                                         std::string(Parsers::maxHintsBytes, 'a') +
                                         "</string></dict></array>" + tail},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Parsers::isHintsDocument(c.body)) << c.what;
        EXPECT_TRUE(Parsers::hints(c.body).empty()) << c.what;
        expectStoreError([&] { Parsers::hintsChecked(c.body); },
                         StoreError::pageChanged("search hints answer"));
    }
    // A binary list whose trailer claims more objects than a hints answer holds.
    std::string binary = storetest::binaryHints({"a"});
    binary[binary.size() - 24] = 1;  // the object count's highest byte
    EXPECT_FALSE(Parsers::isHintsDocument(binary));
}

TEST(HostileAnswers, HintStringHoldingNulIsAbsent) {
    // A binary list whose UTF-16 term is "a" U+0000: the library's own string
    // getter aborted the process on it.
    const std::string body = fixture("hints-nul.bplist");
    ASSERT_TRUE(Parsers::isHintsDocument(body));
    EXPECT_EQ(Parsers::hintsChecked(body), (std::vector<std::string>{"ok"}));
}

TEST(HostileAnswers, PlayLinksWithoutAnEndAreLinearAndKeepOnlyPackageNames) {
    // 184 KB of unclosed details links took 12 s and 1.45 GB before.
    std::string page;
    while (page.size() < 184 * 1024) page += "/store/apps/details?id=";
    auto found = Parsers::playSearch(page);
    EXPECT_TRUE(found.packages.empty());
    EXPECT_EQ(found.parsed, "none");

    // A link whose text runs on past the package is no package.
    auto mixed = Parsers::playSearch(R"(<a href="/store/apps/details?id=com.a.b">)"
                                     "<a href=/store/apps/details?id=com.c.d>more page text"
                                     R"(<a href="/store/apps/details?id=com..e">)"
                                     R"(<a href="/store/apps/details?id=com.f.g&hl=en">)"
                                     "/store/apps/details?id=org.last.one");
    EXPECT_EQ(mixed.packages, (std::vector<std::string>{"com.a.b", "com.f.g", "org.last.one"}));
    EXPECT_TRUE(Parsers::isPackageName("com.example.app_2"));
    for (const char* bad : {"", "com", ".com.a", "com.a.", "com..a", "com.a b", "com.a/b", "com.é.b"})
        EXPECT_FALSE(Parsers::isPackageName(bad)) << bad;
}

// ---- Through the store client ----

TEST(HostileAnswers, BodiesPastTheirKindsLimitAreNeitherKeptNorAskedAgain) {
    using storetest::answer;
    using storetest::MockStore;
    MockStore store([](const HTTPRequest& r) {
        // Every answer one byte past the limit of its request's kind.
        return answer(200, std::string(*r.maxBytes + 1, 'x'));
    });
    auto tooLarge = [](const std::function<void()>& body, const std::string& sentence) {
        try {
            body();
            ADD_FAILURE() << "no error";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.code(), TransportError::Code::dataLengthExceedsMaximum);
            EXPECT_EQ(e.plainSentence(), sentence);
        }
    };
    tooLarge([&] { store.client.apiSearch("x", "us", 200, false); },
             "Apple's Search API sent an answer larger than 4 MB; it was not read.");
    tooLarge([&] { store.client.lookup({"1"}, "us"); },
             "Apple's Search API sent an answer larger than 4 MB; it was not read.");
    tooLarge([&] { store.client.hints("x", "us"); },
             "Apple's search hints sent an answer larger than 256 KB; it was not read.");
    tooLarge([&] { store.client.webSearch("x", "us", false); },
             "The App Store web page sent an answer larger than 8 MB; it was not read.");
    // One request each: the same answer again would be as large.
    EXPECT_EQ(store.sent(), 4u);
    auto log = store.transport->log();
    EXPECT_EQ(log[0].maxBytes, BodyLimit::storeData);
    EXPECT_EQ(log[2].maxBytes, BodyLimit::searchHints);
    EXPECT_EQ(log[3].maxBytes, BodyLimit::storePage);
    EXPECT_EQ(store.client.hintMemoSize(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(store.cache->dir()));

    // A larger file in an entry's place is not read back either.
    const std::string key = "k";
    std::filesystem::create_directories(store.cache->dir());
    {
        std::ofstream out(store.cache->file(key, "2026-12-15"), std::ios::binary);
        out << std::string(BodyLimit::largestStored + 1, 'x');
    }
    EXPECT_FALSE(store.cache->get(key, "2026-12-15"));
}

TEST(HostileAnswers, ABadStoredHintAnswerNeverAbortsLaterLookups) {
    using storetest::answer;
    using storetest::MockStore;
    const std::string body = fixture("hints-nul.bplist");
    MockStore store([&](const HTTPRequest&) { return answer(200, body); });
    EXPECT_EQ(store.client.hints("a", "us"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(store.client.hints("a", "us"), (std::vector<std::string>{"ok"}));  // from the memo
    StoreClient second(store.transport, store.cache, 4, store.time, nullptr);
    EXPECT_EQ(second.hints("a", "us"), (std::vector<std::string>{"ok"}));  // from the day cache
    EXPECT_EQ(store.sent(), 1u);
}
