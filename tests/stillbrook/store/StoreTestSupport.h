#pragma once
// Helpers shared by the store tests: fixtures, store-error expectations and
// property-list answers.
#include <functional>
#include <string>
#include <vector>

#include <plist/plist.h>

#include <gtest/gtest.h>

#include "Readings.h"
#include "TempDir.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/TimeSource.h"

namespace storetest {

inline std::string fixture(const std::string& name) {
    return testsupport::storeFixture(name);
}

// Runs `body` and expects it to throw a StoreError equal to `expected`.
inline void expectStoreError(const std::function<void()>& body, const stillbrook::StoreError& expected) {
    try {
        body();
        ADD_FAILURE() << "no error; expected: " << expected.what();
    } catch (const stillbrook::StoreError& e) {
        EXPECT_TRUE(e == expected) << "got: " << e.what() << "\nexpected: " << expected.what();
    }
}

// A search-hints answer in the binary property-list form.
inline std::string binaryHints(const std::vector<std::string>& terms) {
    plist_t root = plist_new_dict();
    plist_t list = plist_new_array();
    for (const auto& term : terms) {
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "term", plist_new_string(term.c_str()));
        plist_array_append_item(list, entry);
    }
    plist_dict_set_item(root, "hints", list);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string out(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

// The XML form of the same answer.
inline std::string xmlHints(const std::vector<std::string>& terms) {
    std::string out =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>hints</key><array>)";
    for (const auto& term : terms) out += "<dict><key>term</key><string>" + term + "</string></dict>";
    return out + "</array></dict></plist>";
}

inline stillbrook::Moment moment(int day, int hour = 12) {
    using namespace std::chrono;
    return sys_days{year{2026} / December / day} + hours{hour};
}

// Freezes the shared clock (the day of every cache and memo key) for a test.
class FrozenClock {
public:
    explicit FrozenClock(stillbrook::Moment at) : previous_(stillbrook::Clock::fixedNow) {
        stillbrook::Clock::fixedNow = at;
    }
    ~FrozenClock() { stillbrook::Clock::fixedNow = previous_; }
    void set(stillbrook::Moment at) { stillbrook::Clock::fixedNow = at; }

private:
    std::optional<stillbrook::Moment> previous_;
};

inline stillbrook::HTTPResponse answer(int status, std::string body = {}) {
    stillbrook::HTTPResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// The path and query of a URL ("https://h.example/a?b" -> "/a?b").
inline std::string pathOf(const std::string& url) {
    auto scheme = url.find("://");
    auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

// A store client over a mock transport, a day cache in a fresh folder and a
// fake clock, on 15 December 2026.
struct MockStore {
    explicit MockStore(stillbrook::MockTransport::Handler handler, int retries = 4, bool withCache = true)
        : clock(moment(15)),
          time(std::make_shared<stillbrook::FakeTime>(moment(15))),
          transport(std::make_shared<stillbrook::MockTransport>(std::move(handler))),
          cache(withCache ? std::make_shared<stillbrook::DayCache>(dir.path() / "cache") : nullptr),
          client(transport, cache, retries, time, nullptr) {}

    // Requests sent whose path starts with `prefix`.
    size_t sent(const std::string& prefix = "/") const {
        size_t n = 0;
        for (const auto& r : transport->log())
            if (pathOf(r.url).starts_with(prefix)) ++n;
        return n;
    }

    testsupport::TempDir dir;
    FrozenClock clock;
    std::shared_ptr<stillbrook::FakeTime> time;
    std::shared_ptr<stillbrook::MockTransport> transport;
    std::shared_ptr<stillbrook::DayCache> cache;
    stillbrook::StoreClient client;
};

}  // namespace storetest
