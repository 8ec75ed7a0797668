/*
 * Draws the capture page as a fixed header over one phase widget, which is swapped when the
 * state's phase differs from the one on screen. Showing the page creates a SimulatorCaptureState
 * and hiding it gives that state up, so the page and a session begin and end together. The state's
 * changed signal leads to refresh(), which updates the header, then builds or fills the phase
 * widget. Clicks and typing go the other way, as calls on the state, and their results return
 * through the same signal. Handlers test state_ first, because widgets can outlive the state they
 * were built for.
 */
#include "quillmere/capture/SimulatorCapturePage.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#if defined(__APPLE__)
#include <QDesktopServices>
#include <QUrl>
#endif

#include "quillmere/capture/CaptureWorkspace.h"
#include "quillmere/parts/CaptureParts.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/capture/Simctl.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using namespace stillbrook;
using Phase = SimulatorCaptureState::Phase;

namespace {

// The app name before its first colon: the part the header chip shows.
QString beforeColon(const std::string& name) {
    // "Notes: Lists" gives "Notes", and a name without a colon is kept whole. A name that starts
    // with a colon gives an empty string.
    const auto colon = name.find(':');
    return qs(colon == std::string::npos ? name : name.substr(0, colon));
}

}  // namespace

// Only the frame is built here: there is no state yet, and the phase area stays empty until the
// first show. The header widgets must all exist by then, because refreshHeader() uses them without
// null checks.
SimulatorCapturePage::SimulatorCapturePage(CaptureComposer composer, QWidget* parent)
    : QWidget(parent), composer_(std::move(composer)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 14, 24, 10);
    header->setSpacing(10);
    auto* back = new SymbolButton(QStringLiteral("chevron.left"), 11, Vedor::inkSoft, this);
    back->setToolTip(QStringLiteral("Back to the set"));
    connect(back, &QAbstractButton::clicked, this, [this] { leave(); });
    header->addWidget(back);
    // Made without a parent: the header layout is not yet part of the page, so the label becomes
    // the page's child when the header is added to the column below.
    ThemedLabel* title = themedLabel(QStringLiteral("Capture from Simulator"), 17, QFont::Bold, Vedor::ink);
    title->setFont(Fonts::system(17, QFont::Bold, Fonts::Design::rounded));
    header->addWidget(title);
    chips_ = new QHBoxLayout;
    chips_->setSpacing(6);
    header->addLayout(chips_);
    header->addStretch(1);
    // The arc and its text share one box, so refreshHeader() shows or hides both with a single
    // call.
    busyBox_ = new QWidget(this);
    auto* busy = new QHBoxLayout(busyBox_);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(6);
    busyArc_ = new ProgressArc(0.3, Vedor::ping, busyBox_);
    busyArc_->setFixedSize(12, 12);
    busyText_ = themedLabel(QString(), 11.5, QFont::Normal, Vedor::inkSoft, busyBox_);
    busy->addWidget(busyArc_);
    busy->addWidget(busyText_);
    header->addWidget(busyBox_);
    close_ = new Pill(QStringLiteral("Close"), std::nullopt, PillKind::quiet, std::nullopt, this);
    connect(close_, &QAbstractButton::clicked, this, [this] { leave(); });
    header->addWidget(close_);
    column->addLayout(header);

    phaseArea_ = new QVBoxLayout;
    phaseArea_->setContentsMargins(24, 4, 24, 18);
    column->addLayout(phaseArea_, 1);
}

// The signal is cut before finish(), because finish() emits changed and would otherwise run
// refresh() on a page that is being destroyed. The state is a child of the page and is deleted
// with it; the clean-up that finish() posts holds its own share of the tool and does not need the
// state.
SimulatorCapturePage::~SimulatorCapturePage() {
    if (!state_) return;
    state_->disconnect(this);
    state_->finish();
}

void SimulatorCapturePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show that arrives while a state exists keeps the running session instead of replacing it.
    if (state_) return;
    state_ = new SimulatorCaptureState(composer_, SimulatorHooks::runner, this);
    // Runs before the signal is connected, so whatever the hook stages is drawn once, by the
    // refresh() below, and not at every step.
    if (SimulatorHooks::prepare) SimulatorHooks::prepare(*state_);
    connect(state_, &SimulatorCaptureState::changed, this, [this] { refresh(); });
    // An empty optional differs from every phase, so refresh() must build new phase widgets. This
    // matters after a hide: a workspace left from the last appearance still refers to the old
    // state.
    shownPhase_.reset();
    refresh();
    // Skipped when the hook has staged another phase, since load() sets the phase back to checking
    // and would wipe out that picture.
    if (state_->shown().phase == Phase::checking) state_->load();
}

void SimulatorCapturePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!state_) return;
    // The state goes with this appearance; a later showing starts over.
    state_->disconnect(this);
    // Often the second call for a session, as leave() and useThese() finish it too. That does no
    // harm: the first call moves the phase away from running, and the simulator is cleaned up only
    // in that phase.
    state_->finish();
    // Deletion is deferred because the hide can come from inside the state's own code: useThese()
    // calls showSetPage and afterwards still reads its members to flash the confirmation.
    state_->deleteLater();
    // Cleared at once, so the guards in the handlers already see no state while the old one waits
    // for its deletion.
    state_ = nullptr;
}

// The session is finished before the page changes. showSetPage may be an empty function, and
// calling an empty std::function throws, hence the test.
void SimulatorCapturePage::leave() {
    if (state_) state_->finish();
    if (composer_.showSetPage) composer_.showSetPage();
}

// The order counts: refreshSetup() writes to widgets that buildSetup() makes, so the phase has to
// be built first. When the phase is unchanged the widgets stay, and only their contents are
// updated.
void SimulatorCapturePage::refresh() {
    if (!state_) return;
    refreshHeader();
    if (shownPhase_ != state_->shown().phase) buildPhase();
    if (state_->shown().phase == Phase::setup) refreshSetup();
    if (workspace_) workspace_->refresh();
}

void SimulatorCapturePage::refreshHeader() {
    const SimulatorCaptureState& s = *state_;
    // The chips are made anew on every change. Outside a running session none are put back, so the
    // header returns to its plain form.
    clearRows(chips_);
    if (s.shown().phase == Phase::running && s.shown().device) {
        const QString dot = QStringLiteral(" \u00B7 ");
        placeRow(chips_, new StatusChip(qs(s.shown().device->name) + dot + qs(s.shown().device->runtime) +
                                        dot + QStringLiteral("running")));
        // A fixed text, not a reading from the device. It fits the running phase because start()
        // enters that phase only after the status bar call has succeeded.
        placeRow(chips_, new StatusChip(QStringLiteral("Status bar 9:41, full battery")));
        placeRow(chips_, new StatusChip(beforeColon(composer_.app.name) + dot + qs(s.shown().bundleId)));
    }
    busyText_->setText(s.shown().busy.value_or(QString()));
    busyBox_->setVisible(s.shown().busy.has_value());
    // Only the title changes; the pill calls leave() in either case, which ends a running session
    // and otherwise just goes back.
    close_->setTitle(s.shown().phase == Phase::running ? QStringLiteral("Stop") : QStringLiteral("Close"));
}

// Replaces the whole phase widget. The pointers handed out by accessors are cleared first, so
// startPill(), appField() and workspace() give null outside their phase. The other set-up pointers
// are not cleared and may be used only from refreshSetup(), which runs in the set-up phase alone.
void SimulatorCapturePage::buildPhase() {
    clearRows(phaseArea_);
    phaseWidget_ = nullptr;
    workspace_ = nullptr;
    start_ = nullptr;
    field_ = nullptr;
    shownPhase_ = state_->shown().phase;
    // Forgetting these keys makes refreshSetup() fill the new, empty lists. Otherwise a return to
    // set-up with the same devices and apps would compare equal and leave the lists blank.
    shownDevices_.reset();
    shownApps_.reset();
    // Each phase has to set phaseWidget_, as it is used right after the switch without a test. A
    // new phase therefore needs its own case.
    switch (state_->shown().phase) {
        case Phase::checking:
            phaseWidget_ = buildChecking();
            break;
        case Phase::noXcode:
            phaseWidget_ = buildNoXcode();
            break;
        case Phase::setup:
            phaseWidget_ = buildSetup();
            break;
        case Phase::running:
            workspace_ = new CaptureWorkspace(*state_, this);
            phaseWidget_ = workspace_;
            break;
    }
    phaseArea_->addWidget(phaseWidget_, 1);
    // A child made under a visible parent starts out hidden; this shows it now instead of at the
    // layout's later pass.
    phaseWidget_->show();
}

QWidget* SimulatorCapturePage::buildChecking() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->addStretch();
    auto* arc = new ProgressArc(0.3, Vedor::ping, box);
    arc->setFixedSize(18, 18);
    column->addWidget(arc, 0, Qt::AlignHCenter);
    column->addWidget(themedLabel(QStringLiteral("Looking for Xcode and your simulators\u2026"), 12.5,
                                  QFont::Normal, Vedor::inkFaint),
                      0, Qt::AlignHCenter);
    column->addStretch();
    return box;
}

QWidget* SimulatorCapturePage::buildNoXcode() {
    auto* box = new QWidget(this);
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* centre = new QHBoxLayout;
    auto* panel = new GlassPanel(14, true, std::nullopt, box);
    // The panel has the only stretch factor in its row, so it grows first, up to 560, and the
    // stretches on both sides then share the rest and keep it centred.
    panel->setMaximumWidth(560);
    centre->addStretch();
    centre->addWidget(panel, 1);
    centre->addStretch();
    outer->addLayout(centre);
    // The card is as tall as what it says; the page's room stays below it.
    outer->addStretch(1);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
#if defined(__APPLE__)
    column->addWidget(new SectionLabel(QStringLiteral("Xcode needed"), panel));
    ThemedLabel* heading =
        themedLabel(QStringLiteral("Capturing from Simulator needs Xcode, Apple's free developer app."), 16,
                    QFont::Bold, Vedor::ink, panel);
    heading->setFont(Fonts::system(16, QFont::Bold, Fonts::Design::rounded));
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(wrappingLabel(
        QStringLiteral("Install it from the Mac App Store and open it once. Tessarine then finds "
                       "your simulators by itself. Until then, use your store screenshots or "
                       "add your own images."),
        12.5, QFont::Normal, Vedor::inkSoft));
    auto* pills = new QHBoxLayout;
    pills->setSpacing(10);
    auto* get = new Pill(QStringLiteral("Get Xcode"), QStringLiteral("arrow.down.circle"), PillKind::primary,
                         std::nullopt, panel);
    connect(get, &QAbstractButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl(QStringLiteral("macappstore://apps.apple.com/app/id497799835")));
    });
    pills->addWidget(get);
    auto* again = new Pill(QStringLiteral("Check again"), std::nullopt, PillKind::quiet, std::nullopt, panel);
    // load() sets the phase to checking, so this card is replaced at once and comes back only if
    // the tools are still not found.
    connect(again, &QAbstractButton::clicked, this, [this] {
        if (state_) state_->load();
    });
    pills->addWidget(again);
    pills->addStretch();
    column->addLayout(pills);
#else
    // The simulator and Xcode exist only on a Mac: nothing here can change
    // that, so the card offers nothing to press.
    ThemedLabel* heading =
        themedLabel(QString::fromUtf8(noSimulatorHere), 16, QFont::Bold, Vedor::ink, panel);
    heading->setFont(Fonts::system(16, QFont::Bold, Fonts::Design::rounded));
    heading->setWordWrap(true);
    column->addWidget(heading);
#endif
    return box;
}

// Makes the set-up widgets with their fixed texts; the lists, notes and summary stay empty until
// refreshSetup(), which refresh() calls straight afterwards.
QWidget* SimulatorCapturePage::buildSetup() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* simulators = new GlassPanel(14, true, std::nullopt, box);
    auto* left = new QVBoxLayout(simulators);
    left->setContentsMargins(16, 16, 16, 16);
    left->setSpacing(12);
    left->addWidget(new SectionLabel(QStringLiteral("1 \u00B7 Simulator"), simulators));
    left->addWidget(wrappingLabel(
        QStringLiteral("Tessarine uses a simulator that is already running. Booting one is up to you."), 12,
        QFont::Normal, Vedor::inkFaint));
    deviceScroll_ = clearScrollArea(simulators);
    left->addWidget(deviceScroll_, 1);
    row->addWidget(simulators, 1);

    auto* appPanel = new GlassPanel(14, true, std::nullopt, box);
    appPanel->setFixedWidth(400);
    auto* right = new QVBoxLayout(appPanel);
    right->setContentsMargins(16, 16, 16, 16);
    right->setSpacing(12);
    right->addWidget(new SectionLabel(QStringLiteral("2 \u00B7 Your app"), appPanel));
    right->addWidget(wrappingLabel(
        QStringLiteral("The bundle id of your app, installed on that simulator (run it once from Xcode)."),
        12, QFont::Normal, Vedor::inkFaint));
    field_ = new VedorField(QStringLiteral("com.example.app"), false, std::nullopt, appPanel);
    // Set before the connection is made, so this first filling cannot reach the handler below and
    // count as typing.
    field_->setText(qs(state_->shown().bundleId));
    connect(field_, &VedorField::textEdited, this, [this](const QString& text) {
        if (!state_) return;
        // The id must be stored first, because readLanguages() looks up the app by the id held in
        // the state.
        state_->setBundleId(text.toStdString());
        state_->readLanguages();
    });
    right->addWidget(field_);
    installed_ = new QWidget(appPanel);
    installedList_ = new QVBoxLayout(installed_);
    installedList_->setContentsMargins(0, 0, 0, 0);
    installedList_->setSpacing(4);
    installedTitle_ = themedLabel(QString(), 11, QFont::Normal, Vedor::inkFaint, installed_);
    installedTitle_->setElided(true);
    right->addWidget(installed_);
    languageNote_ = wrappingLabel(QString(), 11.5, QFont::Normal, Vedor::amber);
    right->addWidget(languageNote_);
    right->addSpacing(6);
    right->addWidget(new SectionLabel(QStringLiteral("3 \u00B7 Languages"), appPanel));
    languagesLine_ = wrappingLabel(QString(), 12.5, QFont::Normal, Vedor::inkSoft);
    right->addWidget(languagesLine_);
    summary_ = wrappingLabel(QString(), 11.5, QFont::Normal, Vedor::inkFaint);
    right->addWidget(summary_);
    right->addStretch();
    note_ = wrappingLabel(QString(), 12, QFont::Normal, Vedor::coral);
    right->addWidget(note_);
    startReason_ = wrappingLabel(QString(), 11.5, QFont::Normal, Vedor::inkFaint);
    right->addWidget(startReason_);
    start_ = new Pill(QStringLiteral("Start capturing"), QStringLiteral("camera"), PillKind::primary,
                      std::nullopt, appPanel);
    connect(start_, &QAbstractButton::clicked, this, [this] {
        // The test is repeated here because the pill only lets mouse events through while a step
        // runs, and a key press could still click it. start() does not look at busy itself.
        if (state_ && startEnabled()) state_->start();
    });
    right->addWidget(start_, 0, Qt::AlignLeft);
    row->addWidget(appPanel);
    return box;
}

// The same conditions that start() checks. A running step is left out on purpose of this test, so
// the pill keeps its full look meanwhile.
bool SimulatorCapturePage::startFull() const {
    return state_ && state_->shown().device && state_->shown().device->booted() && state_->bundleValid();
}

// The simulator is asked for before the bundle id, so with both missing the reader gets one
// sentence at a time, in the order of the panels.
QString SimulatorCapturePage::startReason() const {
    if (!state_ || state_->shown().busy) return {};
    if (!state_->shown().device || !state_->shown().device->booted())
        return QStringLiteral("Choose a running simulator first.");
    if (!state_->bundleValid())
        return QStringLiteral(
            "A bundle id is 3 to 155 letters, digits, full stops and hyphens, starting with a "
            "letter or digit.");
    return {};
}

// startFull() is tested first and is false without a state, so the dereference after it is never
// reached with null.
bool SimulatorCapturePage::startEnabled() const {
    return startFull() && !state_->shown().busy;
}

QString SimulatorCapturePage::languageNote() const {
    // No value means the languages could not be looked up, which says nothing about the app, so no
    // note appears. An empty list is a real answer and gets the warning below.
    if (!state_ || !state_->shown().appLanguages) return {};
    const auto& languages = *state_->shown().appLanguages;
    if (languages.empty())
        return QStringLiteral(
            "This app lists no languages in its Info.plist (CFBundleLocalizations), so it will not "
            "switch language. Add them in Xcode first.");
    QStringList missing;
    // With en-US, de and fr in the set and an app that supports the first two, the note names only
    // the language of fr.
    for (const std::string& locale : state_->setLanguages())
        if (!Simctl::supports(languages, locale)) missing << qs(Locales::languageName(locale));
    if (missing.isEmpty()) return {};
    return QStringLiteral("The app does not list ") + missing.join(QStringLiteral(", ")) +
           QStringLiteral("; it will open in its own language there.");
}

// Five shots in three languages give 15 in all; without a set both numbers are 0.
QString SimulatorCapturePage::summary() const {
    if (!state_) return {};
    const auto shots = static_cast<std::int64_t>(state_->shots().size());
    const auto languages = static_cast<std::int64_t>(state_->setLanguages().size());
    return qs(counted(shots, "screen")) + QStringLiteral(" in each, ") + QString::number(languages * shots) +
           QStringLiteral(" in all. Moving to the next language relaunches the app in it.");
}

void SimulatorCapturePage::refreshSetup() {
    const SimulatorCaptureState& s = *state_;
    // Rebuilt only when what they show changed: typing in the app field
    // leaves the rows (and the one under the pointer) alone.
    const auto deviceKey =
        std::make_pair(s.shown().devices, s.shown().device ? s.shown().device->udid : std::string());
    // The chosen udid is part of the key because a row is told whether it is chosen only when it
    // is made. With no choice, an empty string stands in.
    if (deviceKey != shownDevices_) {
        shownDevices_ = deviceKey;
        // A fresh list each time, handed whole to the scroll area.
        auto* listBox = new QWidget;
        auto* deviceList = new QVBoxLayout(listBox);
        deviceList->setContentsMargins(0, 0, 0, 0);
        deviceList->setSpacing(6);
        if (s.shown().devices.empty()) {
            deviceList->addWidget(
                wrappingLabel(QStringLiteral("No iPhone or iPad simulators found. Add one in Xcode \u2192 "
                                             "Window \u2192 Devices and Simulators."),
                              12, QFont::Normal, Vedor::inkSoft));
        }
        for (const SimDevice& device : s.shown().devices) {
            auto* row = new DeviceRow(device, s.shown().device && s.shown().device->udid == device.udid);
            // The device is captured by value: the vector it comes from is replaced when the list
            // is read again, while the row may still be there.
            row->onChoose = [this, device] {
                if (state_) state_->choose(device);
            };
            row->onBoot = [this, device] {
                if (state_) state_->boot(device);
            };
            deviceList->addWidget(row);
        }
        deviceList->addStretch(1);
        replaceScrolled(deviceScroll_, listBox);
    }

    // Writes only an id that came from elsewhere, such as the prefill or a clicked app row. Text
    // just typed is already in the state and is left untouched.
    if (field_->text().toStdString() != s.shown().bundleId) field_->setText(qs(s.shown().bundleId));
    const auto appKey = std::make_tuple(s.shown().apps, s.shown().bundleId,
                                        s.shown().device ? s.shown().device->name : std::string());
    if (appKey != shownApps_) {
        shownApps_ = appKey;
        // The title is reused, so it is taken out of the layout before clearRows() empties it and
        // goes back in as the first entry.
        installedList_->removeWidget(installedTitle_);
        clearRows(installedList_);
        installed_->setVisible(!s.shown().apps.empty());
        installedTitle_->setText(QStringLiteral("Installed on ") + (s.shown().device
                                                                        ? qs(s.shown().device->name)
                                                                        : QStringLiteral("the simulator")));
        installedList_->addWidget(installedTitle_);
        // At most eight rows, indexes 0 to 7. An app further down the list can still be used by
        // typing its id.
        for (std::size_t i = 0; i < s.shown().apps.size() && i < 8; ++i) {
            const SimApp app = s.shown().apps[i];
            auto* row = new AppRow(app, app.bundleId == s.shown().bundleId);
            connect(row, &QAbstractButton::clicked, this, [this, app] {
                if (!state_) return;
                state_->setBundleId(app.bundleId);
                state_->readLanguages();
            });
            placeRow(installedList_, row);
        }
    }

    const QString noteText = languageNote();
    languageNote_->setText(noteText);
    languageNote_->setVisible(!noteText.isEmpty());
    QStringList languages;
    for (const std::string& locale : s.setLanguages()) {
        const QString flag = qs(stillbrook::Markets::localeFlag(locale));
        languages << (flag.isEmpty() ? QString() : flag + QStringLiteral(" ")) +
                         qs(Locales::languageName(locale));
    }
    languagesLine_->setText(languages.join(QStringLiteral("   ")));
    summary_->setText(summary());
    note_->setText(s.shown().note.value_or(QString()));
    note_->setVisible(s.shown().note.has_value());

    // While a step runs the pill is drawn as it will be but takes no clicks.
    start_->setEnabled(startFull());
    // Idle and ready, the pill is enabled and takes clicks; ready but busy, it stays enabled and
    // ignores the mouse; not ready, it is disabled and this attribute is off.
    start_->setAttribute(Qt::WA_TransparentForMouseEvents, startFull() && !startEnabled());
    startReason_->setText(startReason());
    startReason_->setVisible(!startReason_->text().isEmpty());
}

}  // namespace quillmere
