#include "quillmere/services/SessionBus.h"

#include <future>

#include "stillbrook/platform/SessionBusAddress.h"

namespace quillmere {

std::unique_ptr<SessionBus> SessionBus::connect(std::string& reason) {
    // No bus of its own is started for the display: one that no other
    // program of the session listens on serves nothing, and trying costs a
    // child process before the window can open.
    if (!stillbrook::platform::sessionBusKnown()) {
        reason = stillbrook::platform::noSessionBus;
        return nullptr;
    }
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        reason = takeErrorText(error);
        return nullptr;
    }
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!bus) {
        reason = takeErrorText(error);
        return nullptr;
    }
    std::unique_ptr<SessionBus> self(new SessionBus);
    self->bus_ = bus;
    self->context_ = g_main_context_new();
    self->loop_ = g_main_loop_new(self->context_, FALSE);
    return self;
}

void SessionBus::onThread(const std::function<void()>& registration) {
    if (!thread_.joinable()) {
        g_main_context_push_thread_default(context_);
        registration();
        g_main_context_pop_thread_default(context_);
        return;
    }
    // The running thread owns the context: the registration runs there, and
    // this thread waits for it.
    struct Call {
        const std::function<void()>* registration;
        std::promise<void> done;
    } call{&registration, {}};
    auto done = call.done.get_future();
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Call*>(data);
            (*pending->registration)();
            pending->done.set_value();
            return G_SOURCE_REMOVE;
        },
        &call);
    done.wait();
}

void SessionBus::start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([context = context_, loop = loop_] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
}

SessionBus::~SessionBus() {
    // Quitting from here is safe even before the loop runs: the quit waits
    // on the loop's own context.
    GSource* stop = g_idle_source_new();
    g_source_set_callback(
        stop,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(stop, context_);
    g_source_unref(stop);
    if (thread_.joinable()) thread_.join();
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

}  // namespace quillmere
