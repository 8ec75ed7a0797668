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

    // Without a runner the state runs the real tools through an XcrunRunner.
    SimulatorCaptureState(CaptureComposer composer, std::shared_ptr<stillbrook::SimRunning> runner,
                          QObject* parent = nullptr);
    ~SimulatorCaptureState() override;

    const CaptureComposer& composer() const { return composer_; }
    const stillbrook::SimulatorTool& tool() const { return *tool_; }

    Phase phase() const { return phase_; }
    const std::vector<stillbrook::SimDevice>& devices() const { return devices_; }
    const std::optional<stillbrook::SimDevice>& device() const { return device_; }
    const std::vector<stillbrook::SimApp>& apps() const { return apps_; }
    const std::string& bundleId() const { return bundleId_; }
    void setBundleId(const std::string& id);
    const std::optional<std::vector<std::string>>& appLanguages() const { return appLanguages_; }
    const std::string& locale() const { return locale_; }
    int shot() const { return shot_; }
    void setShot(int shot);
    const stillbrook::CaptureTray& tray() const { return tray_; }
    const QImage& live() const { return live_; }
    bool dark() const { return dark_; }
    const std::optional<QString>& busy() const { return busy_; }
    const std::optional<QString>& note() const { return note_; }
    const std::optional<std::pair<std::int64_t, std::int64_t>>& lastSize() const { return lastSize_; }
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
    // capture in progress; each change is published.
    void setDevices(std::vector<stillbrook::SimDevice> devices);
    void setDevice(std::optional<stillbrook::SimDevice> device);
    void setPhase(Phase phase);
    void setLocale(const std::string& locale);
    void putInTray(const std::string& locale, int shot, const std::string& file);
    void setLastSize(std::optional<std::pair<std::int64_t, std::int64_t>> size);
    void setLive(QImage live);

    // Work started and not yet come back (the live loop not counted): tests
    // and snapshots wait for 0.
    int pending() const { return pending_; }

signals:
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
    Phase phase_ = Phase::checking;
    std::vector<stillbrook::SimDevice> devices_;
    std::optional<stillbrook::SimDevice> device_;
    std::vector<stillbrook::SimApp> apps_;
    std::string bundleId_;
    std::optional<std::vector<std::string>> appLanguages_;
    std::string locale_;
    int shot_ = 0;
    stillbrook::CaptureTray tray_;
    QImage live_;
    bool dark_ = false;
    std::optional<QString> busy_;
    std::optional<QString> note_;
    std::optional<std::pair<std::int64_t, std::int64_t>> lastSize_;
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
