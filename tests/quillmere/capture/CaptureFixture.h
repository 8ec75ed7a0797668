#pragma once
// A composer stand-in for the capture page: a screenshot set in memory, a
// screen store in a temporary folder, and records of what the page handed
// back (the set with its screens, page changes, confirmations).
#include <gtest/gtest.h>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "quillmere/capture/SimulatorCaptureState.h"
#include "stillbrook/capture/FakeSimRunner.h"
#include "stillbrook/composer/ComposerImageIO.h"

namespace capturetest {

using namespace stillbrook;
using namespace quillmere;

inline std::string png(int w, int h, std::uint8_t r = 40, std::uint8_t g = 90, std::uint8_t b = 200) {
    return *ComposerImageIO::encode(Bitmap::filled(w, h, r, g, b), ComposerFormat::png);
}

// A set of three shots in English and German with captions in English.
inline ShotSet threeShots() {
    ShotSet set;
    set.locales = {"en-US", "de-DE"};
    const char* captions[] = {"Keep your **streaks**", "   ", "Plan every habit of the day, week and month"};
    for (int i = 0; i < 3; ++i) {
        Shot shot;
        shot.id = i + 1;
        shot.position = i;
        shot.texts["en-US"].caption = captions[i];
        set.shots.push_back(shot);
    }
    return set;
}

class ComposerStandIn {
public:
    testsupport::TempDir dir;
    std::optional<ShotSet> set = threeShots();
    std::vector<std::optional<ShotSet>> added;
    int setPageShown = 0;
    std::vector<QString> flashes;
    TrackedApp app = [] {
        TrackedApp a;
        a.name = "Vaverezed: Habit Tracker";
        return a;
    }();

    CaptureComposer composer() {
        CaptureComposer c;
        c.app = app;
        c.files = ScreenFiles(dir.path());
        c.set = [this] { return set; };
        c.locale = [] { return std::string("en-US"); };
        c.addImages = [this](const std::optional<ShotSet>& updated) {
            added.push_back(updated);
            if (updated) set = updated;
        };
        c.showSetPage = [this] { ++setPageShown; };
        c.flash = [this](const QString& text) { flashes.push_back(text); };
        return c;
    }
};

// Waits until the state's work came back and the widgets it rebuilt are shown
// (a child added to a visible widget is shown from the event loop).
inline bool settle(const SimulatorCaptureState& state, int ms = 15000) {
    const bool done = QTest::qWaitFor([&] { return state.pending() == 0; }, ms);
    QCoreApplication::processEvents();
    return done;
}

// The commands a runner received whose first words are these.
inline std::vector<std::vector<std::string>> callsOf(const FakeSimRunner& runner, const std::string& a,
                                                     const std::string& b = "") {
    std::vector<std::vector<std::string>> out;
    for (const auto& call : runner.calls())
        if (call.size() >= 1 && call[0] == a && (b.empty() || (call.size() >= 2 && call[1] == b)))
            out.push_back(call);
    return out;
}

}  // namespace capturetest
