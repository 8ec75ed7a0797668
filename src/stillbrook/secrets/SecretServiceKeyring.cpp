#include "stillbrook/secrets/SecretServiceKeyring.h"

#include <condition_variable>
#include <thread>

#include <libsecret/secret.h>

#include "stillbrook/platform/SessionBusAddress.h"

namespace stillbrook {

namespace {

// Lookup by these two attributes only, whatever schema name an item carries,
// so items written by other tools under the same names are found too.
const SecretSchema* schema() {
    static const SecretSchema s = {"app.tessarine.GenericPassword",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Keychain numbering of what went wrong.
constexpr int statusDenied = -25293;
constexpr int statusLocked = -25308;
constexpr int statusCancelled = -128;  // the keyring's prompt was dismissed

int statusOf(GError* error) {
    if (!error) return platform::keyringSuccess;
    int status = platform::keyringNotAvailable;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        status = statusLocked;
    else if (error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_ACCESS_DENIED)
        status = statusDenied;
    g_error_free(error);
    return status;
}

// Cancels the call's cancellable when it runs past the time-out.
class Deadline {
public:
    Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
        : watcher_([this, cancellable, timeout] {
              std::unique_lock guard(lock_);
              if (!done_.wait_for(guard, timeout, [this] { return finished_; })) g_cancellable_cancel(cancellable);
          }) {}
    ~Deadline() {
        {
            std::lock_guard guard(lock_);
            finished_ = true;
        }
        done_.notify_all();
        watcher_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watcher_;
};

struct Call {
    GCancellable* cancellable = g_cancellable_new();
    ~Call() { g_object_unref(cancellable); }
};

}  // namespace

SecretServiceKeyring::SecretServiceKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

bool SecretServiceKeyring::sessionBusReachable() {
    return platform::sessionBusKnown();
}

bool SecretServiceKeyring::lockedItemExists(const std::string& service, const std::string& account) {
    // A lookup answers nothing both for a missing item and for one in a
    // locked collection that it could not unlock; only a search that does
    // not unlock tells them apart.
    Call call;
    GError* error = nullptr;
    Deadline deadline(call.cancellable, timeout_);
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_NONE, call.cancellable, &error);
    if (!secretService) {
        if (error) g_error_free(error);
        return false;
    }
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
    GList* items = secret_service_search_sync(secretService, schema(), attributes, SECRET_SEARCH_ALL,
                                              call.cancellable, &error);
    bool locked = false;
    for (GList* at = items; at; at = at->next) locked = locked || secret_item_get_locked(SECRET_ITEM(at->data));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    if (error) g_error_free(error);
    return locked;
}

platform::KeyringLookup SecretServiceKeyring::find(const std::string& service, const std::string& account) {
    if (!sessionBusReachable()) return {platform::keyringNotAvailable, {}};
    std::lock_guard guard(lock_);
    Call call;
    GError* error = nullptr;
    gchar* secret = nullptr;
    {
        Deadline deadline(call.cancellable, timeout_);
        secret = secret_password_lookup_sync(schema(), call.cancellable, &error, "service", service.c_str(),
                                             "account", account.c_str(), nullptr);
    }
    if (error) return {statusOf(error), {}};
    if (!secret) return {lockedItemExists(service, account) ? statusLocked : platform::keyringItemNotFound, {}};
    std::string value(secret);
    secret_password_free(secret);
    return {platform::keyringSuccess, std::move(value)};
}

int SecretServiceKeyring::store(const std::string& service, const std::string& account, const std::string& value) {
    if (!sessionBusReachable()) return platform::keyringNotAvailable;
    std::lock_guard guard(lock_);
    Call call;
    GError* error = nullptr;
    const std::string label = service + " " + account;
    gboolean stored = FALSE;
    {
        Deadline deadline(call.cancellable, timeout_);
        // Replaces the value of an item with the same attributes; never a second item.
        stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                            call.cancellable, &error, "service", service.c_str(), "account",
                                            account.c_str(), nullptr);
    }
    if (error) return statusOf(error);
    return stored ? platform::keyringSuccess : statusCancelled;
}

int SecretServiceKeyring::remove(const std::string& service, const std::string& account) {
    if (!sessionBusReachable()) return platform::keyringNotAvailable;
    std::lock_guard guard(lock_);
    Call call;
    GError* error = nullptr;
    gboolean removed = FALSE;
    {
        Deadline deadline(call.cancellable, timeout_);
        removed = secret_password_clear_sync(schema(), call.cancellable, &error, "service", service.c_str(),
                                             "account", account.c_str(), nullptr);
    }
    if (error) return statusOf(error);
    return removed ? platform::keyringSuccess : platform::keyringItemNotFound;
}

}  // namespace stillbrook
