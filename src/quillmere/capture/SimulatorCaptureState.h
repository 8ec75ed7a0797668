#pragma once
// The model of the capture page: finding the simulator tools, choosing a
// device and the app, and the capture session that fills the screens of the
// composer's current set. Lives on the GUI thread; every simulator command
// runs on a worker of the window's work pool and its result comes back
// through the event loop (dropped when the state is gone by then).
#include <QImage>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "stillbrook/capture/CaptureTray.h"
#include "stillbrook/capture/SimDevice.h"
#include "stillbrook/capture/SimulatorTool.h"
#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

// What the capture page needs of the composer that opens it. The composer
// fills it when it shows the page; every function is called on the GUI
// thread.
struct CaptureComposer {
    // The app being composed: its name for texts and the prefill, its bundle
    // id for the prefill.
    stillbrook::TrackedApp app;
    // The store of raw screen images the captures go into.
    stillbrook::ScreenFiles files{std::filesystem::path()};
    // The composer's current screenshot set; none when the app has none yet.
    std::function<std::optional<stillbrook::ShotSet>()> set;
    // The composer's current language, used when the set names none.
    std::function<std::string()> locale;
    // "Use these": the current set with the captured screens written in (none
    // when the composer has no set). The composer stores it as its current
    // set and saves its set at once.
    std::function<void(const std::optional<stillbrook::ShotSet>&)> addImages;
    // Leaves the page for the set page.
    std::function<void()> showSetPage;
    // The app-wide confirmation toast.
    std::function<void(const QString&)> flash;
};

class SimulatorCaptureState : public QObject {
    Q_OBJECT
public:
    enum class Phase { checking, noXcode, setup, running };
    // What the page shows, published as one record: every change of it is
    // announced by changed().
    struct Shown {
        Phase phase = Phase::checking;
        std::vector<stillbrook::SimDevice> devices;
        std::optional<stillbrook::SimDevice> device;
        std::vector<stillbrook::SimApp> apps;
        std::string bundleId;
        // The languages the app is localised in, once read.
        std::optional<std::vector<std::string>> appLanguages;
        // The capture language and the shot the next capture fills.
        std::string locale;
        int shot = 0;
        stillbrook::CaptureTray tray;
        // The simulator's live picture.
        QImage live;
        bool dark = false;
        // What runs now, and the last step's failure.
        std::optional<QString> busy;
        std::optional<QString> note;
        // The pixel size of the last capture.
        std::optional<std::pair<std::int64_t, std::int64_t>> lastSize;
    };

    // Without a runner the state runs the real tools through an XcrunRunner.
    SimulatorCaptureState(CaptureComposer composer, std::shared_ptr<stillbrook::SimRunning> runner,
                          QObject* parent = nullptr);
    ~SimulatorCaptureState() override;

    const CaptureComposer& composer() const { return composer_; }
    const stillbrook::SimulatorTool& tool() const { return *tool_; }
    const Shown& shown() const { return shown_; }

    void setBundleId(const std::string& id);
    void setShot(int shot);
    bool pollLive() const { return pollLive_; }
    void setPollLive(bool poll) { pollLive_ = poll; }
    // Whether a live-picture loop is running.
    bool liveRunning() const { return liveGeneration_ != 0; }

    // Set-up.
    void load();
    void readLanguages();
    // By value: the caller's copy may go with the row that asked.
    void choose(stillbrook::SimDevice device);
    void boot(stillbrook::SimDevice device);
    bool bundleValid() const;
    std::vector<stillbrook::Shot> shots() const;
    QString shotName(int index) const;
    // The set's languages in their order; empty without a set.
    std::vector<std::string> setLanguages() const;

    // The session.
    void start();
    // Launches the app in the capture language; `done` gets the failure, or
    // null after a launch (or when there is no device).
    void relaunch(std::function<void(std::exception_ptr)> done);
    void startLive();
    void switchTo(const std::string& locale);
    void capture();
    void skip();
    void setDark(bool dark);
    void finish();
    void useThese();

    // A session's published values written directly, for the snapshot mode's
    // capture in progress; the change is published.
    void stage(const std::function<void(Shown&)>& edit);

    // Work started and not yet come back (the live loop not counted): tests
    // and snapshots wait for 0.
    int pending() const { return pending_; }

Q_SIGNALS:
    // Any published value changed.
    void changed();

private:
    template <typename Work, typename Done>
    void offMain(Work work, Done done);
    // A failed step: its sentence in the note, the busy text cleared.
    template <typename Value>
    bool stepFailed(std::variant<std::exception_ptr, Value>& outcome);
    void loadApps(const stillbrook::SimDevice& device, std::function<void()> then);
    void liveRound(quint64 generation);
    void stopLive();
    void fail(std::exception_ptr error);
    QString languageName(const std::string& locale) const;

    CaptureComposer composer_;
    std::shared_ptr<stillbrook::SimulatorTool> tool_;
    Shown shown_;
    std::optional<std::string> originalAppearance_;
    // 0: no live loop; otherwise the running loop's number.
    quint64 liveGeneration_ = 0;
    quint64 lastGeneration_ = 0;
    bool pollLive_ = true;
    int pending_ = 0;
    // False once the state is gone: results that come back later are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillmere
