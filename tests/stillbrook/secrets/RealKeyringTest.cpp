#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <libsecret/secret.h>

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

    const std::string pem =
        "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n-----END PRIVATE KEY-----\n";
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

// The library is loaded by the keyring's first call over the bus; this
// program does not link it.
TEST_F(RealKeyring, TheLibraryIsLoadedByTheFirstCall) {
    KeychainStore store(KeychainStore::defaultService, keyring);
    store.set("asc.LOAD", "x");
    EXPECT_NE(::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(store.read("asc.LOAD"), "x");
    store.set("asc.LOAD", std::nullopt);
}

TEST_F(RealKeyring, TheDefaultStoreUsesTheDesktopKeyring) {
    platform::setSystemKeyring(nullptr);
    auto store = MigratingSecretStore::keychain();
    store->set("revenuecat.p1", "sk_1");
    EXPECT_EQ(KeychainStore(KeychainStore::defaultService, keyring).read("revenuecat.p1"), "sk_1");
    store->set("revenuecat.p1", std::nullopt);
}

namespace {

// A function of the keyring's library, which the keyring loaded.
template <typename Function>
Function fromLibsecret(const char* name) {
    void* library = ::dlopen("libsecret-1.so.0", RTLD_NOW);
    return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

// Locks the default collection, as a screen lock or the user does.
void lockDefaultCollection() {
    auto serviceGet = fromLibsecret<decltype(&secret_service_get_sync)>("secret_service_get_sync");
    auto forAlias =
        fromLibsecret<decltype(&secret_collection_for_alias_sync)>("secret_collection_for_alias_sync");
    auto lock = fromLibsecret<decltype(&secret_service_lock_sync)>("secret_service_lock_sync");
    ASSERT_TRUE(serviceGet && forAlias && lock);
    GError* error = nullptr;
    SecretService* service = serviceGet(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(service) << (error ? error->message : "");
    SecretCollection* collection =
        forAlias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection) << (error ? error->message : "");
    GList* objects = g_list_append(nullptr, collection);
    const gint locked = lock(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
}

}  // namespace

// In its own keyring (secrets.locked_keyring): the collection stays locked.
TEST_F(RealKeyring, LockedCollectionReadsAsLockedNotAsMissing) {
    if (!std::getenv("TESSARINE_LOCK_KEYRING"))
        GTEST_SKIP() << "runs through the secrets.locked_keyring test";
    KeychainStore store(KeychainStore::defaultService, keyring);
    store.set("asc.K1", "pem");
    lockDefaultCollection();

    try {
        store.read("asc.K1");
        FAIL() << "no error";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), -25308);
        EXPECT_NE(std::string(error.what()).find("locked, so the key can't be read"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(store.get("asc.K1"), std::nullopt);      // get never fails
    EXPECT_EQ(store.read("asc.NEVER"), std::nullopt);  // nothing of that name: missing, not locked
}

// On a session bus where no keyring runs (and none can be started), saving a
// key and reading one both say that no keyring is running, in this
// platform's words: a save reads the key it replaces first, and its sentence
// must not speak of reading.
TEST(NoKeyringRunning, SavingOrReadingAKeySaysNoKeyringIsRunning) {
    if (!std::getenv("TESSARINE_NO_KEYRING_SESSION"))
        GTEST_SKIP() << "runs on its own D-Bus session through the secrets.no_keyring test";
    KeychainStore store(KeychainStore::defaultService, std::make_shared<SecretServiceKeyring>());
    const std::string sentence =
        "No keyring (Secret Service) is running, so Tessarine can't save or read keys. Start the system's "
        "keyring service and try again.";
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { store.set("asc.key", "-----BEGIN PRIVATE KEY-----"); },
             [&] { store.read("asc.key"); },
             [&] { store.set("asc.key", std::nullopt); },
         }) {
        try {
            call();
            ADD_FAILURE() << "the call succeeded without a keyring";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.status(), platform::keyringNotAvailable);
            EXPECT_EQ(std::string(error.what()), sentence);
        }
    }
    EXPECT_FALSE(store.get("asc.key"));
}

// On a bus where the keyring runs but has no default collection (a fresh
// account whose login keyring was never made): saving a key says so, not
// that no keyring runs, and nothing is stored.
TEST(NoDefaultKeyring, SavingAKeySaysThereIsNoDefaultKeyringNotThatNoneRuns) {
    if (!std::getenv("TESSARINE_NO_DEFAULT_KEYRING"))
        GTEST_SKIP() << "runs on its own D-Bus session through the secrets.no_default_keyring test";
    KeychainStore store(KeychainStore::defaultService, std::make_shared<SecretServiceKeyring>());
    try {
        store.set("asc.key", "-----BEGIN PRIVATE KEY-----");
        ADD_FAILURE() << "the key was saved without a default keyring";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), platform::keyringNoDefault) << error.what();
        EXPECT_EQ(std::string(error.what()),
                  "There is no default keyring, or it is locked, so Tessarine can't save the key; create or "
                  "unlock a default keyring and try again.");
    }
    // Reading finds nothing, as nothing was saved, and says nothing false.
    EXPECT_EQ(store.read("asc.key"), std::nullopt);
}
