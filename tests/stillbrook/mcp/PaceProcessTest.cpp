// The stores' pace shared by MCP servers as processes: two servers search the
// App Store at once, at one fake store that notes when each request arrives,
// while the test's own connection holds the database's write lock or not, and
// with the pace's side file beside the database in each state it can be
// found in. No two requests reach the store closer than the pace allows.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "ChildProcess.h"
#include "FacadeTestSupport.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "WriteLockHolder.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/store/SharedPace.h"

extern char** environ;

using nlohmann::json;
namespace fs = std::filesystem;
namespace paceprocess {

using SteadyClock = std::chrono::steady_clock;

// The App Store web pages' pace, which store_search keeps.
constexpr double kPace = 1.5;
// Arrival times jitter: a gap counts as kept from this share of the pace.
constexpr double kKept = 0.9;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The fake store all servers ask, noting when each request arrives.
struct SharedStore {
    SharedStore() {
        server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard guard(lock);
                arrivals.push_back(SteadyClock::now());
                hosts.push_back(request.get_header_value("Host"));
            }
            stillbrook::HTTPResponse answer = stores.answer(request.target);
            response.status = answer.status;
            auto type = answer.headers.find("content-type");
            response.set_content(answer.body, type == answer.headers.end() ? "text/plain" : type->second);
        });
        server.start();
    }
    // The smallest gap between two requests that arrived one after the other
    // (at the host named, "name:port", when one is).
    double smallestGap(const std::string& host = {}) {
        std::lock_guard guard(lock);
        std::vector<SteadyClock::time_point> sorted;
        for (size_t i = 0; i < arrivals.size(); ++i)
            if (host.empty() || hosts[i] == host) sorted.push_back(arrivals[i]);
        std::sort(sorted.begin(), sorted.end());
        double smallest = INFINITY;
        for (size_t i = 1; i < sorted.size(); ++i)
            smallest = std::min(smallest, std::chrono::duration<double>(sorted[i] - sorted[i - 1]).count());
        return smallest;
    }
    // Each request's arrival, in seconds after the first, in order.
    std::string arrivalText() {
        std::lock_guard guard(lock);
        std::vector<SteadyClock::time_point> sorted = arrivals;
        std::sort(sorted.begin(), sorted.end());
        std::string text;
        for (const auto& at : sorted)
            text += std::to_string(std::chrono::duration<double>(at - sorted.front()).count()) + " ";
        return text;
    }
    // Forgets the requests so far (those that warmed the servers up).
    void forget() {
        std::lock_guard guard(lock);
        arrivals.clear();
        hosts.clear();
    }
    std::size_t requests(const std::string& host = {}) {
        std::lock_guard guard(lock);
        return std::size_t(std::count_if(hosts.begin(), hosts.end(),
                                         [&](const std::string& h) { return host.empty() || h == host; }));
    }
    // The store's address by another name, for the App Store web pages alone.
    std::string webBase() const { return "http://localhost:" + std::to_string(server.port()); }
    facadetest::FakeStores stores;
    testsupport::LoopbackServer server;
    std::mutex lock;
    std::vector<SteadyClock::time_point> arrivals;
    std::vector<std::string> hosts;  // each arrival's Host header
};

// An MCP server of the program over the database, its store client made as
// the program makes it, at the shared store; HOME is the test's own.
struct Server {
    Server(const fs::path& db, const std::string& storeBase, const fs::path& home)
        : child({MCP_CHILD, db.string(), "program-store", storeBase}, environment(home)) {}
    // The App Store web pages at `webBase`, another host than the other stores'.
    Server(const fs::path& db, const std::string& storeBase, const std::string& webBase, const fs::path& home)
        : child({MCP_CHILD, db.string(), "program-store", storeBase, webBase}, environment(home)) {}
    static std::map<std::string, std::string> environment(const fs::path& home) {
        std::map<std::string, std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
        }
        env["HOME"] = home.string();
        env.erase("XDG_CACHE_HOME");
        return env;
    }
    // A reply comes within the timeout (a search waits a pace or two, never
    // this long).
    json ask(const std::string& tool, const json& args) {
        json reply = call(tool, args);
        EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
        return reply["result"]["structuredContent"];
    }
    // The whole reply, an error among them.
    json call(const std::string& tool, const json& args) {
        const int id = ++lastId;
        child.send(json{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", args}}}}
                       .dump());
        const std::string line = child.readLine(std::chrono::seconds(20)).value_or("{}");
        json reply = json::parse(line, nullptr, false);
        EXPECT_EQ(reply["id"], id) << line;
        return reply;
    }
    // A search of its own phrase; the seconds it took.
    double search(const std::string& term) {
        const auto start = SteadyClock::now();
        json found = ask("store_search", {{"term", term}});
        EXPECT_TRUE(found.contains("results")) << found.dump();
        return std::chrono::duration<double>(SteadyClock::now() - start).count();
    }
    int end() {
        child.closeInput();
        return child.wait();
    }
    ChildProcess child;
    int lastId = 0;
};

// The test's own connection holding the write lock, as another process's
// long write holds it.
struct HeldLock {
    explicit HeldLock(const fs::path& db) : conn(db.string()) { conn.exec("BEGIN IMMEDIATE"); }
    ~HeldLock() { release(); }
    void release() {
        if (held) conn.exec("COMMIT");
        held = false;
    }
    stillbrook::Database conn;
    bool held = true;
};

// How many lines of the servers' log say why the side file is not used.
int notUsedLines(const fs::path& dir) {
    const fs::path log = dir / "logs" / "tessarine.log";
    if (!fs::exists(log)) return 0;
    const std::string text = testsupport::readFile(log);
    int lines = 0;
    const std::string needle = "shared pace: " + (dir / "wrenlow.sqlite-pace").string() + " is not used";
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++lines;
    return lines;
}

// The latest next slot stored for the store's host, in the table and the
// side file, as seconds past now.
double furthestSlotAhead(const fs::path& db) {
    double furthest = -INFINITY;
    stillbrook::Database look(db.string());
    look.each("SELECT next_at FROM pace", {}, [&](stillbrook::Row&& row) {
        furthest = std::max(furthest, row["next_at"].double_().value_or(-INFINITY));
    });
    std::error_code error;
    const fs::path side = db.string() + "-pace";
    if (fs::is_regular_file(fs::symlink_status(side, error)) && fs::hard_link_count(side, error) == 1)
        for (const auto& [host, slot] : stillbrook::SharedPace::readSideFile(testsupport::readFile(side)))
            furthest = std::max(furthest, slot.nextAt.value_or(-INFINITY));
    return furthest - wallSeconds();
}

// The states of the side file. `make` sets one up before the servers start;
// `usable` tells whether the servers write it (else it must be left as it
// was, and each server logs once why not).
struct SideState {
    std::string name;
    bool usable;
    std::function<void(const fs::path& side, const fs::path& other)> make;
};

const std::vector<SideState>& sideStates() {
    static const std::vector<SideState> states = {
        {"missing", true, [](const fs::path&, const fs::path&) {}},
        {"garbage", true,
         [](const fs::path& side, const fs::path&) {
             static constexpr char garbage[] = "\x00\xff pace?\n\t\t\n127.0.0.1\tnan\t\n127.0.0.1\t1\tx\ty\n";
             testsupport::writeFile(side, std::string(garbage, sizeof garbage - 1));
         }},
        {"unwritable", false,
         [](const fs::path& side, const fs::path&) {
             testsupport::writeFile(side, "theirs\n");
             fs::permissions(side, fs::perms::owner_read);
             // Root writes a file of any mode, but not one marked unchangeable.
             if (::geteuid() == 0) {
                 ChildProcess mark({"/usr/bin/chattr", "+i", side.string()});
                 mark.wait();
             }
         }},
        {"symbolic link", false,
         [](const fs::path& side, const fs::path& other) { fs::create_symlink(other, side); }},
        {"hard link", false,
         [](const fs::path& side, const fs::path& other) { fs::create_hard_link(other, side); }},
        {"slot a day ahead", true,
         [](const fs::path& side, const fs::path&) {
             testsupport::writeFile(side, "127.0.0.1\t" + std::to_string(wallSeconds() + 86400) + "\t\n");
         }},
        // As a process whose clock ran ahead leaves it in the table; the side
        // file is missing, as after the user deleted it.
        {"table slot a day ahead", true,
         [](const fs::path& side, const fs::path&) {
             const std::string path = side.string();
             stillbrook::Database db(path.substr(0, path.size() - std::string("-pace").size()));
             db.run("INSERT INTO pace(host,next_at,window) VALUES('127.0.0.1',?,NULL)",
                    {wallSeconds() + 86400});
         }},
        // Its slots are written by a server killed once it searched (below).
        {"left by a dead process", true, [](const fs::path&, const fs::path&) {}},
    };
    return states;
}

struct Round {
    std::string state;
    bool locked;
};

// As gtest names a round beside its test.
void PrintTo(const Round& round, std::ostream* out) {
    *out << round.state << (round.locked ? ", lock held" : ", lock free");
}

std::string roundName(const testing::TestParamInfo<Round>& info) {
    std::string name = info.param.state + (info.param.locked ? " locked" : " free");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class PaceProcess : public testing::TestWithParam<Round> {
protected:
    void SetUp() override {
        fs::create_directories(home);
        stillbrook::Database made(db.string());  // the schema, before any server
        testsupport::writeFile(other, "another program's text\n");
    }
    void TearDown() override {
        if (::geteuid() == 0 && fs::exists(fs::symlink_status(side))) {
            ChildProcess unmark({"/usr/bin/chattr", "-i", side.string()});
            unmark.wait();
        }
    }
    testsupport::TempDir dir;
    fs::path home = dir / "home";
    fs::path db = dir / "wrenlow.sqlite";
    fs::path side = db.string() + "-pace";
    fs::path other = dir / "another file.txt";
};

}  // namespace paceprocess

using namespace paceprocess;

// Each state of the side file, with the write lock held by another
// connection through the searches or free: two servers search at once, and
// every request reaches the store at least (nearly) a pace after the one
// before, a dead server's among them. What cannot be used is left as it was
// and said once in each server's log; a slot far ahead costs one pace at
// most, and nothing far ahead is left in the table or the file.
TEST_P(PaceProcess, TwoServersSearchingKeepOnePaceWhateverTheSideFile) {
    const Round round = GetParam();
    const auto state = std::find_if(sideStates().begin(), sideStates().end(),
                                    [&](const SideState& s) { return s.name == round.state; });
    ASSERT_NE(state, sideStates().end());
    state->make(side, other);
    const auto sideType = fs::symlink_status(side).type();
    SharedStore store;

    // Every server's first request loads what sending needs and opens its
    // connection, which takes a while after its slot on a loaded machine:
    // each sends one first, before the requests whose arrivals are judged.
    // The first of all meets the side file as it was found.
    int servers = 2;
    std::optional<Server> dead;
    if (round.state == "left by a dead process") {
        dead.emplace(db, store.server.base(), home);
        ++servers;
    }
    Server first(db, store.server.base(), home);
    Server second(db, store.server.base(), home);
    const double firstSearch = first.search("warm a");
    second.search("warm b");
    if (dead) dead->search("warm dead");
    store.forget();
    std::optional<HeldLock> holder;
    if (round.locked) holder.emplace(db);
    if (dead) {
        // Its slot is left in the side file (or the table) as it is killed.
        dead->search("dead process");
        ::kill(dead->child.pid(), SIGKILL);
        EXPECT_NE(dead->child.wait(), 0);
    }

    constexpr int kEach = 2;
    std::vector<double> took[2];
    std::thread searching[2];
    Server* both[2] = {&first, &second};
    for (int s = 0; s < 2; ++s)
        searching[s] = std::thread([&, s] {
            for (int i = 0; i < kEach; ++i)
                took[s].push_back(
                    both[s]->search("lumen " + std::string(1, char('a' + s)) + std::to_string(i)));
        });
    for (auto& thread : searching) thread.join();
    if (holder) holder->release();

    EXPECT_EQ(store.requests(), std::size_t(2 * kEach + (dead ? 1 : 0)));
    const double gap = store.smallestGap();
    std::cout << "[ figure ] " << round.state << (round.locked ? ", lock held" : ", lock free")
              << ": smallest gap between requests at the store " << gap << " s (pace " << kPace << " s)\n";
    EXPECT_GE(gap, kKept * kPace) << "arrivals at " << store.arrivalText();
    if (round.state == "slot a day ahead" || round.state == "table slot a day ahead") {
        std::cout << "[ figure ] first search with a " << round.state
                  << (round.state == "slot a day ahead" ? " in the side file" : "") << ": " << firstSearch
                  << " s (pace " << kPace << " s)\n";
        // Not stalled: the first search waits one pace at most (here with a
        // margin for a loaded machine), never the day.
        EXPECT_LT(firstSearch, 4 * kPace);
    }
    EXPECT_EQ(first.end(), 0);
    EXPECT_EQ(second.end(), 0);

    // Nothing further ahead than one pace is left behind.
    EXPECT_LE(furthestSlotAhead(db), kPace + 0.5);
    EXPECT_EQ(testsupport::readFile(other), "another program's text\n");
    if (state->usable) {
        EXPECT_EQ(notUsedLines(dir.path()), 0);
        const std::string text = testsupport::readFile(side);
        EXPECT_EQ(stillbrook::SharedPace::sideFileText(stillbrook::SharedPace::readSideFile(text)), text);
    } else {
        EXPECT_EQ(fs::symlink_status(side).type(), sideType);
        EXPECT_EQ(notUsedLines(dir.path()), servers) << "once in each server's log";
        if (round.state == "unwritable") {
            EXPECT_EQ(testsupport::readFile(side), "theirs\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryState, PaceProcess, testing::ValuesIn([] {
                             std::vector<Round> rounds;
                             for (const SideState& state : sideStates())
                                 for (bool locked : {true, false}) rounds.push_back({state.name, locked});
                             return rounds;
                         }()),
                         roundName);

// The figure the pace is judged by: a third connection holds the write lock
// for 12 s while two servers search one after another as fast as they are
// let, with a usable side file and with one that cannot be used.
class PaceUnderALongLock : public PaceProcess {};

TEST_P(PaceUnderALongLock, TwoServersKeepThePaceThroughoutATwelveSecondLock) {
    const Round round = GetParam();
    const auto state = std::find_if(sideStates().begin(), sideStates().end(),
                                    [&](const SideState& s) { return s.name == round.state; });
    ASSERT_NE(state, sideStates().end());
    state->make(side, other);
    SharedStore store;
    Server first(db, store.server.base(), home);
    Server second(db, store.server.base(), home);
    first.search("warm a");
    second.search("warm b");
    store.forget();

    HeldLock holder(db);
    const auto until = SteadyClock::now() + std::chrono::seconds(12);
    std::thread searching[2];
    Server* both[2] = {&first, &second};
    for (int s = 0; s < 2; ++s)
        searching[s] = std::thread([&, s] {
            for (int i = 0; SteadyClock::now() < until; ++i)
                both[s]->search("glow " + std::string(1, char('a' + s)) + std::to_string(i));
        });
    std::this_thread::sleep_until(until);
    for (auto& thread : searching) thread.join();
    holder.release();

    const double gap = store.smallestGap();
    std::cout << "[ figure ] side file " << round.state << ", 12 s lock: " << store.requests()
              << " requests, smallest gap " << gap << " s (pace " << kPace << " s)\n";
    EXPECT_GE(store.requests(), 6u);
    EXPECT_GE(gap, kKept * kPace) << "arrivals at " << store.arrivalText() << "\n"
                                  << testsupport::readFile(dir / "logs" / "tessarine.log");
    EXPECT_EQ(first.end(), 0);
    EXPECT_EQ(second.end(), 0);
}

INSTANTIATE_TEST_SUITE_P(UsableAndNot, PaceUnderALongLock,
                         testing::Values(Round{"missing", true}, Round{"symbolic link", true},
                                         Round{"unwritable", true}),
                         roundName);

// Servers of one database beside each other, each as the program makes it.
class PaceOfOneDatabase : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        stillbrook::Database made(db.string());  // the schema, before any server
    }
    testsupport::TempDir dir;
    fs::path home = dir / "home";
    fs::path db = dir / "wrenlow.sqlite";
};

// Two servers run checks with the speed at "fast" while a third, which runs
// none, adds apps and searches: the third keeps the pace the setting asks
// for, and no request of any of them comes closer than that pace to the one
// before at its host, however their reservations meet. The App Store web
// pages are one host, the other stores (search, lookups, hints) another.
TEST_F(PaceOfOneDatabase, ChecksAtFastBesideAServerThatRunsNoneKeepOnePace) {
    // The paces at "fast": the web pages', and the shortest of the others'
    // (the hints'; the search's is 3 s).
    constexpr double kFastWeb = 1.0;
    constexpr double kFastOthers = 1.0;
    SharedStore store;
    const std::string base = store.server.base();
    const std::string web = store.webBase();
    Server first(db, base, web, home);
    Server second(db, base, web, home);
    Server idle(db, base, web, home);
    first.search("warm a");
    second.search("warm b");
    idle.search("warm c");
    first.ask("settings_save", {{"checkSpeed", "fast"}});
    std::int64_t apps[2];
    Server* runners[2] = {&first, &second};
    for (int s = 0; s < 2; ++s) {
        apps[s] = runners[s]->ask("app_add",
                                  {{"url", std::to_string(1000000001 + s)}, {"markets", {"us"}}})["appId"];
        for (const char* phrase : {"photo", "lumen", "glow"})
            runners[s]->ask("keyword_add",
                            {{"appId", apps[s]}, {"label", std::string(phrase) + " " + char('a' + s)}});
    }
    store.forget();
    const int hintsBefore = store.stores.carrying("MZSearchHints.woa");

    for (int s = 0; s < 2; ++s)
        runners[s]->ask("check_run", {{"appId", apps[s]}, {"storefronts", {"us"}}, {"force", true}});
    // The third adds apps and searches meanwhile.
    const auto until = SteadyClock::now() + std::chrono::seconds(15);
    for (int i = 0; SteadyClock::now() < until; ++i) {
        if (i % 2 == 0)  // found by name in the store, or said to be tracked already
            idle.call("app_add", {{"url", "idle " + std::to_string(i)}, {"markets", {"gb"}}});
        else
            idle.search("idle " + std::to_string(i));
    }
    for (int s = 0; s < 2; ++s) runners[s]->ask("job_stop", {{"appId", apps[s]}, {"kind", "check"}});

    const std::string webHost = web.substr(std::string("http://").size());
    const std::string othersHost = base.substr(std::string("http://").size());
    const double webGap = store.smallestGap(webHost);
    const double othersGap = store.smallestGap(othersHost);
    const int hints = store.stores.carrying("MZSearchHints.woa") - hintsBefore;
    std::cout << "[ figure ] checks at fast beside a server that runs none: web pages "
              << store.requests(webHost) << " requests, smallest gap " << webGap << " s (pace " << kFastWeb
              << " s); other stores " << store.requests(othersHost) << " requests (" << hints
              << " search hints), smallest gap " << othersGap << " s (pace " << kFastOthers << " s)\n";
    // The checks ran beside the third: they asked for hints.
    EXPECT_GE(hints, 1);
    EXPECT_GE(store.requests(webHost), 4u);
    EXPECT_GE(store.requests(othersHost), 4u);
    EXPECT_GE(webGap, kKept * kFastWeb) << "arrivals at " << store.arrivalText();
    EXPECT_GE(othersGap, kKept * kFastOthers) << "arrivals at " << store.arrivalText();
    EXPECT_EQ(idle.end(), 0);
    EXPECT_EQ(first.end(), 0);
    EXPECT_EQ(second.end(), 0);
}

// One database by its name and through a symbolic link to it, while a server
// of the program holds its write lock for 12 s: the two servers share one
// side file, beside the database, and keep the pace between them.
TEST_F(PaceOfOneDatabase, ByItsNameAndThroughALinkOneDatabaseKeepsOnePaceUnderATwelveSecondLock) {
    const fs::path link = dir / "dbl-link.sqlite";
    fs::create_symlink(db, link);
    SharedStore store;
    Server byName(db, store.server.base(), home);
    Server byLink(link, store.server.base(), home);
    byName.search("warm a");
    byLink.search("warm b");
    store.forget();

    testsupport::WriteLockHolder holder(db);
    ASSERT_TRUE(holder.start());
    const auto until = SteadyClock::now() + std::chrono::seconds(12);
    std::thread searching[2];
    Server* both[2] = {&byName, &byLink};
    for (int s = 0; s < 2; ++s)
        searching[s] = std::thread([&, s] {
            for (int i = 0; SteadyClock::now() < until; ++i)
                both[s]->search("dbl " + std::string(1, char('a' + s)) + std::to_string(i));
        });
    std::this_thread::sleep_until(until);
    for (auto& thread : searching) thread.join();
    EXPECT_TRUE(holder.release()) << holder.fault();

    const double gap = store.smallestGap();
    std::cout << "[ figure ] one database by its name and through a link, 12 s lock: " << store.requests()
              << " requests, smallest gap " << gap << " s (pace " << kPace << " s)\n";
    EXPECT_GE(store.requests(), 6u);
    EXPECT_GE(gap, kKept * kPace) << "arrivals at " << store.arrivalText();
    EXPECT_EQ(byName.end(), 0);
    EXPECT_EQ(byLink.end(), 0);
    std::vector<std::string> sideFiles;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().ends_with("-pace")) sideFiles.push_back(entry.path().filename());
    EXPECT_EQ(sideFiles, std::vector<std::string>{"wrenlow.sqlite-pace"});
}
