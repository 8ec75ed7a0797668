// The AI, checks, alerts and board cards, and the parts every card shares.
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/model/Feedback.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "quillmere/model/AIState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/parts/AIChoices.h"
#include "quillmere/settings/CardParts.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/theme/Icons.h"
#include "stillbrook/alerts/AlertSettings.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/RawEnum.h"

namespace quillmere {

using namespace CardParts;

namespace {

using Items = std::vector<std::pair<QString, QString>>;

// Builds the pairs for a Segments control: the first part is the bare number, which picked hands
// back and setSelection looks for, and the second is the label. With the unit " places", 5 becomes
// "5" and "5 places"; the unit must stay out of the first part, or toInt() in the handlers would
// give 0.
Items numbers(std::initializer_list<int> values, const QString& unit = {}) {
    Items items;
    for (int v : values) items.emplace_back(QString::number(v), QString::number(v) + unit);
    return items;
}

// Lays the chips out from left to right. They are created without a parent, so the holder becomes
// their owner here and deletes them with itself; the cards keep plain pointers for refresh.
QWidget* chipRow(const std::vector<ToggleChip*>& chips, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (auto* chip : chips) {
        chip->setParent(holder);
        line->addWidget(chip);
    }
    // The stretch takes the spare width, so the chips keep their own size at the left edge.
    line->addStretch(1);
    return holder;
}

}  // namespace

CardBody::CardBody(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
}

ToggleChip::ToggleChip(const QString& title, bool on, QWidget* parent) : PressButton(parent), title_(title) {
    setFixedHeight(28);
    setAccessibleName(title);
    // Heard as a check box that says whether it is on; the setting it
    // stands for checks it, a press only asks for the change.
    setCheckable(true);
    setAccessibleKind(this, AccessibleKind::toggle);
    // Has to follow setCheckable, because Qt ignores setChecked on a button that is not checkable.
    setChecked(on);
}

void ToggleChip::setOn(bool on) {
    if (isChecked() == on) return;
    // The button tells assistive technology of the change itself.
    setChecked(on);
    update();
}

// The width adds the left margin, the 14 point circle, a gap of 6, the title and the right margin:
// a title 60 wide gives 100. The font must be the one paintLabel uses, or the title would be cut
// or leave a gap.
QSize ToggleChip::sizeHint() const {
    const int text = QFontMetrics(Fonts::system(12, QFont::Medium)).horizontalAdvance(title_);
    return {10 + 14 + 6 + text + 10, 28};
}

void ToggleChip::paintLabel(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // A corner radius of half the height makes the ends full half circles: 14 at the fixed height
    // of 28.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, Vedor::abyss.alpha(0.4));
    const bool on = isOn();
    Icons::paint(p, on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                 QRectF(10, (height() - 14) / 2.0, 14, 14), on ? Vedor::ping.now() : Vedor::inkFaint.now());
    p.setFont(Fonts::system(12, QFont::Medium));
    p.setPen(Vedor::ink.now());
    // The title starts at 30, which is 10 + 14 + 6 from sizeHint, and 40 less than the width
    // leaves 10 free at the right. Change these numbers together with sizeHint.
    p.drawText(QRectF(30, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

// ---- AI ----------------------------------------------------------------------

AICard::AICard(SettingsModel& settings, Feedback& feedback, QWidget* parent)
    : CardBody(parent), settings_(settings) {
    column()->addWidget(new AIChoices(settings_, feedback, AIState::shared(), false, this));
    modelField_ = new VedorField(QStringLiteral("default"), false, std::nullopt);
    modelField_->setFixedWidth(200);
    connect(modelField_, &VedorField::textEdited, this, [this](const QString& text) {
        // The model of the provider shown, whichever is stored by then.
        settings_.changeSettings([provider = settings_.shownSettings().aiProvider,
                                  text = text.toStdString()](stillbrook::WrenlowSettings& settings) {
            settings.aiModels[provider] = text;
        });
    });
    column()->addWidget(SettingsView::row(QStringLiteral("Model"), modelField_, this));
    parallel_ = new Segments(numbers({1, 2, 3, 4}), {});
    connect(parallel_, &Segments::picked, this, [this](const QString& value) {
        settings_.changeSettings(
            [runs = value.toInt()](stillbrook::WrenlowSettings& settings) { settings.aiParallel = runs; });
    });
    column()->addWidget(SettingsView::row(QStringLiteral("Parallel AI runs"), parallel_, this));
    connect(&settings_, &SettingsModel::settingsChanged, this, &AICard::refresh);
    // The signal tells of later changes only, so the first fill is done by hand, after all the
    // controls exist.
    refresh();
}

void AICard::refresh() {
    const auto& settings = settings_.shownSettings();
    // Uses find because the settings are const and a provider may have no entry yet. Such a
    // provider shows an empty field, the same as one whose model was stored as empty text.
    auto found = settings.aiModels.find(settings.aiProvider);
    const QString shown = found == settings.aiModels.end() ? QString() : qs(found->second);
    // Typing comes back here through settingsChanged. Setting the text only when it differs leaves
    // the field alone while the user is still editing it.
    if (modelField_->text() != shown) modelField_->setText(shown);
    // isVisible() is false during the refresh in the constructor, since the card is not on screen
    // yet, and true for a change made while the user is looking at it.
    parallel_->setSelection(QString::number(settings.aiParallel), isVisible());
}

// ---- Checks --------------------------------------------------------------------

ChecksCard::ChecksCard(SettingsModel& settings, QWidget* parent) : CardBody(parent), settings_(settings) {
    // The first text of each pair is the raw name that checkSpeedFromRaw reads and that refresh
    // gets from toRaw. The two must agree, or a pick is dropped and the stored speed finds no
    // segment.
    speed_ = new Segments({{QStringLiteral("gentle"), QStringLiteral("Gentle")},
                           {QStringLiteral("normal"), QStringLiteral("Normal")},
                           {QStringLiteral("fast"), QStringLiteral("Fast")}},
                          {});
    connect(speed_, &Segments::picked, this, [this](const QString& value) {
        auto speed = stillbrook::checkSpeedFromRaw(value.toStdString());
        // A name that is not a known speed changes nothing, rather than storing some default.
        if (!speed) return;
        settings_.changeSettings(
            [speed = *speed](stillbrook::WrenlowSettings& settings) { settings.checkSpeed = speed; });
    });
    column()->addWidget(SettingsView::row(QStringLiteral("Check speed"), speed_, this));
    // The first texts are raw names of AutoCheck, while the labels are free to differ, as
    // "biweekly" shown as "2 weeks" does.
    autoCheck_ = new Segments({{QStringLiteral("off"), QStringLiteral("Off")},
                               {QStringLiteral("daily"), QStringLiteral("Daily")},
                               {QStringLiteral("weekly"), QStringLiteral("Weekly")},
                               {QStringLiteral("biweekly"), QStringLiteral("2 weeks")},
                               {QStringLiteral("monthly"), QStringLiteral("Monthly")}},
                              {});
    connect(autoCheck_, &Segments::picked, this, [this](const QString& value) {
        auto cadence = stillbrook::fromRaw<stillbrook::AutoCheck>(value.toStdString());
        if (!cadence) return;
        settings_.changeSettings(
            [cadence = *cadence](stillbrook::WrenlowSettings& settings) { settings.autoCheck = cadence; });
    });
    column()->addWidget(SettingsView::row(QStringLiteral("Auto-check"), autoCheck_, this));
    // Unlike the other rows, this one goes through calls of its own, backgroundChecksOn and
    // setBackgroundChecks, instead of changeSettings.
    background_ = new VedorSwitch(settings_.backgroundChecksOn());
    // The switch shows the choice until the model tells what was stored.
    connect(background_, &VedorSwitch::toggledByUser, this,
            [this](bool on) { settings_.setBackgroundChecks(on); });
    column()->addWidget(
        SettingsView::row(QStringLiteral("Check while the app is closed"), background_, this));
    push_ = new Segments(numbers({15, 25, 35, 50}), {});
    connect(push_, &Segments::picked, this, [this](const QString& value) {
        settings_.changeSettings([demand = value.toInt()](stillbrook::WrenlowSettings& settings) {
            settings.pushThreshold = demand;
        });
    });
    column()->addWidget(SettingsView::row(QStringLiteral("Demand needed for Push"), push_, this));
    connect(&settings_, &SettingsModel::settingsChanged, this, &ChecksCard::refresh);
    refresh();
}

// Sets every control from the model again, whichever setting changed, so a change made elsewhere
// shows here too.
void ChecksCard::refresh() {
    const auto& settings = settings_.shownSettings();
    speed_->setSelection(qs(std::string(stillbrook::toRaw(settings.checkSpeed))), isVisible());
    autoCheck_->setSelection(qs(std::string(stillbrook::toRaw(settings.autoCheck))), isVisible());
    push_->setSelection(QString::number(settings.pushThreshold), isVisible());
    background_->setOn(settings_.backgroundChecksOn());
}

// ---- Alerts --------------------------------------------------------------------

AlertsCard::AlertsCard(SettingsModel& settings, QWidget* parent) : CardBody(parent), settings_(settings) {
    enabled_ = new VedorSwitch(settings_.alerts().alertSettings().enabled);
    // The press passes on the wish alone. The model may settle on another state, for example after
    // a refused permission, and refresh then sets the switch to what it says.
    connect(enabled_, &VedorSwitch::toggledByUser, this,
            [this](bool on) { settings_.alerts().setAlerts(on); });
    column()->addWidget(SettingsView::row(QStringLiteral("Notify me after each check"), enabled_, this));
    // This desktop asks no permission: when no notification service
    // answers, the card says so instead of promising notifications.
    unavailable_ = new QWidget(this);
    auto* note = new QHBoxLayout(unavailable_);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(8);
    auto* bell = new ColourShape(Vedor::amber, 0, 0, unavailable_);
    bell->setSymbol(QStringLiteral("bell.slash"), 11, Vedor::amber);
    bell->setFixedSize(14, 14);
    note->addWidget(bell);
    auto* noteText =
        themedLabel(QStringLiteral("No notification service answers on this desktop, so no notification "
                                   "shows. Every change still waits on the Board under What changed."),
                    11.5, QFont::Normal, Vedor::inkSoft, unavailable_);
    noteText->setWordWrap(true);
    note->addWidget(noteText, 1);
    column()->addWidget(unavailable_);
    // Threshold, chips and closing line share one parent, so that refresh can dim them together
    // with a single effect.
    options_ = new QWidget(this);
    auto* options = new QVBoxLayout(options_);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(12);
    Items thresholds;
    // The choices come from the same list as the alert settings, so a value added there appears
    // here without a change to the card.
    for (int places : stillbrook::AlertSettings::thresholds)
        thresholds.emplace_back(QString::number(places), QString::number(places) + QStringLiteral(" places"));
    threshold_ = new Segments(thresholds, {});
    connect(threshold_, &Segments::picked, this,
            [this](const QString& value) { settings_.alerts().setAlertThreshold(value.toInt()); });
    options->addWidget(
        SettingsView::row(QStringLiteral("A big move on a listing phrase"), threshold_, options_));
    // The order is fixed: refresh reaches the chips by position, 0 for top10, 1 for moves and 2
    // for competitors.
    const std::pair<const char*, AlertsModel::AlertKind> kinds[] = {
        {"Top 10 in and out", AlertsModel::AlertKind::top10},
        {"Big moves", AlertsModel::AlertKind::moves},
        {"Competitors passing you", AlertsModel::AlertKind::competitors}};
    for (const auto& [title, kind] : kinds) {
        // Created as off because the refresh at the end of the constructor sets the real state.
        auto* chip = new ToggleChip(QString::fromUtf8(title), false);
        // Uses clicked rather than toggled, because Qt does not emit clicked for setChecked. With
        // toggled, the setOn calls in refresh would flip the setting again.
        connect(chip, &QAbstractButton::clicked, this,
                [this, kind = kind] { settings_.alerts().toggleAlertKind(kind); });
        kinds_.push_back(chip);
    }
    options->addWidget(chipRow(kinds_, options_));
    options->addWidget(themedLabel(
        QStringLiteral("Every change also waits on the Board under What changed, alerts on or off."), 11,
        QFont::Normal, Vedor::inkFaint, options_));
    column()->addWidget(options_);
    connect(&settings_.alerts(), &AlertsModel::alertSettingsChanged, this, &AlertsCard::refresh);
    // The permission can change while the settings stay the same, and the note depends on both, so
    // both signals lead to refresh.
    connect(&settings_.alerts(), &AlertsModel::alertPermissionChanged, this, &AlertsCard::refresh);
    refresh();
}

void AlertsCard::refresh() {
    const auto& alerts = settings_.alerts().alertSettings();
    enabled_->setOn(alerts.enabled);
    // The note needs both conditions: with alerts off it stays hidden even when no service
    // answers, since nothing is promised then.
    unavailable_->setVisible(alerts.enabled &&
                             settings_.alerts().alertPermission() == AlertNotifier::Permission::unavailable);
    threshold_->setSelection(QString::number(alerts.moveThreshold), isVisible());
    kinds_[0]->setOn(alerts.top10);
    kinds_[1]->setOn(alerts.moves);
    kinds_[2]->setOn(alerts.competitors);
    // Dimmed while alerts are off; the controls stay usable.
    if (alerts.enabled) {
        // Passing null makes Qt delete the installed effect, so no pointer to it is kept and the
        // controls are drawn directly again.
        options_->setGraphicsEffect(nullptr);
    } else if (!options_->graphicsEffect()) {
        // Reached only when no effect is installed, so repeated refreshes with alerts off keep the
        // same one. The widget owns the effect from setGraphicsEffect on.
        auto* dim = new QGraphicsOpacityEffect(options_);
        dim->setOpacity(0.55);
        options_->setGraphicsEffect(dim);
    }
}

// ---- Board ---------------------------------------------------------------------

BoardCard::BoardCard(SettingsModel& settings, QWidget* parent) : CardBody(parent), settings_(settings) {
    // The first text of each pair is the key kept in boardMetrics. The order must match the keys
    // in refresh, which pairs chips and keys by position.
    const std::pair<const char*, const char*> metrics[] = {
        {"rank", "Rank"}, {"demand", "Demand"}, {"difficulty", "Difficulty"}};
    for (const auto& [key, title] : metrics) {
        auto* chip = new ToggleChip(QString::fromUtf8(title), false);
        connect(chip, &QAbstractButton::clicked, this, [this, key = std::string(key)] {
            // The chip says what the user wants: the shown state turned over,
            // whatever another process stored meanwhile.
            const auto& shown = settings_.shownSettings().boardMetrics;
            // True when the key is missing from the shown list. With rank and demand shown, a
            // press on Difficulty gives true and a press on Rank gives false.
            const bool on = std::find(shown.begin(), shown.end(), key) == shown.end();
            // Carries the wanted state and not a finished list, so metrics that differ in the
            // settings it is applied to are kept.
            settings_.changeSettings([key, on](stillbrook::WrenlowSettings& settings) {
                auto& list = settings.boardMetrics;
                const bool there = std::find(list.begin(), list.end(), key) != list.end();
                // Adds the key only when it is missing, so a metric that is already stored does
                // not appear twice. New keys go to the end: demand followed by a press on Rank
                // gives demand, rank.
                if (on && !there) list.push_back(key);
                // remove moves the kept entries forward and erase cuts off the rest, which drops
                // every copy of the key and does nothing when there is none.
                if (!on) list.erase(std::remove(list.begin(), list.end(), key), list.end());
            });
        });
        metrics_.push_back(chip);
    }
    column()->addWidget(chipRow(metrics_, this));
    details_ = new Segments({{QStringLiteral("click"), QStringLiteral("Click")},
                             {QStringLiteral("hover"), QStringLiteral("Hover")}},
                            {});
    connect(details_, &Segments::picked, this, [this](const QString& value) {
        // details is stored as plain text, so the picked key goes in as it is, without a
        // conversion to an enum as in the checks card.
        settings_.changeSettings([details = value.toStdString()](stillbrook::WrenlowSettings& settings) {
            settings.details = details;
        });
    });
    column()->addWidget(SettingsView::row(QStringLiteral("Details open on"), details_, this));
    connect(&settings_, &SettingsModel::settingsChanged, this, &BoardCard::refresh);
    refresh();
}

void BoardCard::refresh() {
    const auto& list = settings_.shownSettings().boardMetrics;
    // One key for each chip, in the order the constructor made them. The loop runs to the number
    // of chips, so a new metric needs its key here as well, or the index would pass the end of
    // this array.
    const char* keys[] = {"rank", "demand", "difficulty"};
    for (std::size_t i = 0; i < metrics_.size(); ++i)
        metrics_[i]->setOn(std::find(list.begin(), list.end(), keys[i]) != list.end());
    // Passes the stored text on as the key to select, so it has to be "click" or "hover" to match
    // a segment.
    details_->setSelection(qs(settings_.shownSettings().details), isVisible());
}

}  // namespace quillmere
