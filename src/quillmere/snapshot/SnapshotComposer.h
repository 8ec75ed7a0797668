#pragma once
// The screenshot composer's snapshot screens: the demo set written before the
// model exists, the composer's start values (Screenshots tab, a chosen shot,
// the editor or export sheet, a language), the pages of the composer that
// need prepared state (simulator capture, search preview, captions) and the
// waits that let their loads finish. Names beginning with "composer-" write
// the composer's files instead of a picture.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmere/capture/SimulatorCaptureState.h"

class QWidget;

namespace stillbrook {
class Wrenlow;
struct ShotSet;
}  // namespace stillbrook

namespace quillmere {

class AppModel;

namespace SnapshotComposer {
// How long the demo seed and the composer's files may take in all.
inline constexpr double seedLimitSeconds = 90;
inline constexpr double filesLimitSeconds = 240;
// Fills the app with the demo screenshot set (and, for the search-preview
// screens, the demo preview data); nothing for "screenshots-empty". Failures
// are lines; returns when done or once the limit has passed (at the next
// page, which writes nothing more and says so in a line).
void seed(stillbrook::Wrenlow& wrenlow, std::int64_t appId, const std::string& screen, std::ostream& lines,
          double limitSeconds = seedLimitSeconds);
// Screenshots tab and the composer's start values, then the pages' own set-up.
void configure(AppModel& model, const std::string& screen);
// The composer's files of a "composer-" name: a store export or the check
// renders; every outcome is a line. Returns when done or once the limit has
// passed (at the next render; a stopped export leaves no partial folder).
void writeFiles(AppModel& model, const std::string& screen, const std::string& out, std::ostream& lines,
                double limitSeconds = filesLimitSeconds);
// Puts every composer, preview, captions and capture hook back to its start
// value (tests; a snapshot process draws one picture).
void resetHooks();
// Waits while composer thumbnails are drawn or queued, at most `bound` seconds.
void waitForThumbnails(double bound);
}  // namespace SnapshotComposer

namespace SnapshotComposerP2b {
// The template and simulator pages: acts on names beginning with
// "screenshots-templates", "screenshots-newtemplate", "screenshots-tweak" or
// "screenshots-simulator".
void configure(AppModel& model, const std::string& screen);
// What the capture page shows mid-capture: devices, the app, the tray of the
// set's English screens and three German ones, the fourth shot current and
// the fifth shot's German screen as the live picture. Nothing without a set.
void prepareCapture(SimulatorCaptureState& state);
}  // namespace SnapshotComposerP2b

namespace SnapshotPreview {
// "screenshots-preview", "screenshots-wall", "screenshots-captions",
// "screenshots-highlight".
const std::set<std::string>& screens();
// The preview, captions and editor start values of those screens from the
// --pv-* options and --locale; nothing for any other name.
void configure(const std::string& screen);
// Four passes: wait for the preview and captions loads, then the thumbnails,
// then lay the host out and let it draw.
void settle(QWidget& host);
// The canned caption ideas: German for a language beginning with "de",
// English otherwise.
const std::string& cannedIdeas(const std::string& locale);
}  // namespace SnapshotPreview

}  // namespace quillmere
