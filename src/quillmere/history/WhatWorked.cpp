#include "quillmere/history/WhatWorked.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "quillmere/history/ChangeText.h"
#include "quillmere/history/RankChart.h"
#include "quillmere/history/ScreenParts.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"

namespace quillmere {

namespace WhatWorkedLogic {

std::vector<stillbrook::Verdicts::TacticRecord> rows(const std::vector<stillbrook::ChangeEntry>& all) {
    std::vector<stillbrook::Verdicts::TacticRecord> kept;
    for (auto& record : stillbrook::Verdicts::tactics(all, 4.0, 3)) {
        const auto& t = record.tactic;
        if (record.judged > 0 || t == "keywords" || t == "subtitle" || t == "title" || t == "new locale")
            kept.push_back(record);
    }
    return kept;
}

std::string countText(const stillbrook::Verdicts::TacticRecord& record) {
    if (record.judged == 0) return "not tried";
    return std::to_string(record.worked) + " of " + std::to_string(record.judged) +
           (record.explore ? " \u00B7 early" : "");
}

std::string helpText(const stillbrook::Verdicts::TacticRecord& record) {
    if (record.judged == 0) return "No change of this kind judged yet.";
    return std::to_string(record.worked) + " of " + std::to_string(record.judged) +
           " judged changes helped; the bar is smoothed toward your overall rate" +
           (record.explore ? " because there are fewer than 3" : "") + ".";
}

std::vector<stillbrook::ChangeEntry> recent(const std::vector<stillbrook::ChangeEntry>& changes) {
    const std::size_t from = changes.size() > 5 ? changes.size() - 5 : 0;
    return {changes.rbegin(), changes.rend() - static_cast<std::ptrdiff_t>(from)};
}

}  // namespace WhatWorkedLogic

namespace {

// Each short day a change's row can show, one of each month: the widest
// sets the column.
QStringList widestDays() {
    QStringList days;
    for (int month = 1; month <= 12; ++month)
        days << QLocale().toString(QDate(2024, month, 28), QStringLiteral("d MMM"));
    return days;
}

// One tactic: its name, the smoothed success bar and the count.
class TacticRow : public QWidget {
public:
    TacticRow(stillbrook::Verdicts::TacticRecord record, QWidget* parent)
        : QWidget(parent), record_(std::move(record)) {
        setFixedHeight(18);
        setToolTip(qs(WhatWorkedLogic::helpText(record_)));
        setAccessibleName(qs(ChangeText::tactic(record_.tactic)));
        setAccessibleDescription(
            record_.judged == 0 ? QStringLiteral("not tried")
                                : QStringLiteral("%1 of %2 helped").arg(record_.worked).arg(record_.judged));
    }
    QString shown() const {
        return qs(ChangeText::tactic(record_.tactic)) + " " + qs(WhatWorkedLogic::countText(record_));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont nameFont = Fonts::system(12, QFont::Medium);
        p.setFont(nameFont);
        p.setPen(Vedor::ink.now());
        const QString name =
            QFontMetricsF(nameFont).elidedText(qs(ChangeText::tactic(record_.tactic)), Qt::ElideRight, 104);
        p.drawText(QRectF(0, 0, 104, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        const QFont countFont = Fonts::system(11, QFont::DemiBold, Fonts::Design::rounded);
        const QString count = qs(WhatWorkedLogic::countText(record_));
        const double countWidth = std::max(64.0, QFontMetricsF(countFont).horizontalAdvance(count));
        p.setFont(countFont);
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(width() - countWidth, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                   count);
        const double w = width() - 104 - 10 - 10 - countWidth, h = 6;
        if (w <= 0) return;
        p.translate(114, (height() - h) / 2);
        QPainterPath track;
        track.addRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
        p.fillPath(track, Vedor::hairline.now());
        if (record_.judged < 1) return;
        const double fill = std::max(w * record_.rate, h);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, fill, h), h / 2, h / 2);
        QLinearGradient gradient(QPointF(0, 0), QPointF(fill, 0));
        gradient.setColorAt(0, Vedor::ping.alpha(0.45));
        gradient.setColorAt(1, Vedor::ping.now());
        p.fillPath(bar, gradient);
    }

private:
    stillbrook::Verdicts::TacticRecord record_;
};

// A plain text button in the accent colour. The focus ring is drawn 4
// points inside the edge: the title keeps clear of it on every side.
class TextButton : public PressButton {
public:
    static constexpr int pad = 7;
    TextButton(const QString& title, QWidget* parent) : PressButton(parent) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(Fonts::system(11, QFont::DemiBold));
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * pad,
                int(std::ceil(metrics.height())) + 2 * 5};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& p) override {
        p.setFont(Fonts::system(11, QFont::DemiBold));
        p.setPen(Vedor::ping.now());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

ThemedLabel* oneLine(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                     QWidget* parent) {
    auto* label = themedLabel(text, size, weight, colour, parent);
    label->setElided(true);
    return label;
}

}  // namespace

WhatWorked::WhatWorked(SelectionState& selection, Feedback& feedback, Handover& handover, QWidget* parent)
    : GlassPanel(14, false, std::nullopt, parent),
      selection_(selection),
      feedback_(feedback),
      handover_(handover) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(themedLabel(QStringLiteral("What worked"), 14, QFont::DemiBold, Vedor::ink, this));
    auto* caption =
        themedLabel(QStringLiteral("How often each kind of listing change helped rank or search downloads "
                                   "within 21 days, across all your apps."),
                    11, QFont::Normal, Vedor::inkSoft, this);
    caption->setWordWrap(true);
    column->addWidget(caption);
    tactics_ = new QVBoxLayout;
    tactics_->setSpacing(10);
    column->addLayout(tactics_);
    auto* divider = new ColourShape(Vedor::hairline, 1, 0, this);
    divider->setFixedHeight(1);
    column->addSpacing(2);
    column->addWidget(divider);
    column->addSpacing(2);
    auto* header = new QHBoxLayout;
    header->addWidget(
        themedLabel(QStringLiteral("This app's changes"), 12, QFont::DemiBold, Vedor::inkSoft, this));
    header->addStretch(1);
    toggle_ = new TextButton(QStringLiteral("Record a change"), this);
    showToggle();
    connect(toggle_, &QAbstractButton::clicked, this, [this] { setRecording(!recording_); });
    header->addWidget(toggle_);
    column->addLayout(header);

    form_ = new QWidget(this);
    auto* formRows = new QVBoxLayout(form_);
    formRows->setContentsMargins(0, 0, 0, 0);
    formRows->setSpacing(10);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    locale_ = new VedorField(QStringLiteral("Locale"), false, std::nullopt, form_);
    locale_->setText(QStringLiteral("en-US"));
    // As wide as the longest code the field is meant for, with its margins.
    {
        QStringList codes{QStringLiteral("Locale")};
        for (const auto& code : stillbrook::Locales::all()) codes << qs(code);
        auto* editor = qobject_cast<QLineEdit*>(locale_->focusProxy());
        Fonts::holdWidth(
            locale_, 74,
            [this, editor, codes] {
                const QMargins outer = locale_->layout()->contentsMargins();
                const QMargins inner = editor->textMargins() + editor->contentsMargins();
                // A line edit keeps two pixels beside its text and one for
                // the cursor.
                return outer.left() + outer.right() + inner.left() + inner.right() + 5 +
                       Fonts::widestText(*editor, codes);
            },
            editor);
    }
    first->addWidget(locale_);
    field_ = new Segments({{"keywords", "Keywords"}, {"subtitle", "Subtitle"}, {"name", "Name"}},
                          QStringLiteral("keywords"), form_);
    // No label shows beside the row: it is named by what it chooses.
    field_->setAccessibleName(QStringLiteral("Field changed"));
    connect(field_, &Segments::picked, field_,
            [this](const QString& value) { field_->setSelection(value, true); });
    first->addWidget(field_);
    first->addStretch(1);
    formRows->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    text_ = new VedorField(QStringLiteral("New text"), false, std::nullopt, form_);
    // Return in the text saves, as the Save pill beside it does.
    connect(text_, &VedorField::submitted, this, &WhatWorked::save);
    second->addWidget(text_, 1);
    auto* saveButton = new Pill(QStringLiteral("Save"), std::nullopt, PillKind::primary, std::nullopt, form_);
    connect(saveButton, &QAbstractButton::clicked, this, &WhatWorked::save);
    save_ = saveButton;
    second->addWidget(saveButton);
    formRows->addLayout(second);
    column->addWidget(form_);
    form_->hide();

    empty_ = themedLabel(QStringLiteral("No listing changes recorded for this app yet."), 11.5, QFont::Normal,
                         Vedor::inkSoft, this);
    empty_->setWordWrap(true);
    column->addWidget(empty_);
    // On the Google Play view the list holds that store's changes, while a
    // change recorded here is filed under the App Store listing: the card
    // says where it went.
    elsewhere_ = themedLabel(QStringLiteral("Changes you record here are filed under the App Store listing, "
                                            "where they get their verdict; its History lists them."),
                             11, QFont::Normal, Vedor::inkFaint, this);
    elsewhere_->setWordWrap(true);
    column->addWidget(elsewhere_);
    connect(&selection_, &SelectionState::storeChanged, this, &WhatWorked::rebuildChanges);
    changeRows_ = new QVBoxLayout;
    changeRows_->setSpacing(8);
    column->addLayout(changeRows_);
    rebuildTactics();
    rebuildChanges();
}

void WhatWorked::setChanges(std::vector<stillbrook::ChangeEntry> changes) {
    if (changes == changes_) return;
    changes_ = std::move(changes);
    rebuildChanges();
}

void WhatWorked::setAll(std::vector<stillbrook::ChangeEntry> all) {
    if (all == all_) return;
    all_ = std::move(all);
    rebuildTactics();
}

void WhatWorked::showToggle() {
    // The button says what a press does now, to the eye and to a screen
    // reader alike: its name and description are told as they change, so
    // that "Record a change" turning into "Cancel" under the keys is heard.
    const QString title = recording_ ? QStringLiteral("Cancel") : QStringLiteral("Record a change");
    const QString help =
        recording_ ? QStringLiteral("Close the form without recording a change")
                   : QStringLiteral("Note a change made outside Tessarine, so it gets a verdict in 21 days");
    toggle_->setText(title);
    toggle_->setAccessibleName(title);
    toggle_->setToolTip(help);
    toggle_->setAccessibleDescription(help);
    toggle_->updateGeometry();
}

void WhatWorked::setRecording(bool recording) {
    recording_ = recording;
    // Renamed before the keys come back to it, so that it is heard once,
    // by what it does now.
    showToggle();
    // The keys in the form go back to the button that opened it, straight
    // from where they are, before the form goes.
    if (!recording_ && form_->isAncestorOf(QApplication::focusWidget()))
        toggle_->setFocus(Qt::OtherFocusReason);
    form_->setVisible(recording_);
    empty_->setVisible(changes_.empty() && !recording_);
}

QString WhatWorked::elsewhereText() const {
    return elsewhere_->isHidden() ? QString() : elsewhere_->text();
}

QString WhatWorked::emptyText() const {
    return empty_->isHidden() ? QString() : empty_->text();
}

void WhatWorked::save() {
    auto app = selection_.currentApp();
    if (!app) return;
    const QString text = text_->text();
    if (text.isEmpty() || saving_) return;
    // The change is filed under the App Store whatever store the screen
    // shows: the verdicts judge only App Store changes, so one filed under
    // Google Play would never be judged. A refused write says so and keeps
    // the form as typed.
    saving_ = true;
    // The keys stay where they are meanwhile (a disabled button would send
    // them on down the screen, and the text is about to go with the form);
    // a second press while the change is written does nothing.
    save_->setBusy(0.3);
    save_->setToolTip(QStringLiteral("The change is being recorded."));
    handover_.inBackground(
        HistoryModel::logUserChange(app->id, stillbrook::Clock::today(), "ios", locale_->text().toStdString(),
                                    field_->selection().toStdString(), text.toStdString()),
        // The model outlives this answer; the card may have been closed.
        [card = QPointer<WhatWorked>(this), &selection = selection_, &feedback = feedback_,
         text](Outcome<bool>& outcome) {
            if (card) {
                card->saving_ = false;
                card->save_->setBusy(std::nullopt);
                card->save_->setToolTip({});
            }
            if (outcome.index() == 0) {
                feedback.fail(std::get<0>(outcome), std::string("Record a change"));
                return;
            }
            // A text typed while the change was written stays in the form.
            if (card && card->text_->text() == text) {
                card->text_->setText({});
                card->setRecording(false);
            }
            selection.reloadCurrent();
            feedback.flash(selection.store() == "play"
                               ? "Recorded under the App Store listing. Verdict in 21 days."
                               : "Recorded. Verdict in 21 days.");
        });
}

void WhatWorked::rebuildTactics() {
    ScreenParts::clear(tactics_);
    for (auto& record : WhatWorkedLogic::rows(all_)) tactics_->addWidget(new TacticRow(record, this));
}

void WhatWorked::rebuildChanges() {
    ScreenParts::clear(changeRows_);
    for (const auto& change : WhatWorkedLogic::recent(changes_)) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* day = themedLabel(RankChart::shortDay(change.date), 10.5, QFont::DemiBold, Vedor::inkSoft, row);
        Fonts::holdWidthFor(day, 44, widestDays());
        line->addWidget(day);
        line->addWidget(oneLine(qs(ChangeText::field(change.field)), 11.5, QFont::Medium, Vedor::ink, row));
        line->addWidget(
            oneLine(qs(ChangeText::locale(change.locale)), 11, QFont::Normal, Vedor::inkSoft, row), 1);
        line->addSpacing(4);
        line->addWidget(themedLabel(qs(ChangeText::verdict(change.verdict)), 10.5, QFont::DemiBold,
                                    ChangeText::color(change.verdict), row));
        row->setToolTip(change.verdictReason ? qs(*change.verdictReason)
                                             : QStringLiteral("Judged 21 days after the change"));
        changeRows_->addWidget(row);
    }
    const bool play = selection_.store() == "play";
    empty_->setText(play ? QStringLiteral("No Google Play listing changes recorded for this app yet.")
                         : QStringLiteral("No listing changes recorded for this app yet."));
    empty_->setVisible(changes_.empty() && !recording_);
    elsewhere_->setVisible(play);
}

QStringList WhatWorked::tacticTexts() const {
    QStringList texts;
    for (int i = 0; i < tactics_->count(); ++i) {
        if (auto* row = dynamic_cast<TacticRow*>(tactics_->itemAt(i)->widget())) texts << row->shown();
    }
    return texts;
}

QStringList WhatWorked::changeTexts() const {
    QStringList texts;
    for (int i = 0; i < changeRows_->count(); ++i) {
        QStringList parts;
        for (auto* label : changeRows_->itemAt(i)->widget()->findChildren<QLabel*>()) parts << label->text();
        texts << parts.join(QStringLiteral(" | "));
    }
    return texts;
}

bool WhatWorked::showsEmptyText() const {
    return !empty_->isHidden();
}

}  // namespace quillmere
