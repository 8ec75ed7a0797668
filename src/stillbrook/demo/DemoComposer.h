#pragma once
// The demo screenshot set: six shots of the neutral demo app (a habit
// tracker) with captions, figures and tags in five languages, each over a
// phone and an iPad screen drawn from the demo pages of the composer's
// resources ("demo/<language>/<kind>.html" and "<kind>-ipad.html"). It is
// written through the composer's own storage, so the composer loads it like
// any set a user made.
//
// Blocking calls: pages are drawn one after another by the composer's
// renderer, which may be used from any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ShotSet.h"

namespace stillbrook {

class ComposerRenderer;
class Wrenlow;
struct ScreenFiles;

namespace DemoComposer {

// The locales the snapshot mode asks for, in order.
const std::vector<std::string>& locales();
// Language of a locale ("en-US" -> "en"); none for a locale without one.
std::optional<std::string> language(std::string_view locale);

// Screen kind of each shot position.
inline constexpr std::array<std::string_view, 6> kinds{"today",    "streak", "calendar",
                                                       "calendar", "stats",  "today"};
// x, y, width, height of the screen shown by the shot at position 3.
inline const std::vector<double> calendarCrop{0.045, 0.148, 0.91, 0.372};
inline constexpr std::size_t croppedShot = 3;

// The text of shot `position` in `language`; none for a language without
// captions or a position past the sixth.
std::optional<ShotText> text(std::string_view language, std::size_t position);

// A drawn device: the page name's suffix, its layout size and image width.
struct Device {
    std::string_view suffix;
    double width;
    double height;
    std::int64_t pixelWidth;
};
inline constexpr std::array<Device, 2> devices{Device{"", 393, 852, 1179}, Device{"-ipad", 820, 1093, 1640}};

// Where the pages come from and who draws them: by default the composer's
// resource folder and the program's one renderer. With `pictures`, the
// pictures of earlier seeds are read from that folder and new ones kept
// there (DemoPictures).
struct Drawing {
    std::optional<std::filesystem::path> pages;
    ComposerRenderer* renderer = nullptr;
    std::optional<std::filesystem::path> pictures;

    static Drawing standard();
};

// Key "<language>/<kind><suffix>" to the stored file name of its picture.
using ScreenMap = std::map<std::string, std::string>;

// Draws every page of the languages (kinds in text order, phone then iPad)
// into the screen store. A missing or unreadable page, or a picture that does
// not encode, is skipped; a render or store failure is thrown, and so is
// CancellationError when `stop` is requested before the next page.
ScreenMap renderScreens(const ScreenFiles& files, const std::vector<std::string>& langs,
                        const Drawing& drawing = Drawing::standard(), std::stop_token stop = {});

// Gives the app a new set "Main" of six shots with the template and locales
// and returns its id. The screens are drawn before anything is written (a
// stop while drawing writes nothing); the set row and its shots go in in one
// transaction, the texts after.
std::int64_t seed(Wrenlow& wrenlow, std::int64_t appId, const std::string& templateId,
                  const std::vector<std::string>& locales, const Drawing& drawing = Drawing::standard(),
                  std::stop_token stop = {});

}  // namespace DemoComposer

}  // namespace stillbrook
