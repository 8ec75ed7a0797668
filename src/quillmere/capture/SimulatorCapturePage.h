#pragma once
// The composer's page "Capture from Simulator": the header with the status
// chips and the busy line, and the phase area (looking for the tools, the
// tools missing, choosing device and app, the capture workspace).
//
// The composer makes the page with a CaptureComposer (SimulatorCaptureState.h):
// its app, its screen store, functions that give its current set and
// language, and the functions that take the captured screens ("addImages"),
// go back to the set page and flash the confirmation. The page makes a new
// SimulatorCaptureState each time it is shown and finishes it when hidden.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "quillmere/capture/SimulatorCaptureState.h"
#include "stillbrook/capture/SimRunning.h"

class QBoxLayout;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace quillmere {

class Pill;
class ProgressArc;
class ThemedLabel;
class VedorField;
class CaptureWorkspace;

// Set by the snapshot mode before it shows the page; empty in normal use.
namespace SimulatorHooks {
// Handed to every new capture state; empty: the real tools.
inline std::shared_ptr<stillbrook::SimRunning> runner;
// Called with every new capture state right after it is made.
inline std::function<void(SimulatorCaptureState&)> prepare;
}  // namespace SimulatorHooks

class SimulatorCapturePage : public QWidget {
    Q_OBJECT
public:
    // What the page says where the iOS Simulator cannot run at all.
    static constexpr const char* noSimulatorHere = "Capturing from the iOS Simulator needs a Mac with Xcode.";
    explicit SimulatorCapturePage(CaptureComposer composer, QWidget* parent = nullptr);
    ~SimulatorCapturePage() override;

    // The state of the current appearance; null while hidden.
    SimulatorCaptureState* state() const { return state_; }
    Pill* closePill() const { return close_; }
    Pill* startPill() const { return start_; }
    VedorField* appField() const { return field_; }
    CaptureWorkspace* workspace() const { return workspace_; }
    // Both back controls: finish, then the set page.
    void leave();
    // Whether "Start capturing" would act now, and whether it is drawn full.
    bool startEnabled() const;
    bool startFull() const;
    // Why "Start capturing" cannot act, shown above it; empty when it can or
    // while a step runs (the header shows that step).
    QString startReason() const;
    // The texts of the language note and the summary, as shown.
    QString languageNote() const;
    QString summary() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshHeader();
    void buildPhase();
    QWidget* buildChecking();
    QWidget* buildNoXcode();
    QWidget* buildSetup();
    void refreshSetup();

    CaptureComposer composer_;
    QPointer<SimulatorCaptureState> state_;
    std::optional<SimulatorCaptureState::Phase> shownPhase_;

    QHBoxLayout* chips_ = nullptr;
    QWidget* busyBox_ = nullptr;
    ProgressArc* busyArc_ = nullptr;
    ThemedLabel* busyText_ = nullptr;
    Pill* close_ = nullptr;
    QVBoxLayout* phaseArea_ = nullptr;
    QWidget* phaseWidget_ = nullptr;

    // Set-up.
    QScrollArea* deviceScroll_ = nullptr;
    VedorField* field_ = nullptr;
    QWidget* installed_ = nullptr;
    QVBoxLayout* installedList_ = nullptr;
    ThemedLabel* installedTitle_ = nullptr;
    ThemedLabel* languageNote_ = nullptr;
    ThemedLabel* languagesLine_ = nullptr;
    ThemedLabel* summary_ = nullptr;
    ThemedLabel* note_ = nullptr;
    ThemedLabel* startReason_ = nullptr;
    // What the device and app rows were built from.
    std::optional<std::pair<std::vector<stillbrook::SimDevice>, std::string>> shownDevices_;
    std::optional<std::tuple<std::vector<stillbrook::SimApp>, std::string, std::string>> shownApps_;
    Pill* start_ = nullptr;

    CaptureWorkspace* workspace_ = nullptr;
};

}  // namespace quillmere
