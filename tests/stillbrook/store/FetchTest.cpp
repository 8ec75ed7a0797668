// The store client's paced fetch: cache and memo, retries and back-offs by
// the governor's tables, counting into the run meter, and the sentences the
// user reads for each failure.
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/RunMeter.h"

using namespace stillbrook;
using namespace storetest;

namespace {

// The API tests pass no key of their own, so this address is also the name under which the disk
// cache files the answer; the lookups below use it together with a day.
const std::string kApiURL = "https://itunes.apple.com/search?term=x&country=us&entity=software&limit=200";
// The hint tests keep this one address and vary the key argument instead: two fetches of it with
// the keys "k" and "other" are two separate entries.
const std::string kHintURL = "https://search.itunes.apple.com/WebObjects/MZSearchHints.woa/wa/hints?term=x";

// Sleeps of the fake clock that are back-offs (the governor tables' 20 s and
// up), leaving out the short spacing waits between sends.
std::vector<double> backoffs(FakeTime& time) {
    std::vector<double> out;
    // No spacing wait can reach the 20 s threshold, since the API governor's interval is capped at
    // 15 s, and the 3 s pause of the quiet resend stays below it too.
    for (double s : time.sleeps())
        if (s >= 20) out.push_back(s);
    return out;
}

// The message is the same for every failure made here, so a test that must tell two failures apart
// builds its own TransportError.
TransportError transportError(TransportError::Code code, const std::string& url = kApiURL) {
    return TransportError(code, url, "transfer failed");
}

}  // namespace

// In these calls the fifth argument is force and the last one is store; the sixth is the time-out
// in seconds.
TEST(Fetch, OkAnswerIsReturnedAndStoredOnlyWhenAsked) {
    MockStore store([](const HTTPRequest&) { return answer(200, "body"); });
    auto& client = store.client;
    EXPECT_EQ(client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, false, 30, false, false), "body");
    EXPECT_FALSE(store.cache->get(kApiURL, "2026-12-15"));  // store false: nothing written
    EXPECT_EQ(client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, false, 30, false, true), "body");
    EXPECT_EQ(store.cache->get(kApiURL, "2026-12-15"), "body");
    // Two sends, because the first answer was never written and so could not serve the second
    // call.
    EXPECT_EQ(store.sent(), 2u);
    // Cached now: without force no request, with force one more.
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, false, 30, false, true);
    EXPECT_EQ(store.sent(), 2u);
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, true, 30, false, false);
    EXPECT_EQ(store.sent(), 3u);
    EXPECT_EQ(store.transport->log()[0].timeout, 30.0);
    EXPECT_EQ(store.transport->log()[0].method, "GET");
}

// A default header is filled in only where the caller's map has none of that name; other headers
// pass through beside it.
TEST(Fetch, UserAgentDefaultsToSafariButCallersKeepTheirs) {
    MockStore store([](const HTTPRequest&) { return answer(200); });
    auto& client = store.client;
    client.fetch(kApiURL, {{"Accept", "x"}}, client.apiGov(), std::nullopt, true, std::nullopt, false, false);
    client.fetch(kApiURL, {{"User-Agent", "Mine/1"}}, client.apiGov(), std::nullopt, true, std::nullopt,
                 false, false);
    auto log = store.transport->log();
    EXPECT_EQ(log[0].headers.at("User-Agent"), StoreClient::userAgent);
    EXPECT_EQ(log[0].headers.at("Accept"), "x");
    // A time-out of nullopt reaches the transport as nullopt; no default is put in its place.
    EXPECT_FALSE(log[0].timeout);
    EXPECT_EQ(log[1].headers.at("User-Agent"), "Mine/1");
}

TEST(Fetch, OtherStatusFailsAtOnceWithoutTellingTheGovernor) {
    MockStore store([](const HTTPRequest&) { return answer(404, "missing"); });
    auto& client = store.client;
    expectStoreError(
        [&] { client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, false, 30, false, true); },
        StoreError::http("itunes.apple.com", 404));
    // Four retries are allowed here, so the single send shows that a 404 is not retried.
    EXPECT_EQ(store.sent(), 1u);
    EXPECT_EQ(client.apiGov().state().throttles, 0);
    // The first send of a fresh client needs no spacing wait, so any sleep in the list would have
    // been a retry or a back-off.
    EXPECT_TRUE(store.time->sleeps().empty());
    // The call asked for storing, yet a failed answer's body must not reach the cache, or it would
    // be served as good for the rest of the day.
    EXPECT_FALSE(store.cache->get(kApiURL, "2026-12-15"));
}

TEST(Fetch, ThrottledWithoutRetriesFailsWithoutBackoff) {
    MockStore store([](const HTTPRequest&) { return answer(429); }, /*retries*/ 0);
    auto meter = std::make_shared<RunMeter>();
    // The scope makes this meter the current one; fetch finds it that way and not through a
    // parameter, so the scope has to stay alive around the call.
    RunMeter::Scope scope(meter);
    expectStoreError(
        [&] { store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true); },
        StoreError::throttled("itunes.apple.com", 429));
    EXPECT_EQ(store.sent(), 1u);
    EXPECT_EQ(meter->throttles(), 1);
    // The governor hears of the 429 even though no retry follows, so the next call through it is
    // already paced more slowly.
    EXPECT_EQ(store.client.apiGov().state().throttles, 1);
    EXPECT_EQ(store.client.apiGov().interval(), 7.0);  // doubled from 3.5
    EXPECT_TRUE(backoffs(*store.time).empty());
}

TEST(Fetch, ServerErrorsBackOffByTheGovernorsTable) {
    MockStore store([](const HTTPRequest&) { return answer(503); });
    auto meter = std::make_shared<RunMeter>();
    RunMeter::Scope scope(meter);
    expectStoreError(
        [&] { store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true); },
        StoreError::server("itunes.apple.com", 503));
    EXPECT_EQ(store.sent(), 5u);  // retries 4: five sends
    // Five sends have four gaps, hence four back-offs: the fifth failure is thrown at once and not
    // waited out.
    EXPECT_EQ(backoffs(*store.time), (std::vector<double>{20, 40, 80, 160}));
    // Each 503 counts, the last one included, so the meter shows one more throttle than there were
    // back-offs.
    EXPECT_EQ(meter->throttles(), 5);
    EXPECT_EQ(meter->searchCalls(), 1);                 // one call counted per fetch
    // Five doublings from 3.5 would go 7, 14, 28 and on; the cap holds the interval at 15 from the
    // third one.
    EXPECT_EQ(store.client.apiGov().interval(), 15.0);  // capped at the maximum
}

TEST(Fetch, TimeOutsBackOffThenFail) {
    MockStore store([](const HTTPRequest& r) -> HTTPResponse {
        throw transportError(TransportError::Code::timedOut, r.url);
    });
    expectStoreError(
        [&] { store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true); },
        StoreError::timedOut("itunes.apple.com"));
    // A time-out is retried like a server status: the same number of sends and the same back-off
    // table.
    EXPECT_EQ(store.sent(), 5u);
    EXPECT_EQ(backoffs(*store.time), (std::vector<double>{20, 40, 80, 160}));
    // While it waited, the status line showed the reason; afterwards it tells
    // of the slow-down (the last throttle has status 0: "answered slowly").
    EXPECT_EQ(store.client.throttleLine(),
              "Apple is slowing us down (apple's search api answered slowly). Going 15.0 s per call.");
}

TEST(Fetch, ThrottleThenSuccessRecovers) {
    int calls = 0;
    // The counter makes only the first send fail, so the resend inside the same fetch gets the
    // good answer.
    MockStore store([&](const HTTPRequest&) { return ++calls == 1 ? answer(429) : answer(200, "late"); });
    EXPECT_EQ(store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true),
              "late");
    EXPECT_EQ(backoffs(*store.time), (std::vector<double>{20}));
    // What is stored is the answer that ended the retries, under the same key as if it had come at
    // the first try.
    EXPECT_EQ(store.cache->get(kApiURL, "2026-12-15"), "late");
}

// A transport failure that is neither a time-out nor a connectivity problem is resent once after a
// 3 s pause; a second one goes to the caller as the TransportError it is, not as a StoreError.
TEST(Fetch, UnclassifiedFailureGetsOneQuietResend) {
    int calls = 0;
    MockStore store([&](const HTTPRequest& r) -> HTTPResponse {
        if (++calls == 1) throw transportError(TransportError::Code::badServerResponse, r.url);
        return answer(200, "second");
    });
    EXPECT_EQ(store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true),
              "second");
    auto sleeps = store.time->sleeps();
    // The pause is searched for in the whole list because spacing waits may stand beside it.
    EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 3.0), sleeps.end());

    // The counter runs on from the first store, which left it at 2, so the two sends here are
    // attempts 3 and 4. Finding "attempt 4" in the message proves that the caller gets the later
    // failure, not the first.
    MockStore twice([&](const HTTPRequest& r) -> HTTPResponse {
        throw TransportError(TransportError::Code::badServerResponse, r.url,
                             "attempt " + std::to_string(++calls));
    });
    try {
        twice.client.fetch(kApiURL, {}, twice.client.apiGov(), std::nullopt, false, 30, false, true);
        FAIL() << "no error";
    } catch (const TransportError& e) {
        EXPECT_EQ(twice.sent(), 2u);
        EXPECT_NE(std::string(e.what()).find("attempt 4"), std::string::npos)
            << e.what();  // the second failure
    }
}

// The quiet resend is only for a fetch that has not been retried yet. Here the 429 takes a
// back-off first, so the unclassified failure on the second send ends the fetch although retries
// are left.
TEST(Fetch, ThrottleUsesUpTheQuietResend) {
    int calls = 0;
    MockStore store([&](const HTTPRequest& r) -> HTTPResponse {
        if (++calls == 1) return answer(429);
        throw transportError(TransportError::Code::other, r.url);
    });
    EXPECT_THROW(store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true),
                 TransportError);
    EXPECT_EQ(store.sent(), 2u);
}

// Connectivity failures are neither retried nor reported to the governor: one send, no throttle,
// although four retries are allowed. Four of the codes read as being offline, the two lookup codes
// name the host.
TEST(Fetch, ConnectivityFailsAtOnce) {
    for (auto [code, expected] : std::vector<std::pair<TransportError::Code, StoreError>>{
             {TransportError::Code::notConnectedToInternet, StoreError::offline()},
             {TransportError::Code::networkConnectionLost, StoreError::offline()},
             {TransportError::Code::dataNotAllowed, StoreError::offline()},
             {TransportError::Code::internationalRoamingOff, StoreError::offline()},
             {TransportError::Code::cannotFindHost, StoreError::cannotResolve("itunes.apple.com")},
             {TransportError::Code::dnsLookupFailed, StoreError::cannotResolve("itunes.apple.com")}}) {
        // The init-capture gives the handler its own copy of the code, so it does not refer back
        // to the loop's variable.
        MockStore store(
            [code = code](const HTTPRequest& r) -> HTTPResponse { throw transportError(code, r.url); });
        expectStoreError(
            [&] {
                store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true);
            },
            expected);
        EXPECT_EQ(store.sent(), 1u);
        EXPECT_EQ(store.client.apiGov().state().throttles, 0);
    }
}

TEST(Fetch, EveryFailureReadsAsItsSentence) {
    struct Case {
        // Handlers that only throw must spell out their HTTPResponse return type: a lambda without
        // a return statement deduces void, which this function type does not accept.
        std::function<HTTPResponse(const HTTPRequest&)> handler;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {[](const HTTPRequest&) { return answer(429); },
         "Apple's Search API is limiting us (HTTP 429). Wait a few minutes or use the gentle check speed."},
        {[](const HTTPRequest&) { return answer(502); },
         "Apple's Search API had a server error (HTTP 502). Try again later."},
        {[](const HTTPRequest&) { return answer(301); }, "Apple's Search API answered HTTP 301."},
        {[](const HTTPRequest& r) -> HTTPResponse {
             throw transportError(TransportError::Code::timedOut, r.url);
         },
         "Apple's Search API did not answer in time. Apple slows answers down after many searches; try a "
         "gentler "
         "check speed."},
        {[](const HTTPRequest& r) -> HTTPResponse {
             throw transportError(TransportError::Code::notConnectedToInternet, r.url);
         },
         "No internet connection. Nothing was changed; check again when you are back online."},
        {[](const HTTPRequest& r) -> HTTPResponse {
             throw transportError(TransportError::Code::cannotFindHost, r.url);
         },
         "Can't find itunes.apple.com (DNS lookup failed). Check the network; nothing was changed."},
    };
    for (const auto& c : cases) {
        // With no retries each case ends after one send, so the sentence belongs to exactly the
        // failure its handler produced.
        MockStore store(c.handler, /*retries*/ 0);
        try {
            store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // whole test.
            ADD_FAILURE() << "no error for " << c.sentence;
        } catch (const std::exception& e) {
            // The error is caught as a plain std::exception, so describe has to find the concrete
            // kind by itself, as it must for callers that catch everything.
            EXPECT_EQ(PlainError::describe(e), c.sentence);
        }
    }
}

TEST(Fetch, StopRequestEndsBackoffAtOnce) {
    // A real clock: the 20 s back-off must end as soon as the stop comes.
    std::stop_source stop;
    auto transport = std::make_shared<MockTransport>([&](const HTTPRequest&) {
        // The stop comes during the send, before there is a back-off to interrupt. The 503 is
        // still handed back, and the wait that follows finds the stop already requested.
        stop.request_stop();
        return answer(503);
    });
    FrozenClock clock(moment(15));
    // This client is built by hand because MockStore runs on a fake clock, on which a 20 s sleep
    // would prove nothing about ending early.
    StoreClient client(transport, nullptr, 4, std::make_shared<RealTime>(), nullptr);
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(
        client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, false, 30, false, true, stop.get_token()),
        CancellationError);
    // The bound must stay below the first back-off of 20 s: an uninterrupted wait could then never
    // pass, while a slow machine still has plenty of room.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(transport->log().size(), 1u);
    // The wait ended by an exception, and its mark must be cleared on that path too, or the status
    // line would go on showing a wait that is over.
    EXPECT_FALSE(client.apiGov().state().waitingUntil);
}

TEST(HintFetch, MemoAndDiskHitsCountAsCacheHitsNotCalls) {
    MockStore store([](const HTTPRequest&) { return answer(200, "hint-bytes"); });
    // The argument is the run's budget of hint calls, so a single request uses it up.
    auto meter = std::make_shared<RunMeter>(1);
    RunMeter::Scope scope(meter);
    auto& client = store.client;
    // This first fetch does three things the rest relies on: it spends the budget, fills the memo
    // and writes the disk cache.
    EXPECT_EQ(client.fetch(kHintURL, {}, client.hintGov(), "k", false, 20, true, true), "hint-bytes");
    EXPECT_EQ(meter->hintCalls(), 1);
    EXPECT_EQ(client.hintMemoSize(), 1u);
    // The budget of 1 is spent, but memo hits never ask for it.
    EXPECT_EQ(client.fetch(kHintURL, {}, client.hintGov(), "k", false, 20, true, true), "hint-bytes");
    EXPECT_EQ(meter->hintCacheHits(), 1);
    EXPECT_EQ(store.sent(), 1u);

    // Another client over the same disk cache: a disk hit, copied into its memo.
    StoreClient second(store.transport, store.cache, 4, store.time, nullptr);
    EXPECT_EQ(second.fetch(kHintURL, {}, second.hintGov(), "k", false, 20, true, true), "hint-bytes");
    // The meter belongs to the run and not to a client, so hits of both clients add up in it.
    EXPECT_EQ(meter->hintCacheHits(), 2);
    EXPECT_EQ(second.hintMemoSize(), 1u);

    // A miss of both with the budget spent: no request at all.
    expectStoreError([&] { client.fetch(kHintURL, {}, client.hintGov(), "other", false, 20, true, true); },
                     StoreError::budgetSpent(1));
    EXPECT_EQ(store.sent(), 1u);
    // The refused call is not counted, so the count stays at the budget and never runs past it.
    EXPECT_EQ(meter->hintCalls(), 1);
}

TEST(HintFetch, NoMeterNoBudgetNoCounting) {
    MockStore store([](const HTTPRequest&) { return answer(200, "h"); });
    // Each round uses a new key (k0, k1, k2), so neither the memo nor the disk can answer and all
    // three must be sent.
    for (int i = 0; i < 3; ++i)
        store.client.fetch(kHintURL, {}, store.client.hintGov(), "k" + std::to_string(i), false, 20, true,
                           true);
    EXPECT_EQ(store.sent(), 3u);
    // No scope was opened, so there is no current meter, and without one no budget limits the hint
    // calls.
    EXPECT_FALSE(RunMeter::current());
}

// Check runs of a long-lived process add hint answers all day: the memo's
// bytes stay under their limit whatever the answers weigh, answers read from
// the disk cache included, and entries under the limit are still served.
TEST(HintFetch, MemoBytesStayUnderTheirLimit) {
    const std::string heavy(20000, 'h');  // a large suggestions answer
    MockStore store([&](const HTTPRequest&) { return answer(200, heavy); });
    auto& client = store.client;
    // An estimate of one entry's weight, the answer plus a small allowance for what is kept beside
    // it; the checks below leave slack for the difference.
    const size_t perEntry = heavy.size() + 40;
    const size_t fits = StoreClient::hintMemoByteLimit / perEntry;
    size_t most = 0;
    bool emptied = false;
    // Writing three times as many entries as fit takes the memo to its limit more than once, so
    // the emptying is exercised and not only the filling.
    for (size_t i = 0; i < 3 * fits; ++i) {
        size_t before = client.hintMemoSize();
        client.fetch(kHintURL, {}, client.hintGov(), "key " + std::to_string(i), false, 20, true, true);
        // A new key can only add an entry, so a smaller count after the fetch means that the memo
        // was emptied on the way.
        if (client.hintMemoSize() < before) emptied = true;
        most = std::max(most, client.hintMemoBytes());
        // Checked after every write, since a total that went over the limit and was emptied later
        // would not show at the end.
        ASSERT_LT(client.hintMemoBytes(), StoreClient::hintMemoByteLimit) << i;
    }
    EXPECT_TRUE(emptied);
    // The lower bound guards the other side: a memo emptied far too early would also stay under
    // the limit but serve few hits. Two entries of slack cover the write that triggers the
    // emptying and the estimate's error.
    EXPECT_GT(most, StoreClient::hintMemoByteLimit - 2 * perEntry);
    EXPECT_LT(client.hintMemoSize(), StoreClient::hintMemoLimit);

    // A fresh entry is a memo hit; the same key written again is counted once.
    const size_t sent = store.sent(), bytes = client.hintMemoBytes();
    // Despite its name this is a key the loop never used, so the first of the two fetches sends
    // and the second is answered from the memo.
    client.fetch(kHintURL, {}, client.hintGov(), "key 0 again", false, 20, true, true);
    client.fetch(kHintURL, {}, client.hintGov(), "key 0 again", false, 20, true, true);
    EXPECT_EQ(store.sent(), sent + 1);
    EXPECT_GT(client.hintMemoBytes(), bytes);

    // Disk hits copied into the memo of another client are bounded too.
    StoreClient second(store.transport, store.cache, 4, store.time, nullptr);
    // The same keys as in the first loop, now all on disk, so this client's memo is filled by
    // copies alone and the limit has to hold on that path as well.
    for (size_t i = 0; i < 3 * fits; ++i) {
        second.fetch(kHintURL, {}, second.hintGov(), "key " + std::to_string(i), false, 20, true, true);
        ASSERT_LT(second.hintMemoBytes(), StoreClient::hintMemoByteLimit) << i;
    }
    EXPECT_EQ(store.sent(), sent + 1);  // every one read from the disk
}

TEST(HintFetch, MemoIsEmptiedWholeAtItsLimit) {
    // There is no disk cache here; with one, the fetch of "k0" at the end would be answered from
    // disk and could not show that the memo had lost it.
    MockStore store([](const HTTPRequest&) { return answer(200, "h"); }, 4, /*withCache*/ false);
    auto& client = store.client;
    // The condition stops one write short of the limit: with a limit of 10 it would write k0 to
    // k8, nine entries, and leave the tenth to the fetch of "last".
    for (size_t i = 0; i + 1 < StoreClient::hintMemoLimit; ++i)
        client.fetch(kHintURL, {}, client.hintGov(), "k" + std::to_string(i), false, 20, true, true);
    EXPECT_EQ(client.hintMemoSize(), StoreClient::hintMemoLimit - 1);
    client.fetch(kHintURL, {}, client.hintGov(), "last", false, 20, true, true);
    EXPECT_EQ(client.hintMemoSize(), 0u);  // the write that reached the limit emptied it, itself included
    size_t before = store.sent();
    client.fetch(kHintURL, {}, client.hintGov(), "k0", false, 20, true, true);
    // The oldest key has to be sent again, so emptying drops every entry and not only the newest.
    EXPECT_EQ(store.sent(), before + 1);
}

TEST(Fetch, NewDayMissesYesterdaysEntries) {
    MockStore store([](const HTTPRequest&) { return answer(200, "b"); });
    store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true);
    store.client.fetch(kHintURL, {}, store.client.hintGov(), "k", false, 20, true, true);
    // Only the day changes; addresses and key stay the same. Both the disk cache and the memo must
    // therefore tell entries apart by day, or the next two fetches would send nothing.
    store.clock.set(moment(16));
    store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true);
    store.client.fetch(kHintURL, {}, store.client.hintGov(), "k", false, 20, true, true);
    // Two sends on each of the two days.
    EXPECT_EQ(store.sent(), 4u);
}

TEST(Pacing, GovernorsAndSpeedPresets) {
    MockStore store([](const HTTPRequest&) { return answer(200); });
    auto& client = store.client;
    // The order of this list is part of what is checked, since the throttle line is taken from the
    // first governor that has one.
    auto states = client.governorStates();
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[0].name, "search.itunes.apple.com");
    EXPECT_EQ(states[1].name, "itunes.apple.com");
    EXPECT_EQ(states[2].name, "apps.apple.com");
    EXPECT_EQ(states[3].name, "play.google.com");
    EXPECT_EQ(states[0].windowBudget, 1500);
    EXPECT_FALSE(states[1].windowBudget);
    EXPECT_EQ(client.playGov().interval(), 4.0);  // not the normal preset's 4.5 until re-paced
    EXPECT_EQ(client.apiGov().maxInterval(), 15.0);
    EXPECT_EQ(client.webGov().maxInterval(), 10.0);
    EXPECT_EQ(client.hintGov().maxInterval(), 8.0);
    EXPECT_EQ(client.playGov().maxInterval(), 12.0);
    EXPECT_FALSE(client.throttleLine());

    // One call re-paces all four governors; it sets their base intervals, the pace they return to
    // when nothing slows them down.
    client.setSpeed(CheckSpeed::fast);
    EXPECT_EQ(client.apiGov().baseInterval(), 3.0);
    EXPECT_EQ(client.webGov().baseInterval(), 1.0);
    EXPECT_EQ(client.hintGov().baseInterval(), 1.0);
    EXPECT_EQ(client.playGov().baseInterval(), 3.5);
    client.setSpeed(CheckSpeed::gentle);
    EXPECT_EQ(client.apiGov().baseInterval(), 5.0);
    EXPECT_EQ(client.playGov().baseInterval(), 6.0);
}

// The governors follow the speed as it stands, asked before each request
// that goes out: a change (made in any process) paces the next request,
// throttling's slow-down kept in proportion, and a speed that cannot be read
// keeps the pace last applied. Answers from the cache ask nothing.
TEST(Pacing, GovernorsFollowTheSpeedAsItStandsAtEachRequest) {
    // Only paths that begin with /search succeed, so a request to any other address would show up
    // as a throttle.
    MockStore store([](const HTTPRequest& r) {
        return pathOf(r.url).starts_with("/search") ? answer(200, "body") : answer(429);
    });
    auto& client = store.client;
    std::optional<CheckSpeed> setting = CheckSpeed::fast;
    int asked = 0;
    // The callback reads the test's variable by reference, so changing that variable later stands
    // for a user changing the setting between two requests.
    client.followSpeed([&] {
        ++asked;
        return setting;
    });
    EXPECT_EQ(client.webGov().baseInterval(), 1.5);  // nothing asked before a request
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, false, 30, false, true);
    EXPECT_EQ(asked, 1);
    // The speed is asked before the send and applied to all governors, not only to the one this
    // request goes through.
    EXPECT_EQ(client.apiGov().baseInterval(), 3.0);
    EXPECT_EQ(client.webGov().baseInterval(), 1.0);
    EXPECT_EQ(client.hintGov().baseInterval(), 1.0);
    EXPECT_EQ(client.playGov().baseInterval(), 3.5);

    // A day-cache answer sends nothing, so it asks nothing either.
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, false, 30, false, true);
    EXPECT_EQ(asked, 1);

    // The governor is told directly, without a request, so the speed is not asked and the
    // slow-down stands on the fast preset's base.
    client.apiGov().throttled(429);  // 3.0 -> 6.0
    setting = CheckSpeed::gentle;
    // Forced, because the answer is already in the day's cache and would otherwise be served
    // without asking for the speed.
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, true, 30, false, false);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(client.apiGov().baseInterval(), 5.0);
    // The slow-down is carried over as a ratio: 6.0 over the old base 3.0 is 2, and 2 times the
    // new base 5.0 gives 10.0. Going back to the bare base would forget that the store had asked
    // for a slower pace.
    EXPECT_EQ(client.apiGov().interval(), 10.0);
    EXPECT_EQ(client.webGov().baseInterval(), 2.5);

    setting.reset();  // the setting does not read now
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, true, 30, false, false);
    EXPECT_EQ(asked, 3);
    // The callback was asked but gave nothing, so the gentle base stays; it does not fall back to
    // the normal preset's 3.5.
    EXPECT_EQ(client.apiGov().baseInterval(), 5.0);
    setting = CheckSpeed::normal;
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, true, 30, false, false);
    EXPECT_EQ(client.apiGov().baseInterval(), 3.5);
    EXPECT_EQ(client.playGov().baseInterval(), 4.5);
}

TEST(Pacing, ThrottleLineComesFromTheFirstGovernorThatHasOne) {
    MockStore store(
        [](const HTTPRequest& r) { return pathOf(r.url).starts_with("/store") ? answer(429) : answer(200); },
        0);
    EXPECT_THROW(store.client.fetch("https://play.google.com/store/search?q=x", {}, store.client.playGov(),
                                    std::nullopt, false, 60, false, false),
                 StoreError);
    // Only the last governor in the list was throttled, so the search passes the three that have
    // no line. The 8.0 s is its starting interval of 4.0 doubled once.
    EXPECT_EQ(store.client.throttleLine(),
              "Google is slowing us down (google play answered HTTP 429). Going 8.0 s per call.");
}

TEST(QueryEncoding, OneQueryValue) {
    EXPECT_EQ(StoreClient::q("photo editor"), "photo%20editor");
    // Characters that would end or split a query value are escaped, the plus sign among them,
    // because many servers read a bare plus as a space. The slash is left as it is.
    EXPECT_EQ(StoreClient::q("a&b=c?d+e"), "a%26b%3Dc%3Fd%2Be");
    EXPECT_EQ(StoreClient::q("a/b"), "a/b");
    // The accented letter is two bytes in UTF-8 and each byte is escaped by itself; the # must be
    // escaped too, or the rest would become the URL's fragment.
    EXPECT_EQ(StoreClient::q("caf\xC3\xA9#1"), "caf%C3%A9%231");
    // The percent sign is always escaped, so a value that was encoded before would be encoded
    // twice: pass the raw text.
    EXPECT_EQ(StoreClient::q("100%"), "100%25");
}

TEST(Pacing, TwentyGoodAnswersAfterAThrottleSpeedUpAgain) {
    int calls = 0;
    MockStore store([&](const HTTPRequest&) { return ++calls == 1 ? answer(429) : answer(200, "ok"); });
    auto& client = store.client;
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, true, 30, false, false);  // 429, then 200
    EXPECT_EQ(client.apiGov().interval(), 7.0);
    // The 200 that ended the first fetch already counts as good answer one, so 18 more make 19,
    // one short of the speed-up.
    for (int i = 0; i < 18; ++i)
        client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, true, 30, false, false);
    EXPECT_EQ(client.apiGov().interval(), 7.0);  // 19 good answers so far
    client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, true, 30, false, false);
    // The twentieth good answer multiplies the interval by 0.85, from 7.0 to 5.95.
    EXPECT_DOUBLE_EQ(client.apiGov().interval(), 7.0 * 0.85);
    // The spacing between sends follows the current interval.
    auto sleeps = store.time->sleeps();
    // An assertion that ends the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(sleeps.empty());
    // The last wait came before the twentieth send, and the speed-up only after its answer, so it
    // is still 7.0 and not 5.95. The tolerance allows for rounding in the clock arithmetic.
    EXPECT_NEAR(sleeps.back(), 7.0, 1e-6);
}

TEST(HintFetch, SpentBudgetReadsAsItsSentence) {
    MockStore store([](const HTTPRequest&) { return answer(200, "h"); });
    // A budget of 0 is a real budget that refuses the first call; it does not mean unlimited,
    // which is what having no meter gives.
    auto meter = std::make_shared<RunMeter>(0);
    RunMeter::Scope scope(meter);
    try {
        store.client.fetch(kHintURL, {}, store.client.hintGov(), "k", false, 20, true, true);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(PlainError::describe(e),
                  "This run's search-hint budget is used up (0 calls). Autocomplete is skipped for the "
                  "remaining cells.");
    }
    EXPECT_EQ(store.sent(), 0u);
}

namespace {

// A fake clock that lets a test look at the client while a sleep begins (the
// governor shows its wait only while it sleeps).
class WatchedTime final : public TimeSource {
public:
    explicit WatchedTime(Instant start) : fake_(start) {}
    Instant now() override { return fake_.now(); }
    void sleep(double seconds, std::stop_token stop = {}) override {
        // The hook runs before the fake time moves on, while the governor's wait is still in
        // force; after the sleep there would be no wait left to see.
        if (onSleep) onSleep(seconds);
        fake_.sleep(seconds, stop);
    }
    std::function<void(double)> onSleep;

private:
    // Both now and sleep go to this one fake, so each sleep moves the time that the next reading
    // returns.
    FakeTime fake_;
};

}  // namespace

TEST(Fetch, BackoffsShowTheirReasonWhileTheyLast) {
    struct Case {
        std::function<HTTPResponse(const HTTPRequest&)> handler;
        std::string line;  // the status line during every back-off
        StoreError error;
    };
    const std::vector<Case> cases{
        {[](const HTTPRequest&) { return answer(503); },
         "Apple's Search API (HTTP 503): waiting 20 s, then going slower.",
         StoreError::server("itunes.apple.com", 503)},
        {[](const HTTPRequest&) { return answer(403); },
         "Apple's Search API (HTTP 403): waiting 20 s, then going slower.",
         StoreError::throttled("itunes.apple.com", 403)},
        {[](const HTTPRequest& r) -> HTTPResponse {
             throw transportError(TransportError::Code::timedOut, r.url);
         },
         "Apple's Search API (no answer in time): waiting 20 s, then going slower.",
         StoreError::timedOut("itunes.apple.com")},
    };
    for (const auto& c : cases) {
        FrozenClock clock(moment(15));
        auto time = std::make_shared<WatchedTime>(moment(15));
        auto transport = std::make_shared<MockTransport>(c.handler);
        StoreClient client(transport, nullptr, 4, time, nullptr);
        std::vector<std::string> lines;
        time->onSleep = [&](double seconds) {
            // Spacing waits pass through the same hook; the threshold keeps them out, so one line
            // is recorded for each back-off.
            if (seconds >= 20) lines.push_back(client.throttleLine().value_or("<none>"));
        };
        expectStoreError(
            [&] { client.fetch(kApiURL, {}, client.apiGov(), std::nullopt, false, 30, false, false); },
            c.error);
        EXPECT_EQ(transport->log().size(), 5u);
        // Must end the test on a mismatch, since the checks below index the vector up to 3.
        ASSERT_EQ(lines.size(), 4u) << c.line;
        EXPECT_EQ(lines[0], c.line);
        // Later back-offs double: 40, 80, 160 seconds (shown in minutes past 59 s).
        EXPECT_EQ(lines[3], std::string(c.line).replace(c.line.find("20 s"), 4, "3 min"));
        EXPECT_FALSE(client.apiGov().state().waitingUntil);
    }
}

TEST(Fetch, EachStatusFindsItsError) {
    // retries 0: one send each; only throttling and server statuses tell the governor.
    EXPECT_EQ(StoreClient::throttleCodes, (std::set<int>{403, 429}));
    EXPECT_EQ(StoreClient::serverCodes, (std::set<int>{500, 502, 503, 504}));
    struct Case {
        int status;
        StoreError error;
        int throttles;
    };
    // The rows for 501 and 505 sit beside the listed server codes to show that membership in the
    // set decides, not the 5xx range. 204 is an error as well, and a status of 0 that arrives as
    // an answer is a plain HTTP error, not a time-out.
    const std::vector<Case> cases{
        {403, StoreError::throttled("itunes.apple.com", 403), 1},
        {429, StoreError::throttled("itunes.apple.com", 429), 1},
        {500, StoreError::server("itunes.apple.com", 500), 1},
        {502, StoreError::server("itunes.apple.com", 502), 1},
        {503, StoreError::server("itunes.apple.com", 503), 1},
        {504, StoreError::server("itunes.apple.com", 504), 1},
        {501, StoreError::http("itunes.apple.com", 501), 0},
        {505, StoreError::http("itunes.apple.com", 505), 0},
        {404, StoreError::http("itunes.apple.com", 404), 0},
        {401, StoreError::http("itunes.apple.com", 401), 0},
        {204, StoreError::http("itunes.apple.com", 204), 0},
        {304, StoreError::http("itunes.apple.com", 304), 0},
        {0, StoreError::http("itunes.apple.com", 0), 0},
    };
    for (const auto& c : cases) {
        MockStore store([s = c.status](const HTTPRequest&) { return answer(s, "body"); }, /*retries*/ 0);
        expectStoreError(
            [&] {
                store.client.fetch(kApiURL, {}, store.client.apiGov(), std::nullopt, false, 30, false, true);
            },
            c.error);
        EXPECT_EQ(store.sent(), 1u) << c.status;
        // A status outside both sets leaves the governor at 0, so a wrong address or a refused
        // login does not slow later calls.
        EXPECT_EQ(store.client.apiGov().state().throttles, c.throttles) << c.status;
        EXPECT_FALSE(store.cache->get(kApiURL, "2026-12-15")) << c.status;
    }
}

TEST(Fetch, HostOfTheErrorIsTheURLsHost) {
    MockStore store([](const HTTPRequest&) { return answer(418); }, 0);
    expectStoreError(
        [&] {
            store.client.fetch("https://apps.apple.com/us/app/id1", {}, store.client.webGov(), std::nullopt,
                               false, 30, false, false);
        },
        StoreError::http("apps.apple.com", 418));
    // The error carries the bare host, and the sentence puts a readable name in its place:
    // apps.apple.com becomes "The App Store web page".
    EXPECT_EQ(PlainError::describe(StoreError::http("apps.apple.com", 418)),
              "The App Store web page answered HTTP 418.");
}

TEST(Fetch, ClientWithoutAClockPausesOnTheRealOne) {
    // No clock given: the one quiet resend still pauses (on the real clock)
    // instead of failing on a missing one.
    int calls = 0;
    auto transport = std::make_shared<MockTransport>([&](const HTTPRequest& r) -> HTTPResponse {
        if (++calls == 1) throw transportError(TransportError::Code::badServerResponse, r.url);
        return answer(200, "second");
    });
    FrozenClock clock(moment(15));
    // The fourth argument is the time source, left null here on purpose; the third allows one
    // retry.
    StoreClient client(transport, nullptr, 1, nullptr, nullptr);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.fetch("https://apps.apple.com/us/app/id1", {}, client.webGov(), std::nullopt, false, 30,
                           false, false),
              "second");
    // The pause is 3 s, and 100 ms are left for the clock's inaccuracy. The web governor's spacing
    // of 1.5 s could not reach this bound alone, so the pause itself must have taken place.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
    EXPECT_EQ(transport->log().size(), 2u);
}
