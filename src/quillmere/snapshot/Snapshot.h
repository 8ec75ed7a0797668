#pragma once
// The snapshot mode: renders one named screen of the application, in a
// prepared state, into a PNG for the documentation, without a display. It
// builds the real facade, model and main window over a fresh demo database or
// over a copy of a database named with --db (the named file is never
// written), sets the screen's state, lets it settle by pumping events in
// short slices and draws the never-shown window into an image at device
// pixel ratio 2.
#include <QImage>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/model/TrackedApp.h"

class QWidget;

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class AppModel;

namespace Snapshot {

// The pixel density of every capture.
inline constexpr double pixelRatio = 2;

// What the command line asks for: the two arguments after --snapshot and
// the options the entry point reads.
struct Request {
    std::string screen;
    std::string out;
    std::string seed = "demo";
    bool light = false;
    std::optional<std::string> db;
    std::optional<std::int64_t> app;
    std::optional<std::string> tab;
    std::optional<std::string> market;
};

// The whole mode: chooses the off-screen platform and the look before the
// application exists, then runs once. Every outcome is a line: what was
// written goes to `lines` with status 0, a refusal (an unknown screen, a
// database that cannot be opened, a picture that cannot be written) to
// `refusals` with status 1.
int mode(const std::vector<std::string>& arguments, const Request& request, std::ostream& lines,
         std::ostream& refusals);

// One pass; the application must exist. False when it refused, after
// saying why on `refusals`; nothing is written then.
bool run(const Request& request, std::ostream& lines, std::ostream& refusals);
// The same with every line on one stream.
void run(const Request& request, std::ostream& lines);

// ---- Screen state (SnapshotScreens.cpp) ----
// The screen names the mode draws over the demo (`namedDatabase` false) or
// over a copy of a database named with --db, in text order. Beside them,
// every name beginning with "screenshots" or "composer-" is the composer's
// (its pages, or its files), and over the demo every name beginning with
// "firstrun" a first-run moment, which that step judges itself.
const std::vector<std::string>& screenNames(bool namedDatabase);
// Whether the name is one of the above; over a named database each may end
// in "-play" (Google Play's).
bool knownScreen(const std::string& screen, bool namedDatabase);
// The one sentence that refuses an unknown screen, naming the known ones.
std::string unknownScreen(const std::string& screen, bool namedDatabase);

// Sets a demo screen's state; false after printing the unknown-screen line.
bool configureDemo(AppModel& model, stillbrook::Wrenlow& wrenlow, const std::string& screen,
                   const stillbrook::DemoSeed::Focus& focus, std::ostream& lines);
// The state of the screens over a named database, after the model is built.
void configureExternal(AppModel& model, const std::string& screen, const std::optional<std::string>& tab,
                       const std::optional<std::string>& market);
// The Search Ads web session the signed-in and expired settings pictures show.
std::string demoWebSession(bool expired);
// The publish plan of the stored audit, without App Store Connect.
std::optional<stillbrook::PublishPlan> demoPlan(stillbrook::Wrenlow& wrenlow,
                                                const std::optional<stillbrook::TrackedApp>& app);
void demoAI(AppModel& model);
void keepDemoChanges(AppModel& model, stillbrook::Wrenlow& wrenlow);
// Store ids to icon addresses of the demo, written into apps and top lists.
void fillIcons(stillbrook::Wrenlow& wrenlow);
// The message a "report-problem" picture shows typed in.
extern const char* const problemSample;
// "report-problem" (the support sheet for a problem with the sample message,
// its diagnostics shown with "--show-diagnostics") and "send-feedback".
void configureSupportScreens(AppModel& model, const std::string& screen);
// The report names: writes the report file through the program's own
// writer; false after saying on `refusals` why nothing was written.
bool writeReport(AppModel& model, const std::string& screen, const std::string& out, std::ostream& lines,
                 std::ostream& refusals);

// ---- Waiting and drawing (SnapshotRender.cpp) ----
// Runs the event loop for the given seconds, in slices of at most `slice`.
void pump(double seconds, double slice = 0.05);
// Runs the event loop in slices until `done` answers true or `bound`
// seconds have passed; whether it was done.
bool pumpUntil(const std::function<bool()>& done, double bound, double slice = 0.05);
// Keeps the wall clock and the drawing going for `seconds`: events in slices
// of 1/120 s, each followed by a synchronous layout and repaint of the host.
void drawFor(QWidget& host, double seconds);
// Draws the widget and its children into an image of its size × pixelRatio.
QImage capture(QWidget& host);

}  // namespace Snapshot

}  // namespace quillmere
