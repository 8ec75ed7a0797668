// The composer pages that the snapshot mode opens through their own hooks:
// the template pages and the simulator capture page. The template workshop
// screens are prepared by their own file; every other name with one of the
// four prefixes opens the capture page against a simulator answered from
// memory, so no developer tools are needed.
#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "quillmere/capture/SimulatorCapturePage.h"
#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/snapshot/SnapshotComposer.h"
#include "quillmere/snapshot/SnapshotTemplates.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/capture/FakeSimRunner.h"
#include "stillbrook/capture/Simctl.h"

namespace quillmere {

namespace {

constexpr std::array<std::string_view, 4> prefixes = {"screenshots-templates", "screenshots-newtemplate",
                                                      "screenshots-tweak", "screenshots-simulator"};
constexpr std::array<std::string_view, 5> workshopScreens = {
    "screenshots-templates", "screenshots-newtemplate", "screenshots-newtemplate-empty", "screenshots-tweak",
    "screenshots-tweak-code"};

// The bundle id of the demo app on the sample simulator.
const std::string demoBundle = "com.vaverezed.app";
// The 6.3-inch iPhone's export size in pixels.
constexpr std::pair<std::int64_t, std::int64_t> iphone63{1206, 2622};
// The shot the capture has reached, the German shots already taken, and the
// shot whose German screen is live.
constexpr int currentShot = 3;
constexpr std::size_t germanTaken = 3;
constexpr std::size_t liveShot = 4;

std::optional<std::string> screenOf(const stillbrook::Shot& shot, const std::string& locale) {
    auto text = shot.texts.find(locale);
    if (text == shot.texts.end()) return std::nullopt;
    return text->second.screen;
}

}  // namespace

void SnapshotComposerP2b::configure(AppModel& model, const std::string& screen) {
    auto begins = [&](std::string_view prefix) { return screen.rfind(prefix, 0) == 0; };
    if (std::none_of(prefixes.begin(), prefixes.end(), begins)) return;
    if (std::find(workshopScreens.begin(), workshopScreens.end(), screen) != workshopScreens.end())
        return configureWorkshop(model, screen);

    page = ComposerPage::simulator();
    auto runner = std::make_shared<stillbrook::FakeSimRunner>(stillbrook::FakeSimRunner::sampleDevices,
                                                              stillbrook::FakeSimRunner::sampleApps);
    runner->xcodeInstalled = screen != "screenshots-simulator-noxcode";
    SimulatorHooks::runner = std::move(runner);
    if (screen == "screenshots-simulator") SimulatorHooks::prepare = prepareCapture;
}

void SnapshotComposerP2b::prepareCapture(SimulatorCaptureState& state) {
    const auto set = state.composer().set ? state.composer().set() : std::nullopt;
    if (!set) return;
    state.setPollLive(false);
    state.setBundleId(demoBundle);
    state.setShot(currentShot);
    std::optional<QImage> live;
    if (set->shots.size() > liveShot) {
        auto file = screenOf(set->shots[liveShot], "de-DE");
        if (auto path = file ? state.composer().files.url(*file) : std::nullopt)
            live = QImage(qs(path->string()));
    }
    state.stage([&](SimulatorCaptureState::Shown& shown) {
        shown.devices = stillbrook::Simctl::parseDevices(stillbrook::FakeSimRunner::sampleDevices);
        shown.device = shown.devices.empty() ? std::nullopt : std::optional(shown.devices.front());
        shown.phase = SimulatorCaptureState::Phase::running;
        shown.locale = "de-DE";
        for (std::size_t i = 0; i < set->shots.size(); ++i) {
            if (auto file = screenOf(set->shots[i], "en-US")) shown.tray.put("en-US", int(i), *file);
            if (i >= germanTaken) continue;
            if (auto file = screenOf(set->shots[i], "de-DE")) shown.tray.put("de-DE", int(i), *file);
        }
        shown.lastSize = iphone63;
        if (live && !live->isNull()) shown.live = std::move(*live);
    });
}

}  // namespace quillmere
