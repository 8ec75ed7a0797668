#pragma once
// A facade over a fresh database file whose stores are fakes: one answer
// function serves the App Store web pages, the Search API, the search hints and
// Google Play from the recorded fixtures, either over a loopback HTTP server
// (end to end) or through a mock transport (when a test needs transport
// failures). Fake time keeps the governors from sleeping for real.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "Errors.h"
#include "FacadeStorage.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Records.h"
#include "stillbrook/secrets/KeychainStore.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

namespace facadetest {

using namespace stillbrook;

std::string fixture(const std::string& name);
// The search-hints answer (binary property list) for a list of terms.
std::string hintsAnswer(const std::vector<std::string>& terms);
// The value of one query parameter, percent-decoded ("" when absent).
std::string queryValue(const std::string& target, const std::string& name);
// "/a/b?c=d" of a full URL.
std::string targetOf(const std::string& url);

// The fake stores: every request as path and query, answered from fixtures.
// Tests may replace the answer of any path prefix and count requests.
class FakeStores {
public:
    using Answer = std::function<HTTPResponse(const std::string& target)>;

    HTTPResponse answer(const std::string& target);
    // Requests whose target starts with `prefix`.
    int count(const std::string& prefix);
    // Requests whose target holds `text`, as it stands or percent-encoded.
    int carrying(const std::string& text);
    // Replaces the answer for targets starting with `prefix` (longest prefix wins).
    void override_(const std::string& prefix, Answer answer);
    void clearOverrides();
    // Hints for a term: the term itself plus " pro", unless a test sets them.
    void setHints(const std::string& term, std::vector<std::string> hints);

private:
    HTTPResponse fromFixtures(const std::string& target);
    std::mutex lock_;
    std::vector<std::string> seen_;
    std::map<std::string, Answer> overrides_;
    std::map<std::string, std::vector<std::string>> hints_;
};

// 15 December 2026, noon UTC.
Moment testNow();

// An AI runner whose only tool is the fake one (`tool`) installed as
// `claude` in home/.local/bin; the login shell is never asked.
std::shared_ptr<AIRunner> fakeClaudeRunner(const std::filesystem::path& home, const std::string& tool);
// Makes the fake `claude` (state folder FAKEAI_DIR) answer every prompt with
// this JSON value.
void fakeClaudeAnswers(const std::filesystem::path& stateDir, const nlohmann::json& value);

// A keyring that cannot be read while locked, as a locked desktop keyring:
// read says so, get answers none.
class LockedSecrets final : public MemorySecretStore {
public:
    std::optional<std::string> get(const std::string& account) override {
        return locked ? std::nullopt : MemorySecretStore::get(account);
    }
    std::optional<std::string> read(const std::string& account) override {
        if (locked) throw KeychainError(-25308, "read");
        return MemorySecretStore::get(account);
    }
    bool locked = false;
};

class FacadeTest : public ::testing::Test {
protected:
    FacadeTest();
    ~FacadeTest() override;

    // Builds the facade; `loopback` serves the stores over real HTTP,
    // otherwise a mock transport calls the same answers.
    void open(bool loopback = true);
    // Builds the facade again on the same file from the services below, as a
    // process that opens it with them does.
    void reopen();
    Wrenlow& w() { return *facade; }
    RowStores& repo() { return rowsOf(*facade); }
    Database& db() { return dbOf(*facade); }
    std::string dbPath() const { return (dir.path() / "data" / "wrenlow.sqlite").string(); }

    // An own app with store id 1000000001 (first in the search fixture).
    std::int64_t addTrackedApp(const std::vector<std::string>& markets = {"us"}, AppKind kind = AppKind::mine,
                               const std::string& storeId = "1000000001");
    // Waits (bounded, 20 s) until the job leaves queued/running; the job.
    Job waitJob(std::int64_t id);
    int count(const std::string& sql, const SQLArguments& args = {});

    testsupport::TempDir dir;
    testsupport::ScopedEnv home{"HOME", dir.path().c_str()};
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "xdg").c_str()};
    testsupport::ScopedEnv stateHome{"XDG_STATE_HOME", (dir.path() / "state").c_str()};
    std::optional<Moment> previousNow;
    FakeStores stores;
    testsupport::LoopbackServer server;
    std::optional<ScopedHosts> hosts;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(testNow());
    std::shared_ptr<MockTransport> mock;
    std::shared_ptr<StoreClient> client;
    std::shared_ptr<AIRunner> ai;
    std::shared_ptr<HTTPTransport> ascTransport;
    // None: the facade's own.
    std::shared_ptr<HTTPTransport> appleAdsWebTransport;
    std::shared_ptr<Governor> appleAdsWebGovernor;
    Wrenlow::AlertSink alertSink;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Wrenlow> facade;
};

}  // namespace facadetest
