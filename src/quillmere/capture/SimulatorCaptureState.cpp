/*
 * Runs a simulator capture session and keeps all that the page draws in one record, shown_. Tool
 * calls go through offMain() to a worker thread, and their callbacks return to the GUI thread,
 * where shown_ is edited and changed is emitted. load() finds the devices and apps, start()
 * prepares the simulator and opens the app, and a separate loop then keeps the live picture fresh.
 * capture() files screenshots in a tray by language and slot, useThese() writes the tray into the
 * set, and finish() puts the simulator back. Workers get copies of what they need and do not touch
 * shown_.
 */
#include "quillmere/capture/SimulatorCaptureState.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <variant>

#include "quillmere/model/WorkPool.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/capture/Simctl.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composerbase/CaptionMarkup.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// The live picture's pause between two screenshots.
constexpr int livePauseMs = 2000;

}  // namespace

SimulatorCaptureState::SimulatorCaptureState(CaptureComposer composer, std::shared_ptr<SimRunning> runner,
                                             QObject* parent)
    : QObject(parent), composer_(std::move(composer)) {
    if (!runner) runner = std::make_shared<XcrunRunner>();
    tool_ = std::make_shared<SimulatorTool>(std::move(runner));
    // The session opens in the set's first language, then the composer's current one, then en-US.
    // setLanguages() reads composer_, which the initialiser list has already filled.
    const auto languages = setLanguages();
    shown_.locale = !languages.empty() ? languages.front()
                                       : (composer_.locale ? composer_.locale() : std::string("en-US"));
}

// The flag is shared with callbacks still in the queue. They run on the GUI thread, as this
// destructor does, so a callback finds either a whole state or false, never one half destroyed.
SimulatorCaptureState::~SimulatorCaptureState() {
    *alive_ = false;
}

// Runs `work` on a worker with the tool; `done` gets its value or its
// exception back on the GUI thread, unless the state is gone by then.
template <typename Work, typename Done>
void SimulatorCaptureState::offMain(Work work, Done done) {
    using Value = std::invoke_result_t<Work&, const SimulatorTool&>;
    using Outcome = std::variant<std::exception_ptr, Value>;
    // Counted up here and down in the callback, both on the GUI thread, so the counter needs no
    // lock.
    ++pending_;
    // The worker's own share of the tool lets a step run to its end after the state is deleted.
    // The clean-up posted by finish() relies on this when the page closes.
    std::shared_ptr<SimulatorTool> tool = tool_;
    std::shared_ptr<bool> alive = alive_;
    workPool().start([this, tool, alive, work = std::move(work), done = std::move(done)]() mutable {
        // Index 0 holds the exception and index 1 the value; the callbacks tell failure from
        // success by that index. The outcome is shared so that the posted function can carry it
        // without copying the result.
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->template emplace<1>(work(*tool));
        } catch (...) {
            outcome->template emplace<0>(std::current_exception());
        }
        // Posted to the application object; the state may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, outcome, done = std::move(done)]() mutable {
                // Must come first: everything after it, even the counter, belongs to the state.
                if (!*alive) return;
                --pending_;
                done(*outcome);
                // Emitted after the callback, so the page draws the finished edit and a callback
                // need not emit for itself.
                Q_EMIT changed();
            },
            Qt::QueuedConnection);
    });
}

// Ends a step that shows a busy text: on failure it sets the note, clears busy and returns true,
// so the caller just returns. On success busy is left alone, because a further step may follow
// under it.
template <typename Value>
bool SimulatorCaptureState::stepFailed(std::variant<std::exception_ptr, Value>& outcome) {
    if (outcome.index() != 0) return false;
    fail(std::get<0>(outcome));
    shown_.busy.reset();
    return true;
}

void SimulatorCaptureState::setBundleId(const std::string& id) {
    // An unchanged id emits nothing, which spares the page a redraw.
    if (id == shown_.bundleId) return;
    shown_.bundleId = id;
    Q_EMIT changed();
}

void SimulatorCaptureState::setShot(int shot) {
    // Only the lower end is limited: -3 becomes 0, while a slot past the last is kept, and
    // capture() then does nothing until the slot is in range again.
    shown_.shot = std::max(0, shot);
    Q_EMIT changed();
}

void SimulatorCaptureState::stage(const std::function<void(Shown&)>& edit) {
    edit(shown_);
    Q_EMIT changed();
}

// Sets the note and nothing else. There is one note, so a newer message replaces the older, and
// the caller sees to clearing busy and emitting.
void SimulatorCaptureState::fail(std::exception_ptr error) {
    shown_.note = qs(PlainError::describe(error));
}

QString SimulatorCaptureState::languageName(const std::string& locale) const {
    return qs(Locales::languageName(locale));
}

// The composer is asked anew on each call, so an edit to the set during the session is seen. With
// no function or no set the list is empty, which callers treat as zero languages.
std::vector<std::string> SimulatorCaptureState::setLanguages() const {
    const auto set = composer_.set ? composer_.set() : std::nullopt;
    return set ? set->locales : std::vector<std::string>{};
}

std::vector<Shot> SimulatorCaptureState::shots() const {
    const auto set = composer_.set ? composer_.set() : std::nullopt;
    return set ? set->shots : std::vector<Shot>{};
}

bool SimulatorCaptureState::bundleValid() const {
    return Simctl::bundleValid(shown_.bundleId);
}

QString SimulatorCaptureState::shotName(int index) const {
    const QString numbered = QStringLiteral("Shot %1").arg(index + 1);
    const auto set = composer_.set ? composer_.set() : std::nullopt;
    if (!set || index < 0 || static_cast<std::size_t>(index) >= set->shots.size()) return numbered;
    // The first language of the set is used, not the one being captured, so the slots keep their
    // names when the language changes.
    const std::string language = !set->locales.empty() ? set->locales.front() : shown_.locale;
    const auto& texts = set->shots[static_cast<std::size_t>(index)].texts;
    std::string caption = texts.count(language) ? texts.at(language).caption : std::string();
    // The search goes on from the place of the removal, since the text has closed up there:
    // "**Plan** your day" becomes "Plan your day", and "****" disappears completely.
    for (auto at = caption.find("**"); at != std::string::npos; at = caption.find("**", at))
        caption.erase(at, 2);
    caption = stillbrook::TextTools::trimSpaces(caption);
    if (caption.empty()) return numbered;
    // The cut is made by the pieces characters() returns, not by bytes: a caption of 40 pieces
    // keeps the first 26, with no mark for the rest.
    const auto characters = CaptionMarkup::characters(caption);
    std::string out;
    for (std::size_t i = 0; i < characters.size() && i < 26; ++i) out += characters[i];
    return qs(out);
}

// ---- set-up ----

void SimulatorCaptureState::load() {
    shown_.phase = Phase::checking;
    Q_EMIT changed();
    // Missing tools and a failed device list are kept apart because they lead to different phases:
    // the first to noXcode, the second to set-up with a note.
    struct Found {
        bool available = false;
        std::vector<SimDevice> devices;
        std::exception_ptr error;
    };
    offMain(
        [](const SimulatorTool& tool) {
            Found found;
            found.available = tool.available();
            if (!found.available) return found;
            try {
                found.devices = tool.devices();
            } catch (...) {
                found.error = std::current_exception();
            }
            return found;
        },
        [this](std::variant<std::exception_ptr, Found>& outcome) {
            if (outcome.index() == 0) {
                fail(std::get<0>(outcome));
                shown_.phase = Phase::setup;
                return;
            }
            Found& found = std::get<1>(outcome);
            if (!found.available) {
                shown_.phase = Phase::noXcode;
                return;
            }
            if (found.error) {
                fail(found.error);
                shown_.phase = Phase::setup;
                return;
            }
            shown_.devices = std::move(found.devices);
            // The first booted device is taken, unless a later booted one has the required export
            // size, which then wins and ends the search. With A booted in another size, B booted
            // in the required one and C shut down, A is picked and then replaced by B.
            std::optional<SimDevice> chosen;
            for (const SimDevice& d : shown_.devices) {
                if (!d.booted()) continue;
                if (!chosen) chosen = d;
                if (d.exportSize() == std::string(ComposerSize::requiredId)) {
                    chosen = d;
                    break;
                }
            }
            shown_.device = chosen;
            if (!shown_.device) {
                shown_.phase = Phase::setup;
                return;
            }
            // The phase stays at checking until the apps have been read, so set-up first appears
            // with its app list and prefilled id in place.
            loadApps(*shown_.device, [this] {
                shown_.phase = Phase::setup;
                Q_EMIT changed();
            });
        });
}

// A failure here is logged and treated as an empty list, since the bundle id can still be typed by
// hand. The follow-up runs in either case, so a caller waiting to clear its busy text is not left
// hanging.
void SimulatorCaptureState::loadApps(const SimDevice& device, std::function<void()> then) {
    const std::string udid = device.udid;
    offMain(
        [udid](const SimulatorTool& tool) {
            try {
                return tool.apps(udid);
            } catch (...) {
                stillbrook::Log::warn("capture: the simulator's apps not listed: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                return std::vector<SimApp>{};
            }
        },
        [this, then = std::move(then)](std::variant<std::exception_ptr, std::vector<SimApp>>& outcome) {
            shown_.apps = outcome.index() == 1 ? std::get<1>(outcome) : std::vector<SimApp>{};
            // Prefills only an empty field, so an id that was typed or picked earlier survives a
            // change of device.
            if (shown_.bundleId.empty()) {
                if (auto app =
                        SimulatorTool::prefill(shown_.apps, composer_.app.bundleId, composer_.app.name))
                    shown_.bundleId = app->bundleId;
            }
            // Has to follow both assignments above, because it looks for the bundle id among the
            // apps just stored.
            readLanguages();
            if (then) then();
        });
}

void SimulatorCaptureState::readLanguages() {
    // Reset first, so an app that is not listed, or has no path on disk, leaves no value.
    // languageNote() reads that as unknown, unlike an empty list.
    shown_.appLanguages.reset();
    const auto app = std::find_if(shown_.apps.begin(), shown_.apps.end(),
                                  [&](const SimApp& a) { return a.bundleId == shown_.bundleId; });
    if (app != shown_.apps.end() && app->path) {
        // The error code form of exists() reports a failed look-up as false instead of throwing.
        std::error_code error;
        if (std::filesystem::exists(*app->path, error))
            shown_.appLanguages = Simctl::appLanguages(*app->path);
    }
    Q_EMIT changed();
}

// The choice is shown at once and the apps follow later. The device is taken by value because the
// signal makes the page rebuild its rows, and the caller's copy may belong to one of them.
void SimulatorCaptureState::choose(SimDevice device) {
    shown_.device = device;
    Q_EMIT changed();
    loadApps(device, nullptr);
}

void SimulatorCaptureState::boot(SimDevice device) {
    shown_.busy = QStringLiteral("Starting %1\u2026").arg(qs(device.name));
    Q_EMIT changed();
    const std::string udid = device.udid;
    // Nothing is opened after the boot: the Simulator application is a Mac's;
    // the device list shows the new state.
    offMain(
        [udid](const SimulatorTool& tool) {
            tool.boot(udid);
            return tool.devices();
        },
        [this, udid](std::variant<std::exception_ptr, std::vector<SimDevice>>& outcome) {
            if (stepFailed(outcome)) return;
            shown_.devices = std::move(std::get<1>(outcome));
            // Found again by udid, because the device passed in still carries its state from
            // before the boot. If it is no longer listed, nothing stays chosen.
            const auto same = std::find_if(shown_.devices.begin(), shown_.devices.end(),
                                           [&](const SimDevice& d) { return d.udid == udid; });
            shown_.device = same == shown_.devices.end() ? std::nullopt : std::optional<SimDevice>(*same);
            if (!shown_.device) {
                shown_.busy.reset();
                return;
            }
            // The busy text stays until the apps are read as well, so the page does not offer to
            // start between the two steps.
            loadApps(*shown_.device, [this] {
                shown_.busy.reset();
                Q_EMIT changed();
            });
        });
}

// ---- the session ----

void SimulatorCaptureState::start() {
    // Returns silently when something is missing; whether another step is running is for the
    // caller to check.
    if (!shown_.device || !shown_.device->booted() || !bundleValid()) return;
    shown_.busy = QStringLiteral("Setting the status bar\u2026");
    Q_EMIT changed();
    const std::string udid = shown_.device->udid;
    struct Prepared {
        std::optional<std::string> appearance;
        std::exception_ptr statusBarError;
    };
    offMain(
        [udid](const SimulatorTool& tool) {
            Prepared prepared;
            prepared.appearance = tool.appearance(udid);
            // Caught separately, so the callback can tell a refused status bar from a failed
            // reading of the appearance. Both keep the page in set-up with a note.
            try {
                tool.setStatusBar(udid);
            } catch (...) {
                prepared.statusBarError = std::current_exception();
            }
            return prepared;
        },
        [this](std::variant<std::exception_ptr, Prepared>& outcome) {
            if (stepFailed(outcome)) return;
            const Prepared& prepared = std::get<1>(outcome);
            // Kept for finish(), which compares it with the look in use at the end. With no
            // reading, dark is taken as false.
            originalAppearance_ = prepared.appearance;
            shown_.dark = prepared.appearance == std::string("dark");
            if (prepared.statusBarError) {
                fail(prepared.statusBarError);
                shown_.busy.reset();
                return;
            }
            // The phase changes before the app is opened, so the workspace is already visible
            // while the busy text reports the launch. If the launch fails the phase stays at
            // running, but the live picture is not started.
            shown_.phase = Phase::running;
            shown_.shot = shown_.tray.next(shown_.locale, static_cast<int>(shots().size()), -1).value_or(0);
            relaunch([this](std::exception_ptr error) {
                if (error) {
                    fail(error);
                    shown_.busy.reset();
                    return;
                }
                startLive();
                shown_.busy.reset();
            });
        });
}

// Sets its own busy text and clears it before calling done. The argument is null on success and
// otherwise the exception; without a device done is called at once, with null.
void SimulatorCaptureState::relaunch(std::function<void(std::exception_ptr)> done) {
    if (!shown_.device) {
        if (done) done(nullptr);
        return;
    }
    shown_.busy =
        QStringLiteral("Opening %1 in %2\u2026").arg(qs(composer_.app.name), languageName(shown_.locale));
    Q_EMIT changed();
    // Copied on the GUI thread, so a change of language or id during the launch cannot alter what
    // the worker is using.
    const std::string udid = shown_.device->udid;
    const std::string bundle = shown_.bundleId;
    const std::string locale = shown_.locale;
    offMain(
        [udid, bundle, locale](const SimulatorTool& tool) {
            tool.launch(udid, bundle, locale);
            return true;
        },
        [this, done = std::move(done)](std::variant<std::exception_ptr, bool>& outcome) {
            shown_.busy.reset();
            if (done) done(outcome.index() == 0 ? std::get<0>(outcome) : nullptr);
        });
}

void SimulatorCaptureState::startLive() {
    if (!pollLive_) return;
    stopLive();
    // Every loop gets a fresh number. If loop 1 is waiting for a screenshot when the loop is
    // stopped and started again, the current number is 2, so the late result of loop 1 is dropped
    // and its chain ends.
    liveGeneration_ = ++lastGeneration_;
    liveRound(liveGeneration_);
}

void SimulatorCaptureState::stopLive() {
    // 0 stands for no loop. Nothing is cancelled: a timer or screenshot under way notices the
    // mismatch when it comes back.
    liveGeneration_ = 0;
}

void SimulatorCaptureState::liveRound(quint64 generation) {
    if (generation != liveGeneration_) return;
    if (!shown_.device) {
        liveGeneration_ = 0;
        Q_EMIT changed();
        return;
    }
    // The pause starts when a round is over, so rounds never overlap however slow a screenshot is.
    // The timer is bound to the state and does not fire after its deletion.
    auto again = [this, generation] {
        QTimer::singleShot(livePauseMs, this, [this, generation] { liveRound(generation); });
    };
    // While a step runs no screenshot is taken, but the next round is still planned, so the
    // picture resumes by itself.
    if (shown_.busy) {
        again();
        return;
    }
    const std::string udid = shown_.device->udid;
    // The loop's own screenshot is not counted as pending work: it never ends
    // while the session runs.
    std::shared_ptr<SimulatorTool> tool = tool_;
    std::shared_ptr<bool> alive = alive_;
    workPool().start([this, tool, alive, udid, generation, again]() {
        QImage picture;
        try {
            const std::string bytes = tool->screenshot(udid);
            picture = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
        } catch (...) {
            // The live picture keeps its last frame and the loop tries again;
            // a capture says its own failure.
        }
        // Posted even when there is no picture, because the next round is planned from this
        // callback and one failed screenshot would otherwise end the loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, picture, generation, again] {
                if (!*alive || generation != liveGeneration_) return;
                if (!picture.isNull()) {
                    shown_.live = picture;
                    Q_EMIT changed();
                }
                again();
            },
            Qt::QueuedConnection);
    });
}

void SimulatorCaptureState::switchTo(const std::string& locale) {
    // Picking the current language again must not relaunch the app or move the slot.
    if (locale == shown_.locale) return;
    shown_.locale = locale;
    shown_.shot = shown_.tray.next(shown_.locale, static_cast<int>(shots().size()), -1).value_or(0);
    Q_EMIT changed();
    // A failed launch leaves the new language selected and only sets the note.
    relaunch([this](std::exception_ptr error) {
        if (error) fail(error);
    });
}

void SimulatorCaptureState::capture() {
    const int shotCount = static_cast<int>(shots().size());
    // With an empty set the count is 0, so even slot 0 is refused. The busy test keeps a second
    // click from starting another capture on top of the first.
    if (!shown_.device || shown_.busy || shown_.shot >= shotCount) return;
    shown_.busy = QStringLiteral("Capturing\u2026");
    Q_EMIT changed();
    struct Captured {
        std::string name;
        std::optional<ComposerImageIO::Info> info;
        QImage picture;
    };
    const std::string udid = shown_.device->udid;
    const ScreenFiles files = composer_.files;
    offMain(
        [udid, files](const SimulatorTool& tool) {
            Captured captured;
            const std::string bytes = tool.screenshot(udid);
            captured.name = files.add(bytes, "png");
            if (const auto path = files.url(captured.name)) {
                captured.info = ComposerImageIO::info(*path);
                captured.picture = QImage(qs(path->string()));
            }
            return captured;
        },
        [this](std::variant<std::exception_ptr, Captured>& outcome) {
            // A failed capture leaves the tray and the slot as they were, so the same slot can be
            // tried again.
            if (stepFailed(outcome)) return;
            const Captured& captured = std::get<1>(outcome);
            // Language and slot as they are now, once the picture is stored.
            shown_.tray.put(shown_.locale, shown_.shot, captured.name);
            if (captured.info) {
                shown_.lastSize = std::make_pair(captured.info->width, captured.info->height);
                if (!SimSizes::match(captured.info->width, captured.info->height))
                    shown_.note = QStringLiteral(
                                      "Saved at %1\u00D7%2. That is not an App Store size; Tessarine fits it "
                                      "into each size.")
                                      .arg(captured.info->width)
                                      .arg(captured.info->height);
            }
            // Read again, because the set may have changed while the screenshot was being taken.
            const auto set = composer_.set ? composer_.set() : std::nullopt;
            const int shotCount = set ? static_cast<int>(set->shots.size()) : 0;
            if (const auto next = shown_.tray.next(shown_.locale, shotCount, shown_.shot)) {
                shown_.shot = *next;
            } else if (set) {
                // Reached when the tray has no further slot for this language. The first language
                // with fewer pictures than shots is named: with 3 shots, 3 pictures in en-US and 1
                // in de, 3 < 3 fails and 1 < 3 holds, so the note points to de. It replaces any
                // size note set above.
                for (const std::string& language : set->locales) {
                    if (shown_.tray.count(language) < shotCount) {
                        shown_.note = QStringLiteral("%1 is done. Next: %2.")
                                          .arg(languageName(shown_.locale), languageName(language));
                        break;
                    }
                }
            }
            // Shows the stored picture straight away, without waiting for the next live round.
            if (!captured.picture.isNull()) shown_.live = captured.picture;
            shown_.busy.reset();
        });
}

void SimulatorCaptureState::skip() {
    const int count = static_cast<int>(shots().size());
    // Without shots there is no slot to move to: the slot stays at 0.
    const auto next = shown_.tray.next(shown_.locale, count, shown_.shot);
    // With no slot from the tray, it goes one forward but not past the last: of 4 slots, 2 becomes
    // 3 and 3 stays 3. With none, min(1, -1) is -1 and max brings it to 0.
    shown_.shot = next ? *next : std::max(0, std::min(shown_.shot + 1, count - 1));
    Q_EMIT changed();
}

void SimulatorCaptureState::setDark(bool dark) {
    if (!shown_.device) return;
    // Remembered before the switch is moved, which happens ahead of the simulator's answer so that
    // the control reacts at once.
    const bool before = shown_.dark;
    shown_.dark = dark;
    Q_EMIT changed();
    const std::string udid = shown_.device->udid;
    offMain(
        [udid, dark](const SimulatorTool& tool) {
            tool.setAppearance(udid, dark);
            return true;
        },
        // A look the Simulator refused is not shown as taken: the switch goes
        // back, unless another pick came since, and the note says why.
        [this, dark, before](std::variant<std::exception_ptr, bool>& outcome) {
            if (outcome.index() != 0) return;
            fail(std::get<0>(outcome));
            if (shown_.dark == dark) shown_.dark = before;
        });
}

// May be called repeatedly for one session. Only a call in the running phase posts the clean-up,
// and it then changes the phase, so later calls just stop the loop and emit.
void SimulatorCaptureState::finish() {
    stopLive();
    if (!shown_.device) {
        Q_EMIT changed();
        return;
    }
    if (shown_.phase == Phase::running) {
        const std::string udid = shown_.device->udid;
        const std::optional<std::string> original = originalAppearance_;
        const bool dark = shown_.dark;
        offMain(
            [udid, original, dark](const SimulatorTool& tool) {
                tool.clearStatusBar(udid);
                // The look is touched only if it differs from the one at the start: starting light
                // and ending dark gives false != true, so light is set again. If the starting look
                // was not known, it stays as it is.
                if (original && (*original == "dark") != dark) tool.setAppearance(udid, *original == "dark");
                return true;
            },
            // The set-up's note says what the Simulator kept of the session.
            [this](std::variant<std::exception_ptr, bool>& outcome) {
                if (outcome.index() == 0) fail(std::get<0>(outcome));
            });
        shown_.phase = Phase::setup;
    }
    Q_EMIT changed();
}

void SimulatorCaptureState::useThese() {
    // What the flash confirms is what was written into the set, not the
    // tray's total: screens of slots the set no longer has are not added.
    int written = 0;
    // A copy to work on: apply() writes the captured screens into it, and addImages then receives
    // the edited copy, or no value when there is no set.
    std::optional<ShotSet> set = composer_.set ? composer_.set() : std::nullopt;
    if (set) written = shown_.tray.apply(*set, composer_.files);
    if (composer_.addImages) composer_.addImages(set);
    // Comes before the page change, since showSetPage may hide the page, which finishes the state
    // again and schedules its deletion. That deletion is deferred, so the flash below can still
    // use composer_.
    finish();
    if (composer_.showSetPage) composer_.showSetPage();
    if (composer_.flash)
        composer_.flash(written == 1 ? QStringLiteral("1 screen added")
                                     : QStringLiteral("%1 screens added").arg(written));
}

}  // namespace quillmere
