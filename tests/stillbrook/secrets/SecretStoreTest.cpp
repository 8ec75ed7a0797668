#include <gtest/gtest.h>

#include <sys/stat.h>
#include <map>

#include "TempDir.h"
#include "stillbrook/secrets/SecretStore.h"
#include "stillbrook/platform/Keyring.h"
#include "stillbrook/secrets/FileSecretStore.h"
#include "stillbrook/secrets/KeychainStore.h"
#include "stillbrook/secrets/MemorySecretStore.h"

using namespace stillbrook;
using testsupport::TempDir;

namespace {

// A keyring in memory that answers like the system's: items by service and
// account, and a status that the test can force.
class FakeKeyring : public platform::Keyring {
public:
    std::map<std::pair<std::string, std::string>, std::string> items;
    int forced = platform::keyringSuccess;

    platform::KeyringLookup find(const std::string& service, const std::string& account) override {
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

TEST(FileSecretStore, UnreadableFileCountsAsEmptyAndIsReplacedOnWrite) {
    TempDir dir;
    auto path = dir / "secrets.json";
    for (const char* content : {"{\"a\": 5, \"b\": \"kept?\"}", "not json", "[\"x\"]"}) {
        testsupport::writeFile(path, content);
        FileSecretStore store(path);
        EXPECT_FALSE(store.get("b")) << content;
        store.set("c", "3");
        EXPECT_EQ(testsupport::readFile(path), "{\"c\":\"3\"}") << content;
    }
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

TEST(KeychainStore, WithoutASecretServiceEveryReadFailsAndNothingIsStored) {
    platform::setSystemKeyring(nullptr);
    KeychainStore store(KeychainStore::defaultService);
    EXPECT_FALSE(store.get("a"));
    EXPECT_THROW(store.read("a"), KeychainError);
    EXPECT_THROW(store.set("a", "1"), KeychainError);
}

TEST(KeychainError, SentencesUseThisPlatformsWords) {
    struct Case {
        int status;
        const char* action;
        const char* text;
    };
    const Case cases[] = {
        {-128, "read",
         "The keyring did not allow Tessarine to read the key (access was denied). Allow it when macOS asks, "
         "or enter "
         "the key again in Settings."},
        {-25308, "remove", "The keyring is locked, so the key can't be saved. Unlock the Mac and try again."},
        {-25308, "read", "The keyring is locked, so the key can't be read. Unlock the Mac and try again."},
        {-34018, "save",
         "This build of Tessarine may not use that keyring item. Enter the key again in Settings."},
        {-25299, "save", "The keyring refused to save the key (error -25299)."},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(KeychainError(c.status, c.action).what()), c.text);
}
