// Posts one rank-change style notification the way the background check does
// on the default database (a connection for the one note, closed at once)
// and ends.
//   post_notification <open target>
#include "stillbrook/platform/Notifier.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    auto outcome = stillbrook::platform::notifyApplication(
        {"Focus Timer moved up", "Now #3 for \"pomodoro\" in US", argv[1]});
    return outcome.status == stillbrook::platform::NotifyOutcome::Status::posted ? 0 : 1;
}
