/*
 * Lays out the capture screen in three columns and fills them from the capture state. The
 * constructor builds the lasting widgets once, and refresh() then sets their texts and makes the
 * language, screen and tray rows anew. Clicks go to the state and their handlers redraw nothing
 * here, so a change in the state appears with the next refresh(). The title, heading and sentence
 * helpers only read the state.
 */
#include "quillmere/capture/CaptureWorkspace.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// Hands back two things: the panel as the result and its column through the reference, for the
// caller to fill. The margins of 14 come out of the fixed width, so a panel of 220 leaves 192 for
// its rows and one of 360 leaves 332.
GlassPanel* sidePanel(QWidget* parent, int width, int spacing, QVBoxLayout*& column) {
    auto* panel = new GlassPanel(14, true, std::nullopt, parent);
    panel->setFixedWidth(width);
    column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(spacing);
    return panel;
}

}  // namespace

CaptureWorkspace::CaptureWorkspace(SimulatorCaptureState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    // Languages and slots.
    QVBoxLayout* left = nullptr;
    row->addWidget(sidePanel(this, 220, 8, left));
    left->addWidget(new SectionLabel(QStringLiteral("Languages")));
    languageRows_ = new QVBoxLayout;
    languageRows_->setSpacing(8);
    left->addLayout(languageRows_);
    left->addSpacing(2);
    ThemedLabel* relaunch =
        themedLabel(QStringLiteral("Moving to the next language relaunches the app in it."), 11,
                    QFont::Normal, Vedor::inkFaint);
    relaunch->setWordWrap(true);
    left->addWidget(relaunch);
    left->addSpacing(14);
    screensHeading_ = new SectionHeading;
    left->addWidget(screensHeading_);
    shotRows_ = new QVBoxLayout;
    shotRows_->setSpacing(8);
    left->addLayout(shotRows_);
    // Takes up the spare height, so short lists stay at the top of the panel.
    left->addStretch();

    // The live picture.
    auto* centre = new QWidget(this);
    auto* middle = new QVBoxLayout(centre);
    middle->setContentsMargins(14, 14, 14, 14);
    middle->setSpacing(12);
    caption_ = themedLabel(QString(), 11.5, QFont::Normal, Vedor::inkFaint, centre);
    caption_->setElided(true);
    middle->addWidget(caption_, 0, Qt::AlignHCenter);
    frame_ = new PhoneFrame(centre);
    // The frame has the only stretch in this column, so extra height goes to the live picture and
    // not to the texts around it.
    middle->addWidget(frame_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    capture_ = new Pill(QString(), QStringLiteral("record.circle"), PillKind::primary, std::nullopt, centre);
    connect(capture_, &QAbstractButton::clicked, this, [this] { state_.capture(); });
    // Calls the state directly, not through the button, so a change to what the button does has to
    // be made here too. captureTitle() spells these keys out in the button's text and must change
    // with them. Key_Return is the main key; Qt reports the keypad's Enter as another one.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, this, [this] { state_.capture(); });
    skip_ = new Pill(QStringLiteral("Skip"), std::nullopt, PillKind::quiet, std::nullopt, centre);
    connect(skip_, &QAbstractButton::clicked, this, [this] { state_.skip(); });
    buttons->addStretch();
    buttons->addWidget(capture_);
    buttons->addWidget(skip_);
    buttons->addStretch();
    middle->addLayout(buttons);
    instruction_ = themedLabel(QString(), 11.5, QFont::Normal, Vedor::inkFaint, centre);
    instruction_->setElided(true);
    middle->addWidget(instruction_, 0, Qt::AlignHCenter);
    note_ = themedLabel(QString(), 11.5, QFont::Normal, Vedor::amber, centre);
    note_->setWordWrap(true);
    note_->setMaxLines(2);
    note_->setAlignment(Qt::AlignHCenter);
    middle->addWidget(note_);
    // The side panels have fixed widths, so the centre takes the rest: of 1200, 1200 - 220 - 360 -
    // 2 × 16 = 588.
    row->addWidget(centre, 1);

    // The tray.
    QVBoxLayout* right = nullptr;
    row->addWidget(sidePanel(this, 360, 12, right));
    auto* heading = new QHBoxLayout;
    trayHeading_ = new SectionHeading;
    heading->addWidget(trayHeading_);
    heading->addStretch();
    // The values "light" and "dark" are the keys that the handler below compares and refresh()
    // selects by, so all three places must use the same spelling. "Light" and "Dark" are only what
    // is shown.
    look_ = new Segments({{QStringLiteral("light"), QStringLiteral("Light")},
                          {QStringLiteral("dark"), QStringLiteral("Dark")}},
                         QStringLiteral("light"));
    connect(look_, &Segments::picked, this,
            [this](const QString& value) { state_.setDark(value == QStringLiteral("dark")); });
    heading->addWidget(look_);
    right->addLayout(heading);
    trayScroll_ = clearScrollArea(nullptr);
    right->addWidget(trayScroll_, 1);
    sizeSentence_ = themedLabel(QString(), 11, QFont::Normal, Vedor::inkFaint);
    sizeSentence_->setWordWrap(true);
    right->addWidget(sizeSentence_);
    use_ =
        new Pill(QStringLiteral("Use these"), QStringLiteral("checkmark"), PillKind::primary, std::nullopt);
    connect(use_, &QAbstractButton::clicked, this, [this] { state_.useThese(); });
    right->addWidget(use_, 0, Qt::AlignLeft);
    // Has to stay last: refresh() writes to widgets made all through the constructor and doesn't
    // check that they exist.
    refresh();
}

// Says "Capture again" when the tray already has a picture for the shown language and shot. The
// bound is tested first, so a shot number beyond the set never reaches the tray and reads as a
// plain "Capture".
QString CaptureWorkspace::captureTitle() const {
    const int m = static_cast<int>(state_.shots().size());
    const int shot = state_.shown().shot;
    const bool again = shot < m && state_.shown().tray.name(state_.shown().locale, shot);
    return (again ? QStringLiteral("Capture again") : QStringLiteral("Capture")) + QStringLiteral(" \u201C") +
           state_.shotName(shot) + QStringLiteral("\u201D   Ctrl+Return");
}

// The goal is one picture per shot in each language: with 3 languages and 5 shots, a tray of 12
// reads "12 of 15".
QString CaptureWorkspace::trayHeading() const {
    const auto m = static_cast<std::int64_t>(state_.shots().size());
    const auto languages = static_cast<std::int64_t>(state_.setLanguages().size());
    return QStringLiteral("Captured \u00B7 %1 of %2").arg(state_.shown().tray.total()).arg(languages * m);
}

// The size appears only once there is a last size, and the device only beside it. The bracket
// opened with the size is closed after the optional device name, so "(1206×2622)" comes out whole
// without a device.
QString CaptureWorkspace::sizeSentence() const {
    QString first = QStringLiteral("Saved at the Simulator's own pixels. ");
    if (const auto size = state_.shown().lastSize) {
        first = QStringLiteral("Saved at the Simulator's own pixels (%1\u00D7%2")
                    .arg(size->first)
                    .arg(size->second);
        if (state_.shown().device) first += QStringLiteral(" on ") + qs(state_.shown().device->name);
        first += QStringLiteral("). ");
    }
    return first + QStringLiteral(
                       "Your app must list its languages in Info.plist for the switch to work; Tessarine "
                       "checked that first.");
}

// Brings the whole page in line with the state, and can be called any number of times because the
// old rows are cleared before new ones are added.
void CaptureWorkspace::refresh() {
    // The composer's set callback may be unassigned, and it may return no set. Both end with no
    // languages and no shots, so the loops below add nothing and the lists are left empty.
    const auto set = state_.composer().set ? state_.composer().set() : std::nullopt;
    const std::vector<std::string> languages = set ? set->locales : std::vector<std::string>{};
    const int m = set ? static_cast<int>(set->shots.size()) : 0;
    const std::string& locale = state_.shown().locale;
    const CaptureTray& tray = state_.shown().tray;
    const QString language = qs(Locales::languageName(locale));

    clearRows(languageRows_);
    for (const std::string& code : languages) {
        auto* row = new LanguageRow(code, tray.count(code), m, code == locale);
        // The code is captured by value because the languages vector is gone when refresh()
        // returns, long before a click. The same holds for i in the screen rows.
        connect(row, &QAbstractButton::clicked, this, [this, code] { state_.switchTo(code); });
        placeRow(languageRows_, row);
    }
    screensHeading_->setText(QStringLiteral("Screens \u00B7 ") + language);
    clearRows(shotRows_);
    for (int i = 0; i < m; ++i) {
        const bool captured = tray.name(locale, i).has_value();
        auto* row = new ShotRow(i, state_.shotName(i), captured, i == state_.shown().shot);
        connect(row, &QAbstractButton::clicked, this, [this, i] { state_.setShot(i); });
        placeRow(shotRows_, row);
    }

    caption_->setText(QStringLiteral("Live from the Simulator \u00B7 ") + language +
                      QStringLiteral(" \u00B7 ") +
                      (state_.shown().dark ? QStringLiteral("dark") : QStringLiteral("light")));
    // With no device known the second argument is false, so the frame is not asked for a tablet.
    frame_->show(state_.shown().live, state_.shown().device && state_.shown().device->isPad());
    capture_->setTitle(captureTitle());
    instruction_->setText(QStringLiteral("Go to the ") + state_.shotName(state_.shown().shot) +
                          QStringLiteral(" screen in the Simulator, then capture."));
    note_->setText(state_.shown().note.value_or(QString()));
    // Hidden, not just emptied, so that without a note the layout keeps no room for it.
    note_->setVisible(state_.shown().note.has_value());

    trayHeading_->setText(trayHeading());
    look_->setSelection(state_.shown().dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // A fresh list each time, handed whole to the scroll area.
    auto* trayBox = new QWidget;
    auto* trayRows = new QVBoxLayout(trayBox);
    trayRows->setContentsMargins(0, 0, 0, 0);
    trayRows->setSpacing(10);
    for (const std::string& code : languages) {
        std::vector<TrayRow::Slot> cells;
        for (int i = 0; i < m; ++i) {
            TrayRow::Slot slot;
            if (const auto name = tray.name(code, i)) {
                slot.filled = true;
                // A slot counts as filled by its name in the tray alone. When the files give no
                // path for that name, it stays filled with its path unset.
                if (const auto path = state_.composer().files.url(*name)) slot.path = path->string();
            }
            // Marks the place where the next capture goes: the shown shot in the shown language,
            // and only while it is empty. With "de" and shot 2 shown, that is cell 2 of the "de"
            // row; once it is captured, no cell is marked until the state moves on.
            slot.next = code == locale && i == state_.shown().shot && !slot.filled;
            cells.push_back(slot);
        }
        trayRows->addWidget(new TrayRow(code, std::move(cells), thumbs_), 0, Qt::AlignLeft);
    }
    trayRows->addStretch(1);
    replaceScrolled(trayScroll_, trayBox);
    sizeSentence_->setText(sizeSentence());
    const int total = tray.total();
    // The number appears only when there is something to use: 12 pictures give "Use these 12". An
    // empty tray gives the bare title on a disabled button, so useThese() can't be started from
    // here with nothing captured.
    use_->setTitle(total == 0 ? QStringLiteral("Use these") : QStringLiteral("Use these %1").arg(total));
    use_->setEnabled(total > 0);
}

}  // namespace quillmere
