/*
 * Posts notifications over one lasting bus connection and routes clicks back to a handler. post()
 * sends the note on the caller's thread and files its target under the id the service returned;
 * the listener's own thread runs a GLib loop on which the click and close signals arrive, look up
 * that id and remove its entry. The callbacks hold a raw pointer to the shared state, so the
 * destructor stops and joins the thread before the state goes.
 */
#include "stillbrook/platform/NotificationListener.h"

#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "stillbrook/platform/NotifierBus.h"

namespace stillbrook::platform {

struct NotificationListener::State {
    GDBusConnection* bus = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    guint invoked = 0;
    guint closed = 0;
    // Guards targets, which posting threads and the listener's thread both change.
    std::mutex mutex;
    // Held while the handler runs, so that replacing it waits for a click
    // being handled.
    std::mutex handling;
    Opened opened;
    // Posted notifications and what a click on each opens, oldest first.
    std::deque<std::pair<std::uint32_t, std::string>> targets;

    // The caller holds mutex. Taking removes the entry, so a target is delivered at most once:
    // with 5 filed for "app:7", the first take(5) returns "app:7" and a second returns nothing.
    std::optional<std::string> take(std::uint32_t id) {
        for (auto it = targets.begin(); it != targets.end(); ++it) {
            if (it->first != id) continue;
            std::string target = std::move(it->second);
            targets.erase(it);
            return target;
        }
        return std::nullopt;
    }

    static void actionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer data) {
        auto* state = static_cast<State*>(data);
        // g_variant_get needs a value matching its format string, so a signal of another shape is
        // dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
        guint32 id = 0;
        const gchar* action = nullptr;
        // The &s form borrows the string from parameters: action must not be freed or kept beyond
        // this call.
        g_variant_get(parameters, "(u&s)", &id, &action);
        // "default" is the action key that callNotify sends along with a non-empty openTarget.
        if (g_strcmp0(action, "default") != 0) return;
        std::optional<std::string> target;
        {
            std::lock_guard lock(state->mutex);
            target = state->take(id);
        }
        // The target was taken in a scope of its own, so mutex is free again here and the handler
        // may itself call post(). With no handler set, the click is used up without effect.
        std::lock_guard handling(state->handling);
        if (target && state->opened) state->opened(*target);
    }

    static void notificationClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // Some services report the click's closing before the click itself:
        // a notification closed by a click (reason 2) keeps its target.
        if (reason == 2) return;
        std::lock_guard lock(state->mutex);
        // Drops the target of a note that can no longer be clicked; an id that was never filed
        // changes nothing.
        state->take(id);
    }
};

NotificationListener::NotificationListener() : state_(std::make_unique<State>()) {
    std::string reason;
    state_->bus = detail::connectSession(reason);
    // Without a bus there is no context, loop or thread either, and the destructor returns early
    // on the same test.
    if (!state_->bus) return;
    state_->context = g_main_context_new();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    // Signal callbacks run in the context that was the thread's default when
    // they were subscribed: this listener's own, iterated by its thread.
    g_main_context_push_thread_default(state_->context);
    state_->invoked = g_dbus_connection_signal_subscribe(
        state_->bus, detail::service, detail::service, "ActionInvoked", detail::path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &State::actionInvoked, state_.get(), nullptr);
    state_->closed = g_dbus_connection_signal_subscribe(
        state_->bus, detail::service, detail::service, "NotificationClosed", detail::path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &State::notificationClosed, state_.get(), nullptr);
    g_main_context_pop_thread_default(state_->context);
    state_->thread = std::thread([state = state_.get()] {
        g_main_context_push_thread_default(state->context);
        g_main_loop_run(state->loop);
        g_main_context_pop_thread_default(state->context);
    });
}

NotificationListener::~NotificationListener() {
    if (!state_->bus) return;
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->invoked);
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->closed);
    // Quitting from here is safe even before the loop has started running:
    // the quit is queued on the loop's context.
    GSource* stop = g_idle_source_new();
    g_source_set_callback(
        stop,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        state_->loop, nullptr);
    // The context takes its own reference to the source, so the local one can be dropped straight
    // after.
    g_source_attach(stop, state_->context);
    g_source_unref(stop);
    // The thread uses the loop and the context until it returns, so both are released only after
    // the join.
    state_->thread.join();
    g_dbus_connection_close_sync(state_->bus, nullptr, nullptr);
    g_object_unref(state_->bus);
    // Let the unsubscribed callbacks' last references go.
    while (g_main_context_iteration(state_->context, FALSE)) {
    }
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
}

// The bus pointer is set only in the constructor, so it is read without a lock.
bool NotificationListener::available() const {
    return state_->bus != nullptr;
}

// Must not be called from within the handler, which runs with this same non-recursive lock held.
void NotificationListener::onOpen(Opened opened) {
    std::lock_guard lock(state_->handling);
    state_->opened = std::move(opened);
}

NotifyOutcome NotificationListener::post(const DesktopNotification& notification) {
    NotifyOutcome outcome;
    if (!state_->bus) {
        outcome.status = NotifyOutcome::Status::noSessionBus;
        outcome.detail = "no session bus";
        return outcome;
    }
    if (!detail::validNotification(notification)) {
        // The status stays at its default, refused.
        outcome.detail = "the text is not UTF-8";
        return outcome;
    }
    outcome = detail::callNotify(state_->bus, notification);
    if (outcome.status == NotifyOutcome::Status::posted && !notification.openTarget.empty()) {
        std::lock_guard lock(state_->mutex);
        // A service may hand out an id again; removing the earlier entry keeps one target per id,
        // the newest.
        state_->take(outcome.id);
        state_->targets.emplace_back(outcome.id, notification.openTarget);
        // Filing a 257th target drops the oldest, whose click then finds nothing to open.
        if (state_->targets.size() > remembered) state_->targets.pop_front();
    }
    return outcome;
}

}  // namespace stillbrook::platform
