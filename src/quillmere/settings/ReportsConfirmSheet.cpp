/*
 * Builds the sheet that asks before the daily analytics reports are requested for one app, and
 * sends that request on Confirm. The constructor lays out the texts and two buttons; Cancel and
 * Escape both end in cancel(), while Confirm hands the work to the background. Whether the sheet
 * is open is held in SheetsModel, so closing means clearing that value. The request can outlive
 * the sheet, so its completion handler works from copies and a guarded pointer.
 */
#include "quillmere/settings/ReportsConfirmSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/settings/CardParts.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "stillbrook/facade/publishing/PublishRecords.h"

namespace quillmere {

using CardParts::plainLabel;

namespace {

// The request's symbol, in the amber of the appearance shown at paint time.
class DocIcon : public QWidget {
public:
    explicit DocIcon(QWidget* parent) : QWidget(parent) { setFixedSize(14, 17); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 13 by 13 symbol starts 2 down in the 14 by 17 widget, which leaves 2 free below it
        // and 1 at its right.
        Icons::paint(p, QStringLiteral("arrow.up.doc"), QRectF(0, 2, 13, 13), Vedor::amber.now());
    }
};

}  // namespace

ReportsConfirmSheet::ReportsConfirmSheet(SheetsModel& sheets, Feedback& feedback, Handover& handover,
                                         stillbrook::TrackedApp app, QWidget* parent)
    : GlassPanel(18, true, std::nullopt, parent),
      sheets_(sheets),
      feedback_(feedback),
      handover_(handover),
      app_(std::move(app)) {
    setFixedWidth(520);
    setAccessibleName(QStringLiteral("Start Apple's daily reports"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    // Read app_ from here on, not app: the parameter was moved from in the initializer list.
    auto* name = plainLabel(qs(app_.name), 12, QFont::DemiBold, Vedor::ping, this);
    name->setElided(true);
    column->addWidget(name);
    auto* title =
        themedLabel(QStringLiteral("Start Apple's daily reports"), 19, QFont::Bold, Vedor::ink, this);
    // setFont replaces the whole font, so size and weight are repeated here; change them together
    // with the label's above.
    title->setFont(Fonts::system(19, QFont::Bold, Fonts::Design::rounded));
    column->addWidget(title);

    auto* request = new QHBoxLayout;
    request->setSpacing(8);
    request->addWidget(new DocIcon(this), 0, Qt::AlignTop);
    auto* sentence = plainLabel(requestLine(), 12.5, QFont::Normal, Vedor::ink, this);
    sentence->setWordWrap(true);
    // The stretch gives the sentence all the width the icon and gap leave. The layout's margins
    // take 44 of the 520 and icon plus gap another 22, so long sentences wrap.
    request->addWidget(sentence, 1);
    column->addLayout(request);

    auto* promise =
        themedLabel(QStringLiteral("This is a write to App Store Connect. It changes nothing in the listing; "
                                   "Apple then prepares impressions, page views and downloads every day. "
                                   "Nothing is sent until you click Confirm."),
                    11.5, QFont::Normal, Vedor::inkSoft, this);
    promise->setWordWrap(true);
    column->addWidget(promise);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new Pill(QStringLiteral("Cancel"), std::nullopt, PillKind::quiet, std::nullopt, this);
    connect(cancel_, &QAbstractButton::clicked, this, &ReportsConfirmSheet::cancel);
    buttons->addWidget(cancel_);
    confirm_ = new Pill(QStringLiteral("Confirm"), QStringLiteral("checkmark"), PillKind::primary,
                        std::nullopt, this);
    connect(confirm_, &QAbstractButton::clicked, this, &ReportsConfirmSheet::confirm);
    buttons->addWidget(confirm_);
    setDefaultButton(this, confirm_);
    column->addLayout(buttons);

    // It holds the keys for Escape; Tab stops at its buttons only.
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
}

// Called while the constructor runs, so it may rely only on app_, which is set by then. The full
// stop is added here.
QString ReportsConfirmSheet::requestLine() const {
    return qs(stillbrook::analyticsRequestSentence(app_.name)) + QStringLiteral(".");
}

// Keeps the flag that confirm() tests in step with the button's title and state. Cancel stays
// enabled, so the sheet can be closed while a request runs.
void ReportsConfirmSheet::setWorking(bool working) {
    working_ = working;
    confirm_->setTitle(working ? QStringLiteral("Sending\u2026") : QStringLiteral("Confirm"));
    confirm_->setEnabled(!working);
}

void ReportsConfirmSheet::keyPressEvent(QKeyEvent* event) {
    // Escape is Cancel, from the sheet or any of its buttons.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        // Accepting stops the key from travelling on to parent widgets. Escape with a modifier,
        // such as Shift, goes to the base class instead.
        event->accept();
        return;
    }
    GlassPanel::keyPressEvent(event);
}

void ReportsConfirmSheet::cancel() {
    // Before Confirm nothing was sent; during a request this only closes the
    // sheet, and the request still reports its end.
    sheets_.setReportsConfirm(std::nullopt);
}

void ReportsConfirmSheet::confirm() {
    // Holds to one request at a time per sheet, even if a call arrives by a way other than the
    // disabled button.
    if (working_) return;
    setWorking(true);
    // The handler captures these instead of this, since the sheet may be gone when the outcome
    // arrives. The two models are held by plain pointer and must outlive the request.
    const std::int64_t appId = app_.id;
    SheetsModel* sheets = &sheets_;
    Feedback* feedback = &feedback_;
    QPointer<ReportsConfirmSheet> self(this);
    handover_.inBackground(
        SettingsCardsWork::startAnalyticsReports(appId),
        [sheets, feedback, self, appId](std::variant<std::exception_ptr, std::string>& outcome) {
            // Index 1 holds the success text and index 0 the exception; the user hears of either,
            // even with the sheet closed.
            if (outcome.index() == 1)
                feedback->flash(std::get<1>(outcome));
            else
                feedback->fail(std::get<0>(outcome));
            // The guarded pointer is null once the sheet is destroyed. Success and failure both go
            // on to the close below: if app 7 finishes while the sheet for app 9 is open, the ids
            // differ and that sheet stays.
            if (self) self->setWorking(false);
            // Close only the sheet of this request: Cancel may have closed it
            // and another app's sheet may be open now.
            if (sheets->reportsConfirm() && sheets->reportsConfirm()->id == appId)
                sheets->setReportsConfirm(std::nullopt);
        });
}

}  // namespace quillmere
