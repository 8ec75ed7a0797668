/*
 * Gives caption tests a real store in a temporary folder and a host built from callbacks, so a
 * test sets the answers first and reads afterwards what the model did. Verdicts and AI answers go
 * in through members of the fixture; prompts, routes, published sets, toasts and save requests are
 * collected in others. Measurements and AI runs finish in the background, so a test calls settle()
 * before it reads their results.
 */
#pragma once
// A screenshot set of a habit app, its board in the United States and a
// host whose measurements and AI answers the test decides.
#include <gtest/gtest.h>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>

#include "BoardRows.h"
#include "FacadeStorage.h"
#include "Instrumented.h"
#include "TempDir.h"
#include "quillmere/captions/CaptionsModel.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Records.h"

namespace captionstest {

using namespace stillbrook;
using namespace quillmere;

using captionfixtures::boardRow;

inline Board habitBoard() {
    Board board;
    // The third value is the rank and the fourth the demand. Ranks 2 and 1 fall in the top 3 and
    // count as winning, 6 and 9 as close, so both tiers hold two phrases.
    board.rows = {boardRow(1, "habit tracker", 2, 62), boardRow(2, "mood journal", 6, 48),
                  boardRow(3, "daily planner", 9, 35), boardRow(4, "streak app", 1, std::nullopt)};
    ListingRow listing;
    listing.storefront = "us";
    listing.locale = "en-US";
    listing.name = "Streaks: Habit Tracker";
    listing.subtitle = "Plan your week";
    board.listingRows = {listing};
    return board;
}

// Shot ids run from 100 and positions from 0. Texts are written just for sets of three or more:
// shots 1 and 3 carry "habit tracker" in English, while shot 2 has German text only. Tests rely on
// that repeat and on that gap.
inline ShotSet habitSet(int shots = 5) {
    ShotSet set;
    set.id = 1;
    set.template_ = "bold";
    set.locales = {"en-US", "de-DE", "nl-NL"};
    for (int i = 0; i < shots; ++i) {
        Shot shot;
        shot.id = 100 + i;
        shot.position = i;
        set.shots.push_back(shot);
    }
    if (shots >= 3) {
        set.shots[0].texts["en-US"].caption = "**Plan** your week";
        set.shots[0].texts["en-US"].subcaption = "The habit tracker for busy days";
        set.shots[0].texts["en-US"].label = "Today";
        set.shots[2].texts["en-US"].caption = "Stay on **track**";
        set.shots[2].texts["en-US"].subcaption = "A habit tracker that sticks";
        set.shots[1].texts["de-DE"].caption = "Dein Habit Tracker";
    }
    return set;
}

class CaptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = std::make_shared<Wrenlow>((dir_.path() / "wrenlow.sqlite").string(), nullptr, nullptr,
                                          nullptr, nullptr);
        db_ = &dbOf(*core_);
        rows_ = &rowsOf(*core_);
        // The app needs a real row, because marks and the tracking switch are stored under its id.
        app_.id = rows_->apps.insertApp("Streaks", std::nullopt, AppKind::mine, {"us", "de"}, "");
        app_.name = "Streaks";
        app_.brief = "Build habits that stick";
        app_.markets = {"us", "de"};
    }

    CaptionsHost host() {
        CaptionsHost h;
        h.app = app_;
        h.board = habitBoard();
        h.history = core_;
        // Read at each call, so a test can change ai_ while a model is alive.
        h.ai = [this] { return ai_; };
        // The measuring callback holds its own copies and needs nothing from the fixture. A
        // verdict_ changed after host() was called therefore has no effect on that host.
        auto measured = measured_;
        auto verdict = verdict_;
        h.measure = [measured, verdict](const ShotSet&, const Shot&, const std::string&,
                                        const std::string& caption, const std::string&) {
            ++*measured;
            return verdict(caption);
        };
        h.runAI = [this](const std::string& prompt, const CaptionsAI& ai) {
            {
                // Runs come from a worker, so both lists grow under the lock, and together: prompt
                // and route at one index belong to the same run.
                std::lock_guard guard(lock_);
                prompts_.push_back(prompt);
                routes_.push_back(ai);
            }
            if (aiError_) throw Error(*aiError_);
            return aiAnswer_;
        };
        h.setChanged = [this](const ShotSet& set) { published_.push_back(set); };
        h.flash = [this](const QString& text) { toasts_.push_back(text); };
        h.saveSoon = [this] { ++saves_; };
        h.today = [] { return std::string("2026-12-18"); };
        return h;
    }

    // Waits for measurements and AI runs, and lets new widgets show.
    static bool settle() {
        bool done = QTest::qWaitFor([] { return P2aLoads::pending == 0; },
                                    static_cast<int>(testsupport::scaled(20000)));
        // Results can post further events, such as widgets to show, so a few more rounds follow
        // once nothing is pending.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return done;
    }

    // Declared first and so destroyed last: the folder outlives core_, which keeps its database
    // file there.
    testsupport::TempHome dir_;
    std::shared_ptr<Wrenlow> core_;
    // Borrowed from core_, like rows_ below; neither is deleted here.
    Database* db_ = nullptr;
    RowStores* rows_ = nullptr;
    TrackedApp app_;
    std::shared_ptr<std::atomic<int>> measured_ = std::make_shared<std::atomic<int>>(0);
    std::function<CaptionFit(const std::string&)> verdict_ = [](const std::string& caption) {
        // Length stands in for a real measurement: up to 20 characters gives fits(1), 21 to 30
        // fits(2), and 31 or more tooLong(4).
        return caption.size() > 30 ? CaptionFit::tooLong(4) : CaptionFit::fits(caption.size() > 20 ? 2 : 1);
    };
    std::mutex lock_;
    std::vector<std::string> prompts_;
    // The AI the host reports now, and the route each run was given.
    CaptionsAI ai_{"claude", std::nullopt, true};
    std::vector<CaptionsAI> routes_;
    nlohmann::json aiAnswer_;
    std::optional<std::string> aiError_;
    std::vector<ShotSet> published_;
    std::vector<QString> toasts_;
    int saves_ = 0;
};

}  // namespace captionstest
