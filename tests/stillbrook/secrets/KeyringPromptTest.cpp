// The keyring's own prompt, against a stand-in Secret Service on a private
// session bus (the secrets.keyring_prompt test, through without-keyring.sh):
// it has no default collection, so a save makes the service ask the person
// to create one, as gnome-keyring does. The save waits for the person past
// the call's time-out, and a prompt they cancel is said as no default
// keyring, not as no keyring running. A service that never answers is still
// given up on at the time-out.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "stillbrook/platform/Keyring.h"
#include "stillbrook/secrets/KeychainStore.h"
#include "stillbrook/secrets/SecretServiceKeyring.h"

using namespace stillbrook;

namespace {

const char* const interfaces = R"(<node>
  <interface name='org.freedesktop.Secret.Service'>
    <method name='OpenSession'>
      <arg type='s' direction='in'/><arg type='v' direction='in'/>
      <arg type='v' direction='out'/><arg type='o' direction='out'/>
    </method>
    <method name='ReadAlias'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>
    <method name='CreateCollection'>
      <arg type='a{sv}' direction='in'/><arg type='s' direction='in'/>
      <arg type='o' direction='out'/><arg type='o' direction='out'/>
    </method>
    <method name='SearchItems'>
      <arg type='a{ss}' direction='in'/><arg type='ao' direction='out'/><arg type='ao' direction='out'/>
    </method>
    <method name='Unlock'>
      <arg type='ao' direction='in'/><arg type='ao' direction='out'/><arg type='o' direction='out'/>
    </method>
    <property name='Collections' type='ao' access='read'/>
  </interface>
  <interface name='org.freedesktop.Secret.Prompt'>
    <method name='Prompt'><arg type='s' direction='in'/></method>
    <method name='Dismiss'/>
    <signal name='Completed'><arg type='b'/><arg type='v'/></signal>
  </interface>
</node>)";

constexpr const char* promptPath = "/org/freedesktop/secrets/prompt/1";

// The stand-in: the name org.freedesktop.secrets on its own connection,
// served on a thread of its own. A keyring without a default collection,
// whose CreateCollection answers with a prompt.
class FakeSecretService {
public:
    FakeSecretService() : context_(g_main_context_new()) {
        thread_ = std::thread([this] { serve(); });
        std::unique_lock guard(lock_);
        ready_.wait(guard, [this] { return started_; });
    }
    ~FakeSecretService() {
        g_main_context_invoke(
            context_,
            [](gpointer data) {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_context_unref(context_);
    }
    bool owned() const { return owned_; }
    // From now on the service takes calls and never answers them.
    std::atomic<bool> silent{false};
    std::atomic<int> prompts{0};
    // Times the program dismissed the prompt itself.
    std::atomic<int> dismissals{0};
    // The person closes the prompt: cancelled, or done.
    void answerPrompt(bool cancelled) {
        auto* args = new std::pair<FakeSecretService*, bool>(this, cancelled);
        g_main_context_invoke(
            context_,
            [](gpointer data) {
                auto* pair = static_cast<std::pair<FakeSecretService*, bool>*>(data);
                g_dbus_connection_emit_signal(
                    pair->first->bus_, nullptr, promptPath, "org.freedesktop.Secret.Prompt", "Completed",
                    g_variant_new("(bv)", pair->second, g_variant_new_object_path("/")), nullptr);
                delete pair;
                return G_SOURCE_REMOVE;
            },
            args);
    }

private:
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeSecretService*>(data);
        const std::string name(method);
        if (self->silent) {
            // Kept, never answered: a hung service.
            self->unanswered_ = invocation;
            return;
        }
        if (name == "OpenSession") {
            GVariant* in = g_dbus_method_invocation_get_parameters(invocation);
            const gchar* algorithm = nullptr;
            g_variant_get_child(in, 0, "&s", &algorithm);
            if (std::string(algorithm) != "plain") {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.NotSupported", "Only plain sessions here");
                return;
            }
            g_dbus_method_invocation_return_value(
                invocation,
                g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/1"));
        } else if (name == "ReadAlias") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/"));
        } else if (name == "CreateCollection") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", "/", promptPath));
        } else if (name == "SearchItems") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(aoao)", nullptr, nullptr));
        } else if (name == "Unlock") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(aoo)", nullptr, "/"));
        } else if (name == "Prompt") {
            ++self->prompts;
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else if (name == "Dismiss") {
            ++self->dismissals;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            self->answerPrompt(true);
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       method);
        }
    }
    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GError**, gpointer) {
        return g_variant_new_objv(nullptr, 0);
    }
    void serve() {
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        GError* error = nullptr;
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        bus_ = address ? g_dbus_connection_new_for_address_sync(
                             address,
                             GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                             nullptr, nullptr, &error)
                       : nullptr;
        if (error) g_clear_error(&error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interfaces, nullptr);
        if (bus_ && node) {
            static const GDBusInterfaceVTable vtable = {call, property, nullptr, {}};
            g_dbus_connection_register_object(bus_, "/org/freedesktop/secrets", node->interfaces[0], &vtable,
                                              this, nullptr, nullptr);
            g_dbus_connection_register_object(bus_, promptPath, node->interfaces[1], &vtable, this, nullptr,
                                              nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) {
                guint32 answer = 0;
                g_variant_get(reply, "(u)", &answer);
                owned_ = answer == 1;
                g_variant_unref(reply);
            }
        }
        {
            std::lock_guard guard(lock_);
            started_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        if (unanswered_)
            g_dbus_method_invocation_return_dbus_error(unanswered_, "org.freedesktop.DBus.Error.Failed",
                                                       "gone");
        if (node) g_dbus_node_info_unref(node);
        if (bus_) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
    }

    GMainContext* context_;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    GDBusMethodInvocation* unanswered_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable ready_;
    bool started_ = false;
    bool owned_ = false;
};

class KeyringPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("TESSARINE_PROMPTING_KEYRING"))
            GTEST_SKIP() << "runs on its own D-Bus session through the secrets.keyring_prompt test";
        service.emplace();
        ASSERT_TRUE(service->owned()) << "the stand-in could not take the keyring's name";
    }
    // The call's own time-out, short: the waits below run far past it.
    static constexpr std::chrono::milliseconds timeout{300};
    // Made only on the private bus: elsewhere it would take the name on the user's own.
    std::optional<FakeSecretService> service;
    KeychainStore store{KeychainStore::defaultService, std::make_shared<SecretServiceKeyring>(timeout)};
};

// What a save ended with: its status and sentence.
struct Saved {
    int status = platform::keyringSuccess;
    std::string sentence;
};

Saved save(KeychainStore& store) {
    try {
        store.set("asc.key", "-----BEGIN PRIVATE KEY-----");
    } catch (const KeychainError& error) {
        return {error.status(), error.what()};
    }
    return {};
}

}  // namespace

TEST_F(KeyringPrompt, TheSaveWaitsForThePersonAndACancelledPromptSaysThereIsNoDefaultKeyring) {
    auto saving = std::async(std::launch::async, [&] { return save(store); });
    // The service puts up its prompt to make the default keyring.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (service->prompts == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(service->prompts, 1);
    // Long past the call's time-out the person is still at the prompt: the
    // save waits, and the program dismisses nothing.
    EXPECT_EQ(saving.wait_for(timeout * 5), std::future_status::timeout);
    EXPECT_EQ(service->dismissals, 0);
    service->answerPrompt(true);
    ASSERT_EQ(saving.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const Saved saved = saving.get();
    EXPECT_EQ(saved.status, platform::keyringNoDefault);
    EXPECT_EQ(
        saved.sentence,
        "There is no default keyring, or it is locked, so Tessarine can't save the key; create or unlock a "
        "default keyring and try again.");
    EXPECT_EQ(service->dismissals, 0);
}

TEST_F(KeyringPrompt, AServiceThatNeverAnswersIsGivenUpOnAtTheTimeOut) {
    service->silent = true;
    auto saving = std::async(std::launch::async, [&] { return save(store); });
    ASSERT_EQ(saving.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const Saved saved = saving.get();
    EXPECT_EQ(saved.status, platform::keyringNotAvailable) << saved.sentence;
    EXPECT_EQ(service->prompts, 0);
}
