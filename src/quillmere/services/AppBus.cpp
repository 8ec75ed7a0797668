#include "quillmere/services/AppBus.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "quillmere/services/SessionBus.h"

namespace quillmere {

namespace {

constexpr const char* interfaceName = "org.freedesktop.Application";
constexpr const char* otherDatabaseError = "app.tessarine.Tessarine.Error.OtherDatabase";
// The longest wait for the running window's answer.
constexpr int forwardTimeoutMs = 10000;

constexpr const char* introspection =
    "<node>"
    " <interface name='org.freedesktop.Application'>"
    "  <method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "  <method name='Open'>"
    "   <arg type='as' name='uris' direction='in'/>"
    "   <arg type='a{sv}' name='platform_data' direction='in'/>"
    "  </method>"
    "  <method name='ActivateAction'>"
    "   <arg type='s' name='action_name' direction='in'/>"
    "   <arg type='av' name='parameter' direction='in'/>"
    "   <arg type='a{sv}' name='platform_data' direction='in'/>"
    "  </method>"
    " </interface>"
    "</node>";

// The platform-data key that carries a database path that is not UTF-8,
// as its bytes: a D-Bus text must be UTF-8, and a path is any bytes.
constexpr const char* databaseBytesKey = "x-tessarine-db-bytes";

// The database named in a request's platform data, if any.
std::optional<std::string> databaseOf(GVariant* platformData) {
    if (!platformData) return std::nullopt;
    if (GVariant* bytes = g_variant_lookup_value(platformData, databaseBytesKey, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
        std::string path(data ? data : "", data ? size : 0);
        g_variant_unref(bytes);
        // A bytestring may carry its own terminating NUL.
        if (!path.empty() && path.back() == '\0') path.pop_back();
        return path;
    }
    const gchar* path = nullptr;
    if (g_variant_lookup(platformData, databaseKey, "&s", &path) && path) return std::string(path);
    return std::nullopt;
}

// The desktop's focus tokens this start was given, as the platform data
// of org.freedesktop.Application carries them.
constexpr const char* activationTokenKey = "activation-token";
constexpr const char* startupIdKey = "desktop-startup-id";

// A focus token from the platform data: text, bounded, else empty.
std::string tokenOf(GVariant* platformData, const char* key) {
    if (!platformData) return {};
    const gchar* token = nullptr;
    if (!g_variant_lookup(platformData, key, "&s", &token) || !token) return {};
    const std::string text(token);
    return text.size() <= AppBus::maxTokenLength ? text : std::string();
}

GVariant* platformData(const std::string& dbPath) {
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
    // The focus tokens the desktop gave this start go to the running window,
    // which raises itself with them.
    for (const auto& [key, variable] : {std::pair{activationTokenKey, "XDG_ACTIVATION_TOKEN"},
                                        std::pair{startupIdKey, "DESKTOP_STARTUP_ID"}}) {
        const char* token = std::getenv(variable);
        if (token && *token && std::strlen(token) <= AppBus::maxTokenLength &&
            g_utf8_validate(token, -1, nullptr))
            g_variant_builder_add(&data, "{sv}", key, g_variant_new_string(token));
    }
    if (g_utf8_validate(dbPath.data(), gssize(dbPath.size()), nullptr)) {
        g_variant_builder_add(&data, "{sv}", databaseKey, g_variant_new_string(dbPath.c_str()));
    } else {
        // The bytes themselves, and for a window that reads only the text a
        // spelling no file of its own has (every stray byte made U+FFFD), so
        // that no window takes such a start as one on its own database.
        g_variant_builder_add(&data, "{sv}", databaseBytesKey, g_variant_new_bytestring(dbPath.c_str()));
        gchar* shown = g_utf8_make_valid(dbPath.data(), gssize(dbPath.size()));
        g_variant_builder_add(&data, "{sv}", databaseKey, g_variant_new_string(shown));
        g_free(shown);
    }
    return g_variant_builder_end(&data);
}

// The database's own path with every link and "." or ".." resolved, as far
// as it exists; the text as it is where that fails.
std::string resolved(const std::string& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    auto real = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : real.string();
}

// How the bus answered a request for a name.
enum class NameAnswer {
    owner,   // this connection owns it now (or already did)
    queued,  // another connection owns it; this one takes it when that one lets go
    taken,   // another connection owns it (asked without queueing)
    failed,  // no answer; the reason is in `detail`
};

// Asks the bus for `name`, queueing behind its owner when `queue`.
NameAnswer requestName(GDBusConnection* bus, const std::string& name, bool queue, std::string& detail) {
    GError* error = nullptr;
    const guint32 flags = queue ? 0 : guint32(G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), flags), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        forwardTimeoutMs, nullptr, &error);
    if (!reply) {
        detail = takeErrorText(error);
        return NameAnswer::failed;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // 1: now the owner; 2: in the queue; 3: another connection owns it; 4: already was.
    if (answer == 1 || answer == 4) return NameAnswer::owner;
    return answer == 2 ? NameAnswer::queued : NameAnswer::taken;
}

void releaseName(GDBusConnection* bus, const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, forwardTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

// The unique name of the connection that owns `name` now; empty when none.
std::string ownerOf(GDBusConnection* bus, const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, forwardTimeoutMs, nullptr, nullptr);
    if (!reply) return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string text = owner ? owner : "";
    g_variant_unref(reply);
    return text;
}

// Whether the call failed because the connection called has gone.
bool calleeGone(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

// Calls `method` of the application at `name` (never starting it); the
// reply, or null with the error.
GVariant* callApplication(GDBusConnection* bus, const std::string& name, const char* method, GVariant* call,
                          GError** error) {
    return g_dbus_connection_call_sync(bus, name.c_str(), applicationPath, interfaceName, method, call,
                                       nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, forwardTimeoutMs, nullptr,
                                       error);
}

}  // namespace

bool sameDatabase(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // A file not made yet, or one place spelt two ways.
    if (resolved(a) == resolved(b)) return true;
    std::error_code error;
    if (!std::filesystem::equivalent(a, b, error) || error) return false;
    // Two names of one file (a hard link) are two databases to SQLite, each
    // with a log of its own, and such a file is refused as it opens: a
    // start on the other name is not handed to the window on this one, so
    // it says why it cannot open the file.
    const auto links = std::filesystem::hard_link_count(a, error);
    return !error && links <= 1;
}

std::string AppBus::nameFor(const std::string& dbPath) {
    // FNV-1a over the resolved path: a bus name holds only letters, digits
    // and "_", and a rare clash only costs a refused hand-over (the owner
    // compares the databases themselves).
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : resolved(dbPath)) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = std::string(applicationId) + ".Db";
    for (int shift = 60; shift >= 0; shift -= 4) name += digits[(hash >> shift) & 0xF];
    return name;
}

struct AppBus::State {
    std::string dbPath;
    std::unique_ptr<SessionBus> bus;
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    std::mutex mutex;
    Handler handler;
    std::deque<Request> pending;

    void deliver(Request request) {
        std::unique_lock lock(mutex);
        if (!handler) {
            pending.push_back(std::move(request));
            return;
        }
        Handler current = handler;
        lock.unlock();
        current(request);
    }

    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* state = static_cast<State*>(data);
        Request request;
        GVariant* platform = nullptr;
        if (g_strcmp0(method, "Activate") == 0) {
            platform = g_variant_get_child_value(parameters, 0);
        } else if (g_strcmp0(method, "Open") == 0) {
            GVariant* uris = g_variant_get_child_value(parameters, 0);
            const gsize count = std::min<gsize>(g_variant_n_children(uris), maxTargets);
            for (gsize i = 0; i < count; ++i) {
                const gchar* uri = nullptr;
                g_variant_get_child(uris, i, "&s", &uri);
                request.targets.emplace_back(uri);
            }
            g_variant_unref(uris);
            platform = g_variant_get_child_value(parameters, 1);
        } else {
            // ActivateAction: "open" with one text parameter, the target.
            const gchar* action = nullptr;
            GVariant* arguments = nullptr;
            g_variant_get(parameters, "(&s@av@a{sv})", &action, &arguments, &platform);
            const bool known = g_strcmp0(action, "open") == 0 && g_variant_n_children(arguments) == 1;
            GVariant* target = known ? g_variant_get_child_value(arguments, 0) : nullptr;
            GVariant* text = target ? g_variant_get_variant(target) : nullptr;
            if (text && g_variant_is_of_type(text, G_VARIANT_TYPE_STRING))
                request.targets.emplace_back(g_variant_get_string(text, nullptr));
            request.clicked = true;
            if (text) g_variant_unref(text);
            if (target) g_variant_unref(target);
            g_variant_unref(arguments);
            if (request.targets.empty()) {
                g_variant_unref(platform);
                g_dbus_method_invocation_return_dbus_error(invocation,
                                                           "org.freedesktop.DBus.Error.NotSupported",
                                                           "The only action is \"open\" with one target.");
                return;
            }
        }
        auto asked = databaseOf(platform);
        request.activationToken = tokenOf(platform, activationTokenKey);
        request.startupId = tokenOf(platform, startupIdKey);
        g_variant_unref(platform);
        if (asked && !sameDatabase(*asked, state->dbPath)) {
            g_dbus_method_invocation_return_dbus_error(invocation, otherDatabaseError,
                                                       "The running window has another database open.");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        state->deliver(std::move(request));
    }

    ~State() {
        if (registration) g_dbus_connection_unregister_object(bus->connection(), registration);
        bus.reset();
        if (node) g_dbus_node_info_unref(node);
    }
};

std::unique_ptr<AppBus> AppBus::start(const std::string& dbPath, const std::vector<std::string>& targets) {
    std::unique_ptr<AppBus> self(new AppBus);
    self->state_ = std::make_unique<State>();
    State& state = *self->state_;
    state.dbPath = dbPath;
    state.bus = SessionBus::connect(self->detail_);
    if (!state.bus) return self;
    GDBusConnection* bus = state.bus->connection();

    // Requests are answered on the bus's own thread, so that one arriving
    // while the window starts waits in `pending` rather than in a loop
    // nobody runs yet.
    state.node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable = {&State::methodCall, nullptr, nullptr, {}};
    GError* error = nullptr;
    state.bus->onThread([&] {
        state.registration = g_dbus_connection_register_object(
            bus, applicationPath, g_dbus_node_info_lookup_interface(state.node, interfaceName), &vtable,
            &state, nullptr, &error);
    });
    if (!state.registration) {
        self->detail_ = takeErrorText(error);
        return self;
    }
    state.bus->start();

    // A request for this start's window: bring it forward, or open the
    // targets.
    auto request = [&] {
        if (targets.empty())
            return std::make_pair("Activate", g_variant_new("(@a{sv})", platformData(dbPath)));
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const auto& target : targets) {
            if (g_utf8_validate(target.data(), gssize(target.size()), nullptr))
                g_variant_builder_add(&uris, "s", target.c_str());
        }
        return std::make_pair("Open", g_variant_new("(as@a{sv})", &uris, platformData(dbPath)));
    };

    // Every window holds a name of its database's own, where a later start
    // on the database finds it whichever window owns the application's name
    // (the one the desktop and its notifications call).
    const std::string ownName = nameFor(dbPath);
    {
        auto [method, call] = request();
        if (GVariant* reply = callApplication(bus, ownName, method, call, &error)) {
            g_variant_unref(reply);
            self->outcome_ = Outcome::forwarded;
            return self;
        }
        // No window on this database (or, by a rare clash of names, one on
        // another that refused): go on as if none ran.
        g_clear_error(&error);
    }
    // Asked with a place in the queue: a window that runs beside the owner
    // (on another database) takes the application's name when the owner
    // closes, so that the desktop's launcher and a click on a notification
    // still reach a window rather than starting one on the default database.
    const auto answer = requestName(bus, applicationId, true, self->detail_);
    if (answer == NameAnswer::failed) return self;
    std::string ignored;
    if (answer == NameAnswer::owner) {
        self->outcome_ = Outcome::owner;
        requestName(bus, ownName, false, ignored);
        self->detail_.clear();
        return self;
    }

    // Another process owns the name: hand it this start's request. It is
    // called by its unique name, so that a call made as the name passes to
    // this process never comes back to it; when the owner has gone meanwhile,
    // the new owner is asked (this process, when it was next).
    const std::string ownUnique = g_dbus_connection_get_unique_name(bus);
    GVariant* reply = nullptr;
    for (int attempt = 0; attempt < 3 && !reply; ++attempt) {
        const std::string owner = ownerOf(bus, applicationId);
        if (owner.empty() || owner == ownUnique) {
            self->outcome_ = Outcome::owner;
            requestName(bus, ownName, false, ignored);
            self->detail_.clear();
            return self;
        }
        g_clear_error(&error);
        auto [method, call] = request();
        reply = callApplication(bus, owner, method, call, &error);
        if (!reply && !calleeGone(error)) break;
    }
    if (reply) {
        g_variant_unref(reply);
        releaseName(bus, applicationId);
        self->outcome_ = Outcome::forwarded;
        return self;
    }
    gchar* remote = g_dbus_error_get_remote_error(error);
    const bool otherDatabase = g_strcmp0(remote, otherDatabaseError) == 0;
    g_free(remote);
    if (!otherDatabase) {
        self->detail_ = takeErrorText(error);
        return self;
    }
    g_error_free(error);
    error = nullptr;
    self->detail_ =
        "the running window has another database open; this window takes the name when that one closes";
    // That window serves another database: this one's window, if one runs,
    // holds its own name; else this process takes it.
    if (requestName(bus, ownName, false, ignored) != NameAnswer::taken) return self;
    auto [again, callAgain] = request();
    reply = callApplication(bus, ownName, again, callAgain, &error);
    if (reply) {
        g_variant_unref(reply);
        releaseName(bus, applicationId);
        self->outcome_ = Outcome::forwarded;
        self->detail_.clear();
        return self;
    }
    self->detail_ += "; the window on this database did not answer: " + takeErrorText(error);
    return self;
}

bool AppBus::handOn(const std::string& dbPath, const std::string& target) {
    if (!state_ || !state_->bus || !g_utf8_validate(target.data(), gssize(target.size()), nullptr))
        return false;
    GVariantBuilder parameter;
    g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&parameter, "v", g_variant_new_string(target.c_str()));
    GError* error = nullptr;
    GVariant* reply =
        callApplication(state_->bus->connection(), nameFor(dbPath), "ActivateAction",
                        g_variant_new("(sav@a{sv})", "open", &parameter, platformData(dbPath)), &error);
    if (!reply) {
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

AppBus::~AppBus() = default;

SessionBus* AppBus::bus() const {
    return state_ ? state_->bus.get() : nullptr;
}

void AppBus::onRequest(Handler handler) {
    if (!state_) return;
    std::deque<Request> waiting;
    {
        std::lock_guard lock(state_->mutex);
        state_->handler = handler;
        if (handler) waiting.swap(state_->pending);
    }
    for (const auto& request : waiting) handler(request);
}

}  // namespace quillmere
