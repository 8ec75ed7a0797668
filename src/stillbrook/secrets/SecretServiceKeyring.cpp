#include "stillbrook/secrets/SecretServiceKeyring.h"

#include <dlfcn.h>

#include <condition_variable>
#include <memory>
#include <string_view>
#include <thread>
#include <type_traits>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "stillbrook/platform/SessionBusAddress.h"

namespace stillbrook {

namespace {

// libsecret is loaded the first time the keyring is asked: a start that reads
// no secret does not pay for loading the library and binding its symbols.
struct Libsecret {
    decltype(&secret_service_get_sync) serviceGet = nullptr;
    decltype(&secret_attributes_build) attributesBuild = nullptr;
    decltype(&secret_service_search_sync) serviceSearch = nullptr;
    decltype(&secret_item_get_locked) itemLocked = nullptr;
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_free) passwordFree = nullptr;
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_error_get_quark) errorQuark = nullptr;
};

// The library's functions, or null when it cannot be loaded (then no
// keyring is available).
const Libsecret* libsecret() {
    static const Libsecret* const loaded = []() -> const Libsecret* {
        void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        static Libsecret functions;
        bool complete = true;
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, name));
            complete = complete && slot;
        };
        bind(functions.serviceGet, "secret_service_get_sync");
        bind(functions.attributesBuild, "secret_attributes_build");
        bind(functions.serviceSearch, "secret_service_search_sync");
        bind(functions.itemLocked, "secret_item_get_locked");
        bind(functions.lookup, "secret_password_lookup_sync");
        bind(functions.passwordFree, "secret_password_free");
        bind(functions.store, "secret_password_store_sync");
        bind(functions.clear, "secret_password_clear_sync");
        bind(functions.errorQuark, "secret_error_get_quark");
        return complete ? &functions : nullptr;  // the library stays loaded for the process
    }();
    return loaded;
}

// Lookup by these two attributes only, whatever schema name an item carries,
// so items written by other tools under the same names are found too.
const SecretSchema* schema() {
    static const SecretSchema s = {"app.tessarine.GenericPassword",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// Keychain numbering of what went wrong.
constexpr int statusDenied = -25293;
constexpr int statusLocked = -25308;
constexpr int statusCancelled = -128;  // the keyring's prompt was dismissed

int statusOf(const Libsecret& lib, GError* error) {
    if (!error) return platform::keyringSuccess;
    int status = platform::keyringNotAvailable;
    if (error->domain == lib.errorQuark() && error->code == SECRET_ERROR_IS_LOCKED)
        status = statusLocked;
    else if (error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_ACCESS_DENIED)
        status = statusDenied;
    g_error_free(error);
    return status;
}

// What one call saw on the session bus: whether the keyring's service put
// up a prompt of its own (to unlock a collection, or to make the default
// one), which this process then asks it to show. Written by the bus's own
// thread, read by the call's.
struct CallWatch {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    bool prompting = false;
};

// Sees each message this process sends on the session bus while a call
// runs; lets every message through unchanged.
GDBusMessage* watchCall(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return message;
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    if (!interface || !member) return message;
    if (std::string_view(interface) != "org.freedesktop.Secret.Prompt" ||
        std::string_view(member) != "Prompt")
        return message;
    auto& watch = **static_cast<std::shared_ptr<CallWatch>*>(data);
    {
        std::lock_guard guard(watch.lock);
        watch.prompting = true;
    }
    watch.changed.notify_all();
    return message;
}

// Cancels the call's cancellable when it runs past the time-out, unless the
// service has put up its prompt by then: a person is answering it, and the
// call waits for them however long they take (it never runs on the
// window's thread).
class Deadline {
public:
    Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
        : watch_(std::make_shared<CallWatch>()), watcher_([this, cancellable, timeout] {
              std::unique_lock guard(watch_->lock);
              if (!watch_->changed.wait_for(guard, timeout,
                                            [this] { return watch_->finished || watch_->prompting; }))
                  g_cancellable_cancel(cancellable);
          }) {
        // The connection the library shares, reached within the time-out too.
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
        if (bus_)
            filter_ = g_dbus_connection_add_filter(
                bus_, watchCall, new std::shared_ptr<CallWatch>(watch_),
                [](gpointer data) { delete static_cast<std::shared_ptr<CallWatch>*>(data); });
    }
    ~Deadline() {
        finish();
        watcher_.join();
        if (bus_) {
            if (filter_) g_dbus_connection_remove_filter(bus_, filter_);
            g_object_unref(bus_);
        }
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // The call has come back: nothing more is cancelled.
    void finish() {
        {
            std::lock_guard guard(watch_->lock);
            watch_->finished = true;
        }
        watch_->changed.notify_all();
    }
    // Whether the service prompted a person during the call.
    bool prompted() {
        std::lock_guard guard(watch_->lock);
        return watch_->prompting;
    }

private:
    std::shared_ptr<CallWatch> watch_;
    std::thread watcher_;
    GDBusConnection* bus_ = nullptr;
    guint filter_ = 0;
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
    const Libsecret* lib = libsecret();
    if (!lib) return false;
    // A lookup answers nothing both for a missing item and for one in a
    // locked collection that it could not unlock; only a search that does
    // not unlock tells them apart.
    Call call;
    GError* error = nullptr;
    Deadline deadline(call.cancellable, timeout_);
    SecretService* secretService = lib->serviceGet(SECRET_SERVICE_NONE, call.cancellable, &error);
    if (!secretService) {
        if (error) g_error_free(error);
        return false;
    }
    GHashTable* attributes =
        lib->attributesBuild(schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
    GList* items =
        lib->serviceSearch(secretService, schema(), attributes, SECRET_SEARCH_ALL, call.cancellable, &error);
    bool locked = false;
    for (GList* at = items; at; at = at->next)
        locked = locked || lib->itemLocked(static_cast<SecretItem*>(at->data));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    if (error) g_error_free(error);
    return locked;
}

platform::KeyringLookup SecretServiceKeyring::find(const std::string& service, const std::string& account) {
    if (!sessionBusReachable()) return {platform::keyringNotAvailable, {}};
    const Libsecret* lib = libsecret();
    if (!lib) return {platform::keyringNotAvailable, {}};
    std::lock_guard guard(lock_);
    Call call;
    GError* error = nullptr;
    gchar* secret = nullptr;
    {
        Deadline deadline(call.cancellable, timeout_);
        secret = lib->lookup(schema(), call.cancellable, &error, "service", service.c_str(), "account",
                             account.c_str(), nullptr);
    }
    if (error) return {statusOf(*lib, error), {}};
    if (!secret)
        return {lockedItemExists(service, account) ? statusLocked : platform::keyringItemNotFound, {}};
    std::string value(secret);
    lib->passwordFree(secret);
    return {platform::keyringSuccess, std::move(value)};
}

int SecretServiceKeyring::store(const std::string& service, const std::string& account,
                                const std::string& value) {
    if (!sessionBusReachable()) return platform::keyringNotAvailable;
    const Libsecret* lib = libsecret();
    if (!lib) return platform::keyringNotAvailable;
    std::lock_guard guard(lock_);
    Call call;
    GError* error = nullptr;
    const std::string label = service + " " + account;
    gboolean stored = FALSE;
    bool prompted = false;
    {
        Deadline deadline(call.cancellable, timeout_);
        // Replaces the value of an item with the same attributes; never a second item.
        stored =
            lib->store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), call.cancellable,
                       &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        deadline.finish();
        prompted = deadline.prompted();
    }
    // The keyring asked the person to make or unlock the default keyring,
    // and they cancelled: it runs, but gives the key no keyring to go in.
    if (!stored && prompted) {
        if (error) g_error_free(error);
        return platform::keyringNoDefault;
    }
    if (error) {
        // The service answered that the default collection it was asked to
        // save in does not exist: it runs, but no default keyring was made.
        const bool noCollection =
            (error->domain == lib->errorQuark() && error->code == SECRET_ERROR_NO_SUCH_OBJECT) ||
            (error->domain == G_DBUS_ERROR &&
             (error->code == G_DBUS_ERROR_UNKNOWN_OBJECT || error->code == G_DBUS_ERROR_UNKNOWN_METHOD));
        if (noCollection) {
            g_error_free(error);
            return platform::keyringNoDefault;
        }
        return statusOf(*lib, error);
    }
    return stored ? platform::keyringSuccess : statusCancelled;
}

int SecretServiceKeyring::remove(const std::string& service, const std::string& account) {
    if (!sessionBusReachable()) return platform::keyringNotAvailable;
    const Libsecret* lib = libsecret();
    if (!lib) return platform::keyringNotAvailable;
    std::lock_guard guard(lock_);
    Call call;
    GError* error = nullptr;
    gboolean removed = FALSE;
    {
        Deadline deadline(call.cancellable, timeout_);
        removed = lib->clear(schema(), call.cancellable, &error, "service", service.c_str(), "account",
                             account.c_str(), nullptr);
    }
    if (error) return statusOf(*lib, error);
    return removed ? platform::keyringSuccess : platform::keyringItemNotFound;
}

}  // namespace stillbrook
