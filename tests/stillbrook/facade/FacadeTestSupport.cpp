/*
 * Answers store requests from recorded fixtures and builds the facade under test on a database in
 * a temporary folder. A request reaches FakeStores::answer through the loopback server's catch-all
 * GET handler or through the mock transport; it is recorded, then answered by the longest matching
 * override or else by the fixtures. FacadeTest::open chooses the transport, points the store hosts
 * at it, fills in default services and ends in reopen, which builds the facade and may be called
 * again on the same file. The clock is pinned from the fixture's constructor to its destructor.
 * Requests can arrive on server threads while the test thread changes answers, so lock_ guards the
 * recorded targets, overrides and hints.
 */
#include "FacadeTestSupport.h"
#include "Readings.h"
#include "SecondApp.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "stillbrook/ai/AILocator.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/store/StoreClient.h"

namespace facadetest {

namespace {

HTTPResponse ok(std::string body, std::string type) {
    HTTPResponse response;
    response.status = 200;
    response.headers["content-type"] = std::move(type);
    response.body = std::move(body);
    return response;
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Only these two characters cannot stand raw in element text; quotes and > pass through
        // unchanged.
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// The lookup fixture narrowed to the asked ids, as the real service answers.
std::string lookupOf(const std::string& ids) {
    auto all = nlohmann::json::parse(fixture("lookup.json"));
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& result : all["results"]) {
        // An id may be recorded as a string or as a number; get throws on the wrong type, so the
        // type is tested first.
        std::string id = result["trackId"].is_string() ? result["trackId"].get<std::string>()
                                                       : std::to_string(result["trackId"].get<long long>());
        // The added commas make this a whole-id match: for ids "12,345" the text searched is
        // ",12,345,", which holds ",345," but not ",34,".
        if (("," + ids + ",").find("," + id + ",") != std::string::npos) kept.push_back(result);
    }
    // The count is taken from the narrowed list, so the two always agree; when no id matches, the
    // answer is a count of 0 with an empty array.
    return nlohmann::json{{"resultCount", kept.size()}, {"results", kept}}.dump();
}

}  // namespace

std::shared_ptr<AIRunner> fakeClaudeRunner(const std::filesystem::path& home, const std::string& tool) {
    std::filesystem::create_directories(home / ".local/bin");
    // Throws if the link already exists, so a home folder can be set up only once.
    std::filesystem::create_symlink(tool, home / ".local/bin/claude");
    auto locator = std::make_shared<AILocator>(home.string(), std::nullopt);
    locator->setAskShell(false);
    // Any prompt that goes over HTTP instead of to the tool gets a 500 and never reaches the
    // network.
    return std::make_shared<AIRunner>(std::make_shared<MockTransport>([](const HTTPRequest&) {
                                          return HTTPResponse{500, {}, ""};
                                      }),
                                      2, nullptr, locator);
}

void fakeClaudeAnswers(const std::filesystem::path& stateDir, const nlohmann::json& value) {
    // The value is JSON text inside JSON text: it is dumped into the string "result", and this
    // whole line is dumped again into the string "stdout" of the file. A reader has to parse three
    // times to get the value back.
    nlohmann::json line{{"type", "result"}, {"result", value.dump()}, {"is_error", false}};
    // Opening the file truncates it, so a later call replaces the earlier answer. The stream is a
    // temporary and closes at the end of the statement, so the file is complete on return. The
    // folder must exist already.
    std::ofstream(stateDir / "claude.run.json") << nlohmann::json{{"stdout", line.dump()}}.dump();
}

std::string fixture(const std::string& name) {
    return testsupport::storeFixture(name);
}

std::string hintsAnswer(const std::vector<std::string>& terms) {
    std::string out =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>hints</key><array>)";
    for (const auto& term : terms)
        out += "<dict><key>term</key><string>" + xmlEscaped(term) + "</string></dict>";
    return out + "</array></dict></plist>";
}

std::string queryValue(const std::string& target, const std::string& name) {
    auto query = target.find('?');
    if (query == std::string::npos) return "";
    std::string rest = target.substr(query + 1);
    std::size_t at = 0;
    // The bound includes the size because at may stand just past the end, after an empty query or
    // a trailing &; substr then gives an empty pair instead of throwing.
    while (at <= rest.size()) {
        auto end = rest.find('&', at);
        std::string pair = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        auto eq = pair.find('=');
        // The first pair with the name wins. For "/search?term=a+b&country=us" and "country", the
        // pair "term=a+b" is passed over, at becomes 9 and "us" is returned. The true also turns +
        // into a space, so asking for "term" gives "a b".
        if (pair.substr(0, eq) == name) return httplib::detail::decode_url(pair.substr(eq + 1), true);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

std::string targetOf(const std::string& url) {
    auto scheme = url.find("://");
    auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

HTTPResponse FakeStores::answer(const std::string& target) {
    Answer chosen;
    {
        // The lock covers only the recording and the choice. The chosen answer runs without it,
        // because it may take lock_ itself: fromFixtures does for hints, and an override may call
        // clearOverrides or answer again. Holding this non-recursive mutex would deadlock there.
        // The answer is copied out, so it survives the map being cleared while it runs.
        std::lock_guard guard(lock_);
        seen_.push_back(target);
        std::size_t best = 0;
        for (const auto& [prefix, answer] : overrides_) {
            // With >= an empty prefix, of length 0, can match as well. Ties need no rule, as two
            // matching prefixes of equal length are the same key.
            if (target.starts_with(prefix) && prefix.size() >= best) {
                best = prefix.size();
                chosen = answer;
            }
        }
    }
    if (chosen) return chosen(target);
    return fromFixtures(target);
}

HTTPResponse FakeStores::fromFixtures(const std::string& target) {
    std::string path = target.substr(0, target.find('?'));
    // The web search path begins with a market, as in "/us/iphone/search", so it is found anywhere
    // in the path; the API's "/search" must match exactly.
    if (path.find("/iphone/search") != std::string::npos)
        return ok(fixture("appstore-search.html"), "text/html");
    if (path == "/search") return ok(fixture("search-api.json"), "application/json");
    if (path == "/lookup") return ok(lookupOf(queryValue(target, "id")), "application/json");
    if (path.find("/MZSearchHints.woa/") != std::string::npos) {
        std::string term = queryValue(target, "term");
        std::vector<std::string> hints{term, term + " pro"};
        {
            // Taking the lock here relies on answer having released it before calling.
            std::lock_guard guard(lock_);
            if (auto it = hints_.find(term); it != hints_.end()) hints = it->second;
        }
        return ok(hintsAnswer(hints), "application/x-apple-plist");
    }
    if (path.find("/app/id") != std::string::npos) return ok(fixture("appstore-app.html"), "text/html");
    if (path == "/store/search") return ok(fixture("play-search.html"), "text/html");
    if (path == "/store/apps/details") return ok(fixture("play-details.html"), "text/html");
    HTTPResponse missing;
    missing.status = 404;
    return missing;
}

int FakeStores::count(const std::string& prefix) {
    std::lock_guard guard(lock_);
    return int(std::count_if(seen_.begin(), seen_.end(),
                             [&](const std::string& t) { return t.starts_with(prefix); }));
}

int FakeStores::carrying(const std::string& text) {
    std::string encoded;
    for (const char c : text) {
        char hex[4];
        // Without the cast to unsigned char, a byte such as 0xC3 would be negative where char is
        // signed and print as FFFFFFC3. The buffer holds exactly the percent sign, two digits and
        // the terminator.
        std::snprintf(hex, sizeof hex, "%%%02X", unsigned(static_cast<unsigned char>(c)));
        encoded += hex;
    }
    std::lock_guard guard(lock_);
    return int(std::count_if(seen_.begin(), seen_.end(), [&](const std::string& t) {
        return t.find(text) != std::string::npos || t.find(encoded) != std::string::npos;
    }));
}

void FakeStores::override_(const std::string& prefix, Answer answer) {
    std::lock_guard guard(lock_);
    overrides_[prefix] = std::move(answer);
}

void FakeStores::clearOverrides() {
    std::lock_guard guard(lock_);
    overrides_.clear();
}

void FakeStores::setHints(const std::string& term, std::vector<std::string> hints) {
    std::lock_guard guard(lock_);
    hints_[term] = std::move(hints);
}

Moment testNow() {
    using namespace std::chrono;
    return Moment(sys_days{year{2026} / December / 15} + hours{12});
}

FacadeTest::FacadeTest() : previousNow(Clock::fixedNow) {
    Clock::fixedNow = testNow();
    // The handler uses stores through this. The server is declared after stores, so it is
    // destroyed before them.
    server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        HTTPResponse answer = stores.answer(request.target);
        response.status = answer.status;
        auto type = answer.headers.find("content-type");
        response.set_content(answer.body, type == answer.headers.end() ? "text/plain" : type->second);
    });
}

FacadeTest::~FacadeTest() {
    // The facade must be gone before the real clock returns; left to member destruction, it would
    // outlive the next line.
    facade.reset();
    Clock::fixedNow = previousNow;
}

void FacadeTest::open(bool loopback) {
    std::shared_ptr<HTTPTransport> transport;
    Hosts table = Hosts::current();  // keeps a stand-in's App Store Connect host
    if (loopback) {
        server.start();
        table.appStoreWeb = table.searchAPI = table.searchHints = table.googlePlay = server.base();
        transport = std::make_shared<CurlTransport>(45);
    } else {
        table.appStoreWeb = "https://apps.example";
        table.searchAPI = "https://api.example";
        table.searchHints = "https://search.hints.example";
        table.googlePlay = "https://play.example";
        // Kept in a member so that a test can reach the transport; it stays null in loopback mode.
        mock = std::make_shared<MockTransport>(
            [this](const HTTPRequest& request) { return stores.answer(targetOf(request.url)); });
        transport = mock;
    }
    hosts.emplace(table);
    auto cache = std::make_shared<DayCache>(dir.path() / "data" / "cache");
    client = std::make_shared<StoreClient>(transport, cache, 4, time, nullptr);
    // Services a test set before open are kept. The defaults for the AI runner and for
    // ascTransport answer every request with a 500.
    if (!ai)
        ai = std::make_shared<AIRunner>(std::make_shared<MockTransport>([](const HTTPRequest&) {
                                            return HTTPResponse{500, {}, ""};
                                        }),
                                        1, nullptr, nullptr);
    if (!ascTransport)
        ascTransport = std::make_shared<MockTransport>([](const HTTPRequest&) {
            return HTTPResponse{500, {}, ""};
        });
    reopen();
}

void FacadeTest::reopen() {
    // The old facade is closed first, since the assignment alone would build the new one while the
    // old still had the file open. References obtained earlier from w(), db() or repo() are
    // invalid afterwards.
    facade.reset();
    facade =
        std::make_unique<Wrenlow>(dbPath(), Wrenlow::Services{.store = client,
                                                              .ai = ai,
                                                              .secrets = secrets,
                                                              .ascTransport = ascTransport,
                                                              .appleAdsWebTransport = appleAdsWebTransport,
                                                              .appleAdsWebGovernor = appleAdsWebGovernor,
                                                              .alertSink = alertSink});
}

std::int64_t FacadeTest::addTrackedApp(const std::vector<std::string>& markets, AppKind kind,
                                       const std::string& storeId) {
    return testsupport::appOfStoreId(db(), repo().apps, "Lumen Photo Editor", storeId, kind, markets,
                                     "A photo editor");
}

Job FacadeTest::waitJob(std::int64_t id) {
    for (int i = 0; i < 2000; ++i) {
        auto job = repo().jobs.job(id);
        // Both conditions are needed: the row can already show an end while the background work
        // still holds the job.
        if (job && !job->isActive() && !w().background().runsJob(id)) return *job;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // This records a failure without leaving the function, so the caller still gets the row as it
    // stands.
    ADD_FAILURE() << "job " << id << " did not end";
    return *repo().jobs.job(id);
}

int FacadeTest::count(const std::string& sql, const SQLArguments& args) {
    // A result that is no integer gives -1, which cannot be mistaken for a count of zero.
    return int(db().scalar(sql, args).int_().value_or(-1));
}

}  // namespace facadetest
