// Whether the session has a bus: without an address or the user's bus
// socket, nothing connects (GIO would otherwise start a private bus for the
// display with a child process at every attempt, which no desktop service
// listens on).
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "stillbrook/platform/NotifierBus.h"
#include "stillbrook/platform/SessionBusAddress.h"

using namespace stillbrook;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

struct BusCase {
    const char* name;
    const char* address;  // null: unset
    bool socket;          // a "bus" entry in XDG_RUNTIME_DIR
    bool known;
};

class SessionBusAddress : public ::testing::TestWithParam<BusCase> {};

TEST_P(SessionBusAddress, IsKnownFromTheAddressOrTheUsersSocket) {
    const auto& c = GetParam();
    TempDir runtime;
    if (c.socket) testsupport::writeFile(runtime.path() / "bus", "");
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
    ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().c_str());
    EXPECT_EQ(platform::sessionBusKnown(), c.known);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionBusAddress,
                         ::testing::Values(BusCase{"AddressGiven", "unix:path=/run/user/1000/bus", false,
                                                   true},
                                           BusCase{"SocketOnly", nullptr, true, true},
                                           BusCase{"EmptyAddressAndSocket", "", true, true},
                                           BusCase{"EmptyAddressNoSocket", "", false, false},
                                           BusCase{"Neither", nullptr, false, false},
                                           // The address that tells clients there is none.
                                           BusCase{"NoBusAddress", "disabled:", false, false},
                                           BusCase{"NoBusAddressAndSocket", "disabled:", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionBusAddressConnect, WithoutABusNothingIsTriedAndTheReasonSaysSo) {
    TempDir runtime;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().c_str());
    std::string reason;
    GDBusConnection* bus = platform::detail::connectSession(reason);
    EXPECT_EQ(bus, nullptr);
    // The sentence is ours, not that of a bus launch that failed.
    EXPECT_EQ(reason, platform::noSessionBus);
}

}  // namespace
