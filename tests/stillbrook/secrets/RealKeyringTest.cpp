#include <gtest/gtest.h>

#include <cstdlib>

#include "stillbrook/db/MigratingSecretStore.h"
#include "stillbrook/platform/Keyring.h"
#include "stillbrook/secrets/KeychainStore.h"
#include "stillbrook/secrets/SecretServiceKeyring.h"

using namespace stillbrook;

namespace {

// These run under with-keyring.sh (the secrets.real_keyring CTest entry),
// which starts a private bus and keyring; elsewhere they would reach the
// user's own keyring, so they skip.
class RealKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("TESSARINE_KEYRING_SESSION"))
            GTEST_SKIP() << "runs inside its own D-Bus session through the secrets.real_keyring test";
    }
    std::shared_ptr<SecretServiceKeyring> keyring = std::make_shared<SecretServiceKeyring>();
};

}  // namespace

TEST_F(RealKeyring, StoresReadsOverwritesAndDeletesOneItemPerServiceAndAccount) {
    KeychainStore current(KeychainStore::defaultService, keyring);
    KeychainStore former(KeychainStore::legacyService, keyring);
    EXPECT_EQ(current.read("asc.NEVER"), std::nullopt);
    current.set("asc.NEVER", std::nullopt);  // deleting nothing succeeds

    const std::string pem = "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n-----END PRIVATE KEY-----\n";
    current.set("asc.K1", pem);
    EXPECT_EQ(current.read("asc.K1"), pem);
    EXPECT_EQ(former.read("asc.K1"), std::nullopt);  // the service is part of the key
    current.set("asc.K1", "second");
    EXPECT_EQ(current.get("asc.K1"), "second");
    current.set("ai.apikey.openai", "");
    EXPECT_EQ(current.read("ai.apikey.openai"), "");  // empty is a value

    current.set("asc.K1", std::nullopt);
    EXPECT_EQ(current.read("asc.K1"), std::nullopt);
    EXPECT_EQ(keyring->remove(KeychainStore::defaultService, "asc.K1"), platform::keyringItemNotFound);
}

TEST_F(RealKeyring, FormerProductsItemMovesToTheNewServiceOnFirstRead) {
    auto current = std::make_shared<KeychainStore>(KeychainStore::defaultService, keyring);
    auto former = std::make_shared<KeychainStore>(KeychainStore::legacyService, keyring);
    former->set("appleads.web", "{\"cookies\":[]}");
    MigratingSecretStore store(current, former);

    EXPECT_EQ(store.read("appleads.web"), "{\"cookies\":[]}");
    EXPECT_EQ(current->read("appleads.web"), "{\"cookies\":[]}");
    EXPECT_EQ(former->read("appleads.web"), std::nullopt);

    store.set("appleads.web", std::nullopt);
    EXPECT_EQ(store.read("appleads.web"), std::nullopt);
}

TEST_F(RealKeyring, TheDefaultStoreUsesTheDesktopKeyring) {
    platform::setSystemKeyring(nullptr);
    auto store = MigratingSecretStore::keychain();
    store->set("revenuecat.p1", "sk_1");
    EXPECT_EQ(KeychainStore(KeychainStore::defaultService, keyring).read("revenuecat.p1"), "sk_1");
    store->set("revenuecat.p1", std::nullopt);
}
