/*
 * Exercises a secret store that sits in front of two others, a current one and a former one. A
 * read asks the current store first; an item found only in the former is written to the current
 * and then removed from the former. The tests make single calls of either store fail, to pin down
 * which errors reach the caller and that no item is lost on the way.
 */
#include <gtest/gtest.h>

#include "stillbrook/db/MigratingSecretStore.h"
#include "stillbrook/secrets/KeychainStore.h"
#include "stillbrook/secrets/MemorySecretStore.h"

using namespace stillbrook;

namespace {

// A store that records calls and can be told to fail.
class FlakyStore : public MemorySecretStore {
public:
    bool failRead = false;
    bool failSet = false;
    // Only read fails on demand, so the tests can still look into a store with get. The combined
    // store's own get throws under failRead, which shows that it goes through this read.
    std::optional<std::string> read(const std::string& account) override {
        if (failRead) throw KeychainError(-25308, "read");
        return get(account);
    }
    // Throws before anything is stored, so a failed write or delete leaves the old value in place.
    void set(const std::string& account, const std::optional<std::string>& value) override {
        if (failSet) throw KeychainError(-25308, "save");
        MemorySecretStore::set(account, value);
    }
};

// Members are initialized in the order of declaration, so both stores must stand above the one
// built from them. The tests keep the shared pointers to prepare and inspect each side.
struct Stores {
    std::shared_ptr<FlakyStore> primary = std::make_shared<FlakyStore>();
    std::shared_ptr<FlakyStore> legacy = std::make_shared<FlakyStore>();
    MigratingSecretStore store{primary, legacy};
};

}  // namespace

TEST(MigratingSecretStore, ItemOnlyUnderTheFormerNameMovesOnFirstRead) {
    Stores s;
    s.legacy->set("asc.K1", "pem");
    EXPECT_EQ(s.store.read("asc.K1"), "pem");
    EXPECT_EQ(s.primary->get("asc.K1"), "pem");
    EXPECT_FALSE(s.legacy->get("asc.K1"));
    EXPECT_EQ(s.store.read("asc.K1"), "pem");
    EXPECT_FALSE(s.store.read("missing"));
}

TEST(MigratingSecretStore, CurrentItemWinsAndTheFormerOneIsLeft) {
    Stores s;
    s.primary->set("a", "new");
    s.legacy->set("a", "old");
    EXPECT_EQ(s.store.get("a"), "new");
    EXPECT_EQ(s.legacy->get("a"), "old");
}

TEST(MigratingSecretStore, FailedMoveStillAnswersAndKeepsTheOldItem) {
    Stores s;
    s.legacy->set("a", "old");
    // The copy into the current store fails, so the former item must not be removed: it is the
    // only one left.
    s.primary->failSet = true;
    EXPECT_EQ(s.store.read("a"), "old");
    EXPECT_EQ(s.legacy->get("a"), "old");  // tried again next time
    s.primary->failSet = false;
    EXPECT_EQ(s.store.read("a"), "old");
    EXPECT_FALSE(s.legacy->get("a"));
}

// A service that cannot be read is said so by both calls, never read as
// "no item": none is only an item that neither service holds.
TEST(MigratingSecretStore, ReadErrorsPassThroughBothCalls) {
    Stores s;
    s.legacy->set("a", "old");
    s.primary->failRead = true;
    EXPECT_THROW(s.store.read("a"), KeychainError);
    EXPECT_THROW(s.store.get("a"), KeychainError);
    EXPECT_EQ(s.legacy->get("a"), "old");  // nothing moved over an item not read
    s.primary->failRead = false;
    // "b" is in neither store. The current one answers that it has none, so the former must be
    // asked, and its failure may not be taken for a missing item.
    s.legacy->failRead = true;
    EXPECT_THROW(s.store.read("b"), KeychainError);
    EXPECT_THROW(s.store.get("b"), KeychainError);
    s.legacy->failRead = false;
    EXPECT_EQ(s.store.get("b"), std::nullopt);
    EXPECT_EQ(s.store.get("a"), "old");
}

TEST(MigratingSecretStore, DeletingRemovesTheAccountFromBothServices) {
    Stores s;
    s.primary->set("a", "1");
    s.legacy->set("a", "0");
    s.store.set("a", std::nullopt);
    EXPECT_FALSE(s.primary->get("a"));
    EXPECT_FALSE(s.legacy->get("a"));
    EXPECT_FALSE(s.store.get("a"));

    s.legacy->set("b", "0");
    s.legacy->failSet = true;  // the former store's error is ignored on delete
    EXPECT_NO_THROW(s.store.set("b", std::nullopt));
    // Only the former store's errors are swallowed; a failed write to the current store reaches
    // the caller.
    s.primary->failSet = true;
    EXPECT_THROW(s.store.set("b", "x"), KeychainError);
}

TEST(MigratingSecretStore, KeychainStoreUsesTheTwoServiceNames) {
    auto store = MigratingSecretStore::keychain();
    // The cast to a reference throws if the store behind it is not a KeychainStore, which fails
    // the test.
    EXPECT_EQ(dynamic_cast<KeychainStore&>(store->primary()).service(), "app.tessarine");
    EXPECT_EQ(dynamic_cast<KeychainStore&>(store->legacy()).service(), "com.hollisfen.quillmere");
}
