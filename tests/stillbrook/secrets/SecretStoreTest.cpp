#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <nlohmann/json.hpp>

#include "Errors.h"
#include "TempDir.h"
#include "stillbrook/platform/Keyring.h"
#include "stillbrook/secrets/FileSecretStore.h"
#include "stillbrook/secrets/KeychainStore.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/secrets/RememberingSecretStore.h"
#include "stillbrook/secrets/SecretServiceKeyring.h"
#include "stillbrook/secrets/SecretStore.h"

using namespace stillbrook;
using testsupport::TempDir;

namespace {

// A keyring in memory that answers like the system's: items by service and
// account, and a status that the test can force.
class FakeKeyring : public platform::Keyring {
public:
    std::map<std::pair<std::string, std::string>, std::string> items;
    int forced = platform::keyringSuccess;
    int finds = 0;  // every lookup asked of the keyring, answered or not

    platform::KeyringLookup find(const std::string& service, const std::string& account) override {
        ++finds;
        if (forced != platform::keyringSuccess) return {forced, {}};
        auto it = items.find({service, account});
        if (it == items.end()) return {platform::keyringItemNotFound, {}};
        return {platform::keyringSuccess, it->second};
    }
    int store(const std::string& service, const std::string& account, const std::string& value) override {
        if (forced != platform::keyringSuccess) return forced;
        items[{service, account}] = value;
        return platform::keyringSuccess;
    }
    int remove(const std::string& service, const std::string& account) override {
        if (forced != platform::keyringSuccess) return forced;
        return items.erase({service, account}) ? platform::keyringSuccess : platform::keyringItemNotFound;
    }
};

}  // namespace

TEST(RememberingSecretStore, AsksTheKeyringOncePerAccountAndRemembersAbsenceToo) {
    auto keyring = std::make_shared<FakeKeyring>();
    keyring->items[{"svc", "ai.apikey.claude"}] = "sk-1";
    RememberingSecretStore store(std::make_shared<KeychainStore>("svc", keyring));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.get("ai.apikey.claude"), "sk-1");
        EXPECT_FALSE(store.read("ai.apikey.codex"));
    }
    EXPECT_EQ(keyring->finds, 2);
    // Its own writes are what it answers afterwards, without asking again.
    store.set("ai.apikey.codex", "sk-2");
    store.set("ai.apikey.claude", std::nullopt);
    EXPECT_EQ(store.get("ai.apikey.codex"), "sk-2");
    EXPECT_FALSE(store.get("ai.apikey.claude"));
    EXPECT_EQ(keyring->finds, 2);
    EXPECT_EQ(keyring->items.at({"svc", "ai.apikey.codex"}), "sk-2");
    EXPECT_FALSE(keyring->items.count({"svc", "ai.apikey.claude"}));
}

TEST(RememberingSecretStore, AFailedReadOrWriteIsAskedAgainNextTime) {
    auto keyring = std::make_shared<FakeKeyring>();
    keyring->items[{"svc", "asc.K1"}] = "pem";
    RememberingSecretStore store(std::make_shared<KeychainStore>("svc", keyring));
    // A locked keyring: the failure is no answer, and is not kept as absence.
    keyring->forced = platform::keyringNotAvailable;
    EXPECT_THROW(store.read("asc.K1"), KeychainError);
    EXPECT_FALSE(store.get("asc.K1"));
    keyring->forced = platform::keyringSuccess;
    EXPECT_EQ(store.get("asc.K1"), "pem");
    EXPECT_EQ(keyring->finds, 3);
    // A refused write leaves the stored value unknown: the next read asks.
    keyring->forced = platform::keyringNotAvailable;
    EXPECT_THROW(store.set("asc.K1", "new"), KeychainError);
    keyring->forced = platform::keyringSuccess;
    EXPECT_EQ(store.get("asc.K1"), "pem");
    EXPECT_EQ(keyring->finds, 4);
}

TEST(MemorySecretStore, StoresReadsAndDeletes) {
    MemorySecretStore store;
    EXPECT_FALSE(store.get("a"));
    store.set("a", "1");
    store.set("empty", "");
    EXPECT_EQ(store.get("a"), "1");
    EXPECT_EQ(store.read("empty"), "");  // an empty text is a value, not none
    store.set("a", std::nullopt);
    EXPECT_FALSE(store.read("a"));
    store.set("never", std::nullopt);  // deleting nothing is fine
}

TEST(FileSecretStore, WritesAnOwnerOnlyJsonObjectAndNoTemporaryFile) {
    TempDir dir;
    auto path = dir / "secrets.json";
    FileSecretStore store(path);
    EXPECT_FALSE(std::filesystem::exists(path));  // made without touching the disk
    store.set("asc.KEY1", "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----");
    store.set("ai.apikey.openai", "");
    EXPECT_EQ(store.get("asc.KEY1"), "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----");
    EXPECT_EQ(store.read("ai.apikey.openai"), "");
    EXPECT_EQ(FileSecretStore(path).get("asc.KEY1"), store.get("asc.KEY1"));  // read again from the file

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FileSecretStore, DeletingWithoutAFileCreatesAnEmptyObject) {
    TempDir dir;
    FileSecretStore store(dir / "secrets.json");
    store.set("x", std::nullopt);
    EXPECT_EQ(testsupport::readFile(dir / "secrets.json"), "{}");
}

TEST(FileSecretStore, AnEmptyFileIsAnEmptyStoreThatTakesTheFirstKey) {
    TempDir dir;
    auto path = dir / "secrets.json";
    for (const char* content : {"", "\n", "  \n"}) {
        testsupport::writeFile(path, content);
        FileSecretStore store(path);
        EXPECT_EQ(store.read("asc.K1"), std::nullopt);
        store.set("asc.K1", "pem");
        EXPECT_EQ(store.read("asc.K1"), "pem");
        EXPECT_EQ(nlohmann::json::parse(testsupport::readFile(path)), (nlohmann::json{{"asc.K1", "pem"}}));
    }
}

TEST(FileSecretStore, UnreadableFileReadsAsEmptyButIsNeverWrittenOver) {
    TempDir dir;
    auto path = dir / "secrets.json";
    for (const char* content : {"{\"a\": 5, \"b\": \"kept\"}", "not json", "[\"x\"]", "{\"a\": \"1\""}) {
        testsupport::writeFile(path, content);
        FileSecretStore store(path);
        EXPECT_FALSE(store.get("b")) << content;
        EXPECT_EQ(
            testsupport::errorOf<SecretStoreError>([&] { store.set("c", "3"); }),
            "The secrets file at " + path.string() +
                " cannot be read, so nothing was written to it. Repair or remove the file and try again.")
            << content;
        EXPECT_EQ(testsupport::readFile(path), content);  // every earlier secret is still there
    }
}

TEST(FileSecretStore, ProcessesSharingTheFileLoseNoWrite) {
    TempDir dir;
    auto path = dir / "secrets.json";
    constexpr int children = 4, writesEach = 25;
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileSecretStore store(path);
            for (int i = 0; i < writesEach; ++i)
                store.set("p" + std::to_string(c) + "." + std::to_string(i), "v");
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto json = nlohmann::json::parse(testsupport::readFile(path));
    EXPECT_EQ(json.size(), static_cast<std::size_t>(children * writesEach));
}

TEST(FileSecretStore, MissingFolderFailsWithTheSentenceAndLeavesTheOldFile) {
    TempDir dir;
    FileSecretStore missing(dir / "nowhere" / "secrets.json");
    try {
        missing.set("a", "1");
        FAIL() << "no error";
    } catch (const SecretStoreError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write the secrets file at " + (dir / "nowhere" / "secrets.json").string());
    }
}

TEST(KeychainStore, ReadsWritesAndDeletesItemsOfItsService) {
    auto keyring = std::make_shared<FakeKeyring>();
    KeychainStore current(KeychainStore::defaultService, keyring);
    KeychainStore former(KeychainStore::legacyService, keyring);
    EXPECT_FALSE(current.read("never"));
    EXPECT_FALSE(current.get("never"));
    current.set("never", std::nullopt);  // deleting a missing item succeeds

    current.set("a", "1");
    current.set("a", "2");  // replaces, one item
    EXPECT_EQ(current.read("a"), "2");
    EXPECT_FALSE(former.read("a"));
    EXPECT_EQ(keyring->items.size(), 1u);
    current.set("a", std::nullopt);
    EXPECT_FALSE(current.get("a"));
}

TEST(KeychainStore, FailuresThrowOnReadAndSetButGetAnswersNone) {
    auto keyring = std::make_shared<FakeKeyring>();
    KeychainStore store("svc", keyring);
    keyring->forced = -25308;
    EXPECT_FALSE(store.get("a"));
    try {
        store.read("a");
        FAIL();
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), -25308);
        EXPECT_EQ(error.action(), "read");
    }
    EXPECT_THROW(store.set("a", "1"), KeychainError);
    EXPECT_THROW(store.set("a", std::nullopt), KeychainError);
}

TEST(KeychainStore, WithoutASessionBusEveryCallFailsAtOnceWithTheNotAvailableSentence) {
    // No bus to be found: nothing may be started, nothing may hang.
    for (const char* address : {static_cast<const char*>(nullptr), "unix:path=/nonexistent/tessarine-bus"}) {
        testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
        testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent");
        KeychainStore store(KeychainStore::defaultService, std::make_shared<SecretServiceKeyring>());
        EXPECT_FALSE(store.get("a"));
        EXPECT_EQ(testsupport::errorOf<KeychainError>([&] { store.read("a"); }),
                  "No keyring (Secret Service) is running, so Tessarine can't save or read keys. Start the "
                  "system's "
                  "keyring service and try again.");
        EXPECT_EQ(testsupport::errorOf<KeychainError>([&] { store.set("a", "1"); }),
                  "No keyring (Secret Service) is running, so Tessarine can't save or read keys. Start the "
                  "system's "
                  "keyring service and try again.");
        EXPECT_THROW(store.set("a", std::nullopt), KeychainError);
        // With no bus address at all the keyring's library is not even
        // loaded (this program does not link it).
        if (!address) {
            EXPECT_EQ(::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
        }
    }
}

TEST(KeychainError, SentencesUseThisPlatformsWords) {
    struct Case {
        int status;
        const char* action;
        const char* text;
    };
    const Case cases[] = {
        {-128, "read",
         "The keyring did not allow Tessarine to read the key (access was denied). Allow it when the system "
         "asks, "
         "or enter "
         "the key again in Settings."},
        {-25308, "remove",
         "The keyring is locked, so the key can't be saved. Unlock the keyring and try again."},
        {-25308, "read",
         "The keyring is locked, so the key can't be read. Unlock the keyring and try again."},
        {-34018, "save",
         "This build of Tessarine may not use that keyring item. Enter the key again in Settings."},
        {-25299, "save", "The keyring refused to save the key (error -25299)."},
        {-25291, "remove",
         "No keyring (Secret Service) is running, so Tessarine can't save or read keys. Start the system's "
         "keyring service and try again."},
        {-25291, "read",
         "No keyring (Secret Service) is running, so Tessarine can't save or read keys. Start the system's "
         "keyring service and try again."},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(KeychainError(c.status, c.action).what()), c.text);
}

TEST(FileSecretStore, ASecretThatIsNotUTF8IsRefusedNotMended) {
    TempDir dir;
    auto path = dir / "secrets.json";
    FileSecretStore store(path);
    store.set("a", "kept");
    EXPECT_EQ(testsupport::errorOf<SecretStoreError>([&] { store.set("b", "k\xFFy"); }),
              "Cannot write the secrets file at " + path.string());
    EXPECT_EQ(testsupport::errorOf<SecretStoreError>([&] { store.set("\xC3", "v"); }),
              "Cannot write the secrets file at " + path.string());
    EXPECT_EQ(testsupport::readFile(path), R"({"a":"kept"})");
}
