#pragma once
// Whether this session has a bus to connect to: an address given in
// DBUS_SESSION_BUS_ADDRESS, or the user's bus socket ($XDG_RUNTIME_DIR/bus).
// Without either, GIO would start a bus of its own for the display
// (dbus-launch, a child process at every attempt) that no desktop service
// listens on; callers ask this first and go without the bus instead.
namespace stillbrook::platform {

bool sessionBusKnown();

// The address that tells D-Bus clients there is no bus, so that none of
// them starts one; sessionBusKnown() reads it as no bus.
inline constexpr const char* noBusAddress = "disabled:";

// The sentence callers give when there is none.
inline constexpr const char* noSessionBus = "No session bus is running.";

}  // namespace stillbrook::platform
