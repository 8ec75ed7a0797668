/*
 * Runs the data-folder move and the secret move on temporary folders and in-memory stores, and
 * checks both the words they log and the state they leave. The fixture points the shared log and
 * XDG_DATA_HOME at fresh folders before a test body starts. The folder test is one sequence on one
 * home: each resolveDefault call meets the folders the previous one left, so its steps cannot be
 * reordered.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "TempDir.h"
#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/MigratingSecretStore.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/secrets/KeychainStore.h"
#include "stillbrook/secrets/MemorySecretStore.h"

// The log lines of the data-folder move and of the secret move: what support
// reads when a move went wrong, word for word.

using namespace stillbrook;
using testsupport::ScopedEnv;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// tm_year counts from 1900 and tm_mon from 0, so month 2 is March. timegm reads the fields as UTC,
// which makes the stamp 2025-03-14T091502Z the same in any time zone.
std::chrono::system_clock::time_point moment() {
    std::tm date{};
    date.tm_year = 2025 - 1900;
    date.tm_mon = 2;
    date.tm_mday = 14;
    date.tm_hour = 9;
    date.tm_min = 15;
    date.tm_sec = 2;
    return std::chrono::system_clock::from_time_t(timegm(&date));
}

class MoveLogTest : public ::testing::Test {
protected:
    TempDir logs;
    TempDir home;
    // Members are initialised in the order declared: home must stand above this line, and support
    // above the two folders built from it.
    ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").c_str()};
    fs::path support = home.path() / "data";
    fs::path legacy = support / "Quillmere";
    fs::path target = support / "Tessarine";
    std::string tag = "[app " + std::to_string(::getpid()) + "] ";

    void SetUp() override { Log::shared().configure(logs.path(), "app"); }

    // Matches a substring, so whatever else a line carries is ignored; a line further back than
    // the last 20 is not found.
    bool logged(const std::string& text) const {
        auto lines = Log::shared().tail(20);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

// Reads back something other than what was written.
class GarblingStore : public MemorySecretStore {
public:
    // "secret" is stored as "secret~", while a removal (nullopt) passes through unchanged.
    void set(const std::string& account, const std::optional<std::string>& value) override {
        MemorySecretStore::set(account, value ? std::optional<std::string>(*value + "~") : std::nullopt);
    }
};

// Refuses removals as well as writes; reads are inherited and find nothing, since no value gets in
// through set.
class RefusingStore : public MemorySecretStore {
public:
    void set(const std::string&, const std::optional<std::string>&) override {
        throw KeychainError(-25308, "save");
    }
};

}  // namespace

TEST_F(MoveLogTest, WaitingMovingSettingAsideAndFailingAreLogged) {
    { Database db((legacy / "wrenlow.sqlite").string()); }
    // The block above has already closed its database, leaving a real file in the former folder.
    // The callback answers that the former app is running, so the move waits.
    DataHome::resolveDefault(home.path(), moment(), [] { return true; });
    EXPECT_TRUE(logged("INFO " + tag + "data move waits: Quillmere is still running; using " +
                       legacy.string() + " for now"));

    // A target folder with content but no move marker must be renamed out of the way, not merged
    // or taken for a finished move.
    fs::create_directories(target / "logs");
    auto result = DataHome::resolveDefault(home.path(), moment(), [] { return false; });
    ASSERT_EQ(result.outcome.kind, DataHome::Outcome::Kind::moved);
    EXPECT_TRUE(logged("WARN " + tag +
                       "data move: a Tessarine folder without the move marker was set aside at " +
                       (support / "Tessarine.set-aside-2025-03-14T091502Z").string()));
    EXPECT_TRUE(logged("INFO " + tag + "data move: " + legacy.string() + " copied to " + target.string() +
                       " and checked"));

    // A second former folder that is no database: the move fails and says so.
    fs::remove_all(target);
    // Does nothing if the folder is still there. The stream below truncates the file, so 4096
    // letters replace any database in it.
    fs::create_directories(legacy);
    { std::ofstream(legacy / "wrenlow.sqlite") << std::string(4096, 'n'); }
    auto failed = DataHome::resolveDefault(home.path(), moment(), [] { return false; });
    ASSERT_EQ(failed.outcome.kind, DataHome::Outcome::Kind::failed);
    EXPECT_TRUE(logged("ERROR " + tag + "data move failed, using " + legacy.string() +
                       " for now: " + failed.outcome.reason));
}

TEST_F(MoveLogTest, SecretMovesAreLoggedAndAGarbledCopyKeepsTheOldItem) {
    auto legacyStore = std::make_shared<MemorySecretStore>();
    legacyStore->set("asc.K1", "pem");
    MigratingSecretStore moved(std::make_shared<MemorySecretStore>(), legacyStore);
    // The read itself triggers the move: the new store, passed first, is still empty, so the value
    // comes from the old one.
    EXPECT_EQ(moved.read("asc.K1"), "pem");
    EXPECT_TRUE(logged("INFO " + tag + "keychain item moved to the new name: asc.K1"));

    // The copy under the new name does not read back the same: the old item
    // stays and the value found is answered.
    auto kept = std::make_shared<MemorySecretStore>();
    kept->set("k", "secret");
    MigratingSecretStore garbled(std::make_shared<GarblingStore>(), kept);
    EXPECT_EQ(garbled.read("k"), "secret");
    EXPECT_EQ(kept->get("k"), "secret");

    auto refused = std::make_shared<MemorySecretStore>();
    refused->set("r", "v");
    MigratingSecretStore refusing(std::make_shared<RefusingStore>(), refused);
    EXPECT_EQ(refusing.read("r"), "v");
    EXPECT_EQ(refused->get("r"), "v");
    EXPECT_TRUE(logged("WARN " + tag +
                       "keychain item not moved yet (r): " + KeychainError::describe(-25308, "save")));
}
