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
    const auto languages = setLanguages();
    locale_ = !languages.empty() ? languages.front()
                                 : (composer_.locale ? composer_.locale() : std::string("en-US"));
}

SimulatorCaptureState::~SimulatorCaptureState() {
    *alive_ = false;
}

// Runs `work` on a worker with the tool; `done` gets its value or its
// exception back on the GUI thread, unless the state is gone by then.
template <typename Work, typename Done>
void SimulatorCaptureState::offMain(Work work, Done done) {
    using Value = std::invoke_result_t<Work&, const SimulatorTool&>;
    using Outcome = std::variant<std::exception_ptr, Value>;
    ++pending_;
    std::shared_ptr<SimulatorTool> tool = tool_;
    std::shared_ptr<bool> alive = alive_;
    workPool().start([this, tool, alive, work = std::move(work), done = std::move(done)]() mutable {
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
                if (!*alive) return;
                --pending_;
                done(*outcome);
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

template <typename Value>
bool SimulatorCaptureState::stepFailed(std::variant<std::exception_ptr, Value>& outcome) {
    if (outcome.index() != 0) return false;
    fail(std::get<0>(outcome));
    busy_.reset();
    return true;
}

void SimulatorCaptureState::setBundleId(const std::string& id) {
    if (id == bundleId_) return;
    bundleId_ = id;
    emit changed();
}

void SimulatorCaptureState::setShot(int shot) {
    shot_ = std::max(0, shot);
    emit changed();
}

void SimulatorCaptureState::setDevices(std::vector<SimDevice> devices) {
    devices_ = std::move(devices);
    emit changed();
}

void SimulatorCaptureState::setDevice(std::optional<SimDevice> device) {
    device_ = std::move(device);
    emit changed();
}

void SimulatorCaptureState::setPhase(Phase phase) {
    phase_ = phase;
    emit changed();
}

void SimulatorCaptureState::setLocale(const std::string& locale) {
    locale_ = locale;
    emit changed();
}

void SimulatorCaptureState::putInTray(const std::string& locale, int shot, const std::string& file) {
    tray_.put(locale, shot, file);
    emit changed();
}

void SimulatorCaptureState::setLastSize(std::optional<std::pair<std::int64_t, std::int64_t>> size) {
    lastSize_ = size;
    emit changed();
}

void SimulatorCaptureState::setLive(QImage live) {
    live_ = std::move(live);
    emit changed();
}

void SimulatorCaptureState::fail(std::exception_ptr error) {
    note_ = qs(PlainError::describe(error));
}

QString SimulatorCaptureState::languageName(const std::string& locale) const {
    return qs(Locales::languageName(locale));
}

std::vector<std::string> SimulatorCaptureState::setLanguages() const {
    const auto set = composer_.set ? composer_.set() : std::nullopt;
    return set ? set->locales : std::vector<std::string>{};
}

std::vector<Shot> SimulatorCaptureState::shots() const {
    const auto set = composer_.set ? composer_.set() : std::nullopt;
    return set ? set->shots : std::vector<Shot>{};
}

bool SimulatorCaptureState::bundleValid() const {
    return Simctl::bundleValid(bundleId_);
}

QString SimulatorCaptureState::shotName(int index) const {
    const QString numbered = QStringLiteral("Shot %1").arg(index + 1);
    const auto set = composer_.set ? composer_.set() : std::nullopt;
    if (!set || index < 0 || static_cast<std::size_t>(index) >= set->shots.size()) return numbered;
    const std::string language = !set->locales.empty() ? set->locales.front() : locale_;
    const auto& texts = set->shots[static_cast<std::size_t>(index)].texts;
    std::string caption = texts.count(language) ? texts.at(language).caption : std::string();
    for (auto at = caption.find("**"); at != std::string::npos; at = caption.find("**", at))
        caption.erase(at, 2);
    caption = stillbrook::TextTools::trimSpaces(caption);
    if (caption.empty()) return numbered;
    const auto characters = CaptionMarkup::characters(caption);
    std::string out;
    for (std::size_t i = 0; i < characters.size() && i < 26; ++i) out += characters[i];
    return qs(out);
}

// ---- set-up ----

void SimulatorCaptureState::load() {
    phase_ = Phase::checking;
    emit changed();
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
                phase_ = Phase::setup;
                return;
            }
            Found& found = std::get<1>(outcome);
            if (!found.available) {
                phase_ = Phase::noXcode;
                return;
            }
            if (found.error) {
                fail(found.error);
                phase_ = Phase::setup;
                return;
            }
            devices_ = std::move(found.devices);
            std::optional<SimDevice> chosen;
            for (const SimDevice& d : devices_) {
                if (!d.booted()) continue;
                if (!chosen) chosen = d;
                if (d.exportSize() == std::string(ComposerSize::requiredId)) {
                    chosen = d;
                    break;
                }
            }
            device_ = chosen;
            if (!device_) {
                phase_ = Phase::setup;
                return;
            }
            loadApps(*device_, [this] {
                phase_ = Phase::setup;
                emit changed();
            });
        });
}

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
            apps_ = outcome.index() == 1 ? std::get<1>(outcome) : std::vector<SimApp>{};
            if (bundleId_.empty()) {
                if (auto app = SimulatorTool::prefill(apps_, composer_.app.bundleId, composer_.app.name))
                    bundleId_ = app->bundleId;
            }
            readLanguages();
            if (then) then();
        });
}

void SimulatorCaptureState::readLanguages() {
    appLanguages_.reset();
    const auto app =
        std::find_if(apps_.begin(), apps_.end(), [&](const SimApp& a) { return a.bundleId == bundleId_; });
    if (app != apps_.end() && app->path) {
        std::error_code error;
        if (std::filesystem::exists(*app->path, error)) appLanguages_ = Simctl::appLanguages(*app->path);
    }
    emit changed();
}

void SimulatorCaptureState::choose(SimDevice device) {
    device_ = device;
    emit changed();
    loadApps(device, nullptr);
}

void SimulatorCaptureState::boot(SimDevice device) {
    busy_ = QStringLiteral("Starting %1\u2026").arg(qs(device.name));
    emit changed();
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
            devices_ = std::move(std::get<1>(outcome));
            const auto same = std::find_if(devices_.begin(), devices_.end(),
                                           [&](const SimDevice& d) { return d.udid == udid; });
            device_ = same == devices_.end() ? std::nullopt : std::optional<SimDevice>(*same);
            if (!device_) {
                busy_.reset();
                return;
            }
            loadApps(*device_, [this] {
                busy_.reset();
                emit changed();
            });
        });
}

// ---- the session ----

void SimulatorCaptureState::start() {
    if (!device_ || !device_->booted() || !bundleValid()) return;
    busy_ = QStringLiteral("Setting the status bar\u2026");
    emit changed();
    const std::string udid = device_->udid;
    struct Prepared {
        std::optional<std::string> appearance;
        std::exception_ptr statusBarError;
    };
    offMain(
        [udid](const SimulatorTool& tool) {
            Prepared prepared;
            prepared.appearance = tool.appearance(udid);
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
            originalAppearance_ = prepared.appearance;
            dark_ = prepared.appearance == std::string("dark");
            if (prepared.statusBarError) {
                fail(prepared.statusBarError);
                busy_.reset();
                return;
            }
            phase_ = Phase::running;
            shot_ = tray_.next(locale_, static_cast<int>(shots().size()), -1).value_or(0);
            relaunch([this](std::exception_ptr error) {
                if (error) {
                    fail(error);
                    busy_.reset();
                    return;
                }
                startLive();
                busy_.reset();
            });
        });
}

void SimulatorCaptureState::relaunch(std::function<void(std::exception_ptr)> done) {
    if (!device_) {
        if (done) done(nullptr);
        return;
    }
    busy_ = QStringLiteral("Opening %1 in %2\u2026").arg(qs(composer_.app.name), languageName(locale_));
    emit changed();
    const std::string udid = device_->udid;
    const std::string bundle = bundleId_;
    const std::string locale = locale_;
    offMain(
        [udid, bundle, locale](const SimulatorTool& tool) {
            tool.launch(udid, bundle, locale);
            return true;
        },
        [this, done = std::move(done)](std::variant<std::exception_ptr, bool>& outcome) {
            busy_.reset();
            if (done) done(outcome.index() == 0 ? std::get<0>(outcome) : nullptr);
        });
}

void SimulatorCaptureState::startLive() {
    if (!pollLive_) return;
    stopLive();
    liveGeneration_ = ++lastGeneration_;
    liveRound(liveGeneration_);
}

void SimulatorCaptureState::stopLive() {
    liveGeneration_ = 0;
}

void SimulatorCaptureState::liveRound(quint64 generation) {
    if (generation != liveGeneration_) return;
    if (!device_) {
        liveGeneration_ = 0;
        emit changed();
        return;
    }
    auto again = [this, generation] {
        QTimer::singleShot(livePauseMs, this, [this, generation] { liveRound(generation); });
    };
    if (busy_) {
        again();
        return;
    }
    const std::string udid = device_->udid;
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
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, picture, generation, again] {
                if (!*alive || generation != liveGeneration_) return;
                if (!picture.isNull()) {
                    live_ = picture;
                    emit changed();
                }
                again();
            },
            Qt::QueuedConnection);
    });
}

void SimulatorCaptureState::switchTo(const std::string& locale) {
    if (locale == locale_) return;
    locale_ = locale;
    shot_ = tray_.next(locale_, static_cast<int>(shots().size()), -1).value_or(0);
    emit changed();
    relaunch([this](std::exception_ptr error) {
        if (error) fail(error);
    });
}

void SimulatorCaptureState::capture() {
    const int shotCount = static_cast<int>(shots().size());
    if (!device_ || busy_ || shot_ >= shotCount) return;
    busy_ = QStringLiteral("Capturing\u2026");
    emit changed();
    struct Captured {
        std::string name;
        std::optional<ComposerImageIO::Info> info;
        QImage picture;
    };
    const std::string udid = device_->udid;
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
            if (stepFailed(outcome)) return;
            const Captured& captured = std::get<1>(outcome);
            // Language and slot as they are now, once the picture is stored.
            tray_.put(locale_, shot_, captured.name);
            if (captured.info) {
                lastSize_ = std::make_pair(captured.info->width, captured.info->height);
                if (!SimSizes::match(captured.info->width, captured.info->height))
                    note_ = QStringLiteral(
                                "Saved at %1\u00D7%2. That is not an App Store size; Tessarine fits it "
                                "into each size.")
                                .arg(captured.info->width)
                                .arg(captured.info->height);
            }
            const auto set = composer_.set ? composer_.set() : std::nullopt;
            const int shotCount = set ? static_cast<int>(set->shots.size()) : 0;
            if (const auto next = tray_.next(locale_, shotCount, shot_)) {
                shot_ = *next;
            } else if (set) {
                for (const std::string& language : set->locales) {
                    if (tray_.count(language) < shotCount) {
                        note_ = QStringLiteral("%1 is done. Next: %2.")
                                    .arg(languageName(locale_), languageName(language));
                        break;
                    }
                }
            }
            if (!captured.picture.isNull()) live_ = captured.picture;
            busy_.reset();
        });
}

void SimulatorCaptureState::skip() {
    const int count = static_cast<int>(shots().size());
    // Without shots there is no slot to move to: the slot stays at 0.
    const auto next = tray_.next(locale_, count, shot_);
    shot_ = next ? *next : std::max(0, std::min(shot_ + 1, count - 1));
    emit changed();
}

void SimulatorCaptureState::setDark(bool dark) {
    if (!device_) return;
    const bool before = dark_;
    dark_ = dark;
    emit changed();
    const std::string udid = device_->udid;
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
            if (dark_ == dark) dark_ = before;
        });
}

void SimulatorCaptureState::finish() {
    stopLive();
    if (!device_) {
        emit changed();
        return;
    }
    if (phase_ == Phase::running) {
        const std::string udid = device_->udid;
        const std::optional<std::string> original = originalAppearance_;
        const bool dark = dark_;
        offMain(
            [udid, original, dark](const SimulatorTool& tool) {
                tool.clearStatusBar(udid);
                if (original && (*original == "dark") != dark) tool.setAppearance(udid, *original == "dark");
                return true;
            },
            // The set-up's note says what the Simulator kept of the session.
            [this](std::variant<std::exception_ptr, bool>& outcome) {
                if (outcome.index() == 0) fail(std::get<0>(outcome));
            });
        phase_ = Phase::setup;
    }
    emit changed();
}

void SimulatorCaptureState::useThese() {
    // What the flash confirms is what was written into the set, not the
    // tray's total: screens of slots the set no longer has are not added.
    int written = 0;
    std::optional<ShotSet> set = composer_.set ? composer_.set() : std::nullopt;
    if (set) written = tray_.apply(*set, composer_.files);
    if (composer_.addImages) composer_.addImages(set);
    finish();
    if (composer_.showSetPage) composer_.showSetPage();
    if (composer_.flash)
        composer_.flash(written == 1 ? QStringLiteral("1 screen added")
                                     : QStringLiteral("%1 screens added").arg(written));
}

}  // namespace quillmere
