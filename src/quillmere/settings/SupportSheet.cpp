/*
 * Lets the user write a message and turns it into a mail draft or clipboard text. The constructor
 * builds the controls and asks the settings model for the diagnostics, which arrive later in
 * diagnostics_ and serve both the preview and the mail. The two switches change a flag and call
 * refresh(), which brings the controls in line with the flags. copy() and mail() both start from
 * draft(); mail() hands the link to opener() and decides by the answer whether the sheet closes,
 * while mailing_ holds off a second press.
 */
#include "quillmere/settings/SupportSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/StatusState.h"
#include "quillmere/parts/SheetParts.h"
#include "quillmere/settings/CardParts.h"
#include "quillmere/settings/MailLink.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

namespace {

using Kind = stillbrook::SupportMail::Kind;

QString address() {
    return qs(stillbrook::SupportMail::address());
}

// A text in the accent colour that acts as a button.
class TextButton : public PressButton {
public:
    TextButton(const QString& title, QWidget* parent) : PressButton(parent) {
        setText(title);
        setFixedHeight(22);
    }
    // Measures with the same font that paintLabel() draws with; if the two differed, the text
    // could be clipped. The 8 leaves 4 on each side of the centred text.
    QSize sizeHint() const override {
        return {QFontMetrics(Fonts::system(11.5, QFont::DemiBold)).horizontalAdvance(text()) + 8, 22};
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setFont(Fonts::system(11.5, QFont::DemiBold));
        QColor colour = Vedor::ping.now();
        if (!isEnabled()) colour.setAlphaF(0.4);
        p.setPen(colour);
        p.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

}  // namespace

// Empty means that the editor starts without text. The constructor reads this and
// showDiagnostics() in snapshot mode only, so they must be set before the sheet is made.
std::optional<QString>& SupportSheetHooks::sample() {
    static std::optional<QString> text;
    return text;
}

bool& SupportSheetHooks::showDiagnostics() {
    static bool show = false;
    return show;
}

// One opener serves all sheets of the process. It is looked up at each press, so a replacement
// also takes effect for a sheet that is already open.
SupportSheet::Opener& SupportSheet::opener() {
    static Opener open = MailLink::open;
    return open;
}

SupportSheet::SupportSheet(SheetsModel& sheets, SettingsModel& settings, Feedback& feedback,
                           Handover& handover, Kind kind, QWidget* parent)
    : GlassPanel(18, true, std::nullopt, parent),
      sheets_(sheets),
      settings_(settings),
      feedback_(feedback),
      handover_(handover),
      kind_(kind) {
    // With the width fixed, the wrapped labels and adjustSize() change only the height.
    setFixedWidth(560);
    const bool problem = kind_ == Kind::problem;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* title = themedLabel(problem ? QStringLiteral("Report a problem") : QStringLiteral("Send feedback"),
                              21, QFont::Bold, Vedor::ink, this);
    title->setFont(Fonts::system(21, QFont::Bold, Fonts::Design::rounded));
    titles->addWidget(title);
    auto* subtitle = themedLabel(
        problem ? QStringLiteral("What happened, and what did you expect? Steps to make it happen "
                                 "again help most.")
                : QStringLiteral("What would make Tessarine better for you? Ideas, rough edges, "
                                 "things you miss."),
        12.5, QFont::Normal, Vedor::inkSoft, this);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    // The shared close of the sheets: Escape presses it too.
    auto* closeButton = new CloseButton(this);
    closeButton->setToolTip(QStringLiteral("Close"));
    connect(closeButton, &QAbstractButton::clicked, this, &SupportSheet::close);
    header->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* box = new GlassPanel(10, false, std::nullopt, this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    editor_ = new QPlainTextEdit(box);
    FocusRing::around(box, editor_);
    editor_->setFont(Fonts::system(13));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFixedHeight(138);
    // Tab goes on to the sheet's buttons; a tab in a report would be lost anyway.
    editor_->setTabChangesFocus(true);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    editor_->setPlaceholderText(problem ? QStringLiteral("Describe the problem")
                                        : QStringLiteral("Your feedback"));
    editor_->setAccessibleName(editor_->placeholderText());
    followLook(editor_, {{QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkFaint}});
    boxLayout->addWidget(editor_);
    column->addWidget(box);
    // A longer paste is cut at once to the first 4,000 characters.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // The limit counts characters as the user sees them, while size() counts UTF-16 units, so
        // the cut text is compared with the original and not with the limit. A paste of 4,010
        // plain letters comes back as 4,000, the sizes differ and the editor is rewritten; at
        // 4,000 or fewer nothing is touched.
        const QString text = editor_->toPlainText();
        const QString kept =
            qs(stillbrook::TextTools::firstCharacters(text.toStdString(), std::size_t(maxMessage)));
        if (kept.size() == text.size()) return;
        // Without the blocker, setPlainText() would emit textChanged and enter this handler again.
        QSignalBlocker quiet(editor_);
        editor_->setPlainText(kept);
        // setPlainText() puts the cursor at the start, which would make the next typed letter land
        // before the text.
        editor_->moveCursor(QTextCursor::End);
    });

    auto* diagnosticsRow = new QHBoxLayout;
    diagnosticsRow->setSpacing(10);
    include_ = new VedorSwitch(true, this);
    include_->setAccessibleName(QStringLiteral("Include diagnostics"));
    connect(include_, &VedorSwitch::toggledByUser, this, &SupportSheet::setIncludeDiagnostics);
    diagnosticsRow->addWidget(include_, 0, Qt::AlignTop);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(
        themedLabel(QStringLiteral("Include diagnostics"), 12.5, QFont::DemiBold, Vedor::ink, this));
    auto* what =
        themedLabel(QStringLiteral("Versions, counts, settings and the last log lines. No keys, cookies or "
                                   "listing text."),
                    11, QFont::Normal, Vedor::inkFaint, this);
    what->setWordWrap(true);
    labels->addWidget(what);
    diagnosticsRow->addLayout(labels, 1);
    show_ = new TextButton(QStringLiteral("Show"), this);
    connect(show_, &QAbstractButton::clicked, this, [this] { setShowDiagnostics(!showDiagnostics_); });
    diagnosticsRow->addWidget(show_, 0, Qt::AlignTop);
    column->addLayout(diagnosticsRow);

    // Read once, on a worker, when the sheet is shown; already anonymised.
    preview_ = clearScrollArea(this);
    preview_->setFixedHeight(140);
    auto* text = new QLabel(preview_);
    // Log lines may hold characters such as angle brackets; as plain text they are shown as they
    // are and not read as markup.
    text->setTextFormat(Qt::PlainText);
    // Long lines wrap in the sheet's width instead of running past its edge.
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    followLook(text, {{QPalette::WindowText, Vedor::inkSoft}, {QPalette::Window, Vedor::deep}});
    text->setFont(Fonts::system(10, QFont::Medium, Fonts::Design::monospaced));
    // Set before the request, so that it cannot overwrite a report that comes back at once.
    text->setText(QStringLiteral("Reading diagnostics\u2026"));
    // The pointer guards the label as well as the sheet, since the label is a descendant of the
    // sheet and is destroyed with it.
    settings_.readDiagnostics([this, self = QPointer<QWidget>(this), text](const std::string& report) {
        if (!self) return;  // the sheet was closed meanwhile
        diagnostics_ = qs(report);
        text->setText(diagnostics_);
    });
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setContentsMargins(10, 10, 10, 10);
    text->setAutoFillBackground(true);
    static_cast<QScrollArea*>(preview_)->setWidget(text);
    // The label follows the width of the viewport, which its word wrap needs to know where to
    // break.
    static_cast<QScrollArea*>(preview_)->setWidgetResizable(true);
    column->addWidget(preview_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(
        themedLabel(QStringLiteral("Goes to ") + address(), 11, QFont::Normal, Vedor::inkFaint, this));
    footer->addStretch(1);
    auto* copyButton =
        new Pill(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), PillKind::quiet, std::nullopt, this);
    connect(copyButton, &QAbstractButton::clicked, this, &SupportSheet::copy);
    footer->addWidget(copyButton);
    auto* mailButton = new Pill(QStringLiteral("Open in Mail"), QStringLiteral("envelope"), PillKind::primary,
                                std::nullopt, this);
    connect(mailButton, &QAbstractButton::clicked, this, &SupportSheet::mail);
    footer->addWidget(mailButton);
    column->addLayout(footer);

    // Runs after the handlers are connected, so a sample text goes through the same cut as a
    // paste. The flag is set directly because refresh() follows.
    if (handover_.snapshotMode()) {
        if (SupportSheetHooks::sample()) editor_->setPlainText(*SupportSheetHooks::sample());
        showDiagnostics_ = SupportSheetHooks::showDiagnostics();
    }
    refresh();
    editor_->setFocus();
}

void SupportSheet::setIncludeDiagnostics(bool on) {
    includeDiagnostics_ = on;
    refresh();
}

// The flag survives switching the diagnostics off: a preview that was open is hidden, and opens
// again when they are switched back on.
void SupportSheet::setShowDiagnostics(bool on) {
    showDiagnostics_ = on;
    refresh();
}

void SupportSheet::refresh() {
    include_->setOn(includeDiagnostics_);
    show_->setText(showDiagnostics_ ? QStringLiteral("Hide") : QStringLiteral("Show"));
    // The button's size hint depends on its text, so the layout must be told that Show has become
    // Hide.
    show_->updateGeometry();
    // Disabled, and drawn at 40 %, while no diagnostics go with the mail.
    show_->setEnabled(includeDiagnostics_);
    show_->update();
    preview_->setVisible(includeDiagnostics_ && showDiagnostics_);
    // Lets the sheet shrink or grow by the preview's height of 140 and the spacing that goes with
    // it.
    adjustSize();
}

// Composed anew at each call from the present text and switches. With the diagnostics switched
// off, compose() gets no value at all, not an empty text.
stillbrook::SupportMail::Draft SupportSheet::draft() const {
    std::optional<std::string> attached;
    if (includeDiagnostics_) attached = diagnostics_.toStdString();
    return stillbrook::SupportMail::compose(kind_, editor_->toPlainText().toStdString(), attached);
}

namespace {

// Uses fullBody, the text before any cut made for the link, and puts the address and subject on
// top because a pasted mail has no fields filled in.
void copyWhole(const stillbrook::SupportMail::Draft& mail) {
    QApplication::clipboard()->setText(QStringLiteral("To: ") + address() + QStringLiteral("\nSubject: ") +
                                       qs(mail.subject) + QStringLiteral("\n\n") + qs(mail.fullBody));
}

}  // namespace

void SupportSheet::copy() {
    copyWhole(draft());
    feedback_.flash("Copied. Paste it into an email to " + stillbrook::SupportMail::address());
}

void SupportSheet::mail() {
    // One answer at a time: a second press while the desktop answers waits for it.
    if (mailing_) return;
    // The handlers below keep their own copy of this draft, so typing while the desktop answers
    // does not change what they put on the clipboard.
    const auto mail = draft();
    // The link then carries shortened diagnostics, so the full body goes to the clipboard before
    // the mail program opens. Address and subject are left out, as the draft has them.
    if (mail.diagnosticsCut) QApplication::clipboard()->setText(qs(mail.fullBody));
    // The snapshot mode stops here: no mail program is started, and mailing_ stays false.
    if (handover_.snapshotMode()) return;
    // Strict parsing makes a malformed link invalid instead of repairing it, and the check below
    // then treats it as refused.
    const QUrl url(qs(mail.url), QUrl::StrictMode);
    auto answered = [this, mail](MailLink::Answer answer) {
        // Cleared before anything else, so a refused mail can be tried again from the sheet that
        // stays open.
        mailing_ = false;
        if (answer == MailLink::Answer::stillOpening) {
            // The mail program started but may still fail once the sheet is
            // gone: the whole mail stays on the clipboard so that nothing is
            // lost, and the toast says no more than is known.
            copyWhole(mail);
            feedback_.flash(
                "Mail program started. Check the draft there, then send; the whole mail is on your "
                "clipboard too.");
            close();
            return;
        }
        if (answer == MailLink::Answer::opened) {
            feedback_.flash(mail.diagnosticsCut
                                ? "Mail draft opened. The diagnostics were cut to fit; the full "
                                  "text is on your clipboard."
                                : "Mail draft opened. Check it, then send.");
            close();
            return;
        }
        // Nothing is lost: the whole mail is on the clipboard and the sheet stays.
        copyWhole(mail);
        feedback_.flash("No mail app answered, so it is on your clipboard. Paste it into an email to " +
                        stillbrook::SupportMail::address());
    };
    if (mail.url.empty() || !url.isValid()) {
        answered(MailLink::Answer::refused);
        return;
    }
    // Must be set before the opener is called: an opener that answers at once clears it again,
    // while setting it afterwards would leave the button without effect.
    mailing_ = true;
    // A late failure comes after the sheet closed: it is told through the
    // feedback, while it lives, with the mail put back on the clipboard.
    auto failedLater = [alive = QPointer<StatusState>(&feedback_.status()), &feedback = feedback_, mail] {
        // The feedback is held by plain reference, so its status object is watched in its place.
        // Once that is gone, neither the clipboard nor the toast is touched.
        if (!alive) return;
        copyWhole(mail);
        feedback.flash(
            "The mail program failed after it started, so the mail is on your clipboard. Paste it "
            "into an email to " +
            stillbrook::SupportMail::address() + ".");
    };
    // Answers only while the sheet lives.
    opener()(url, this, answered, failedLater);
}

// Hides QWidget::close(). The sheet does not remove itself; it clears the support entry in the
// sheets model.
void SupportSheet::close() {
    sheets_.setSupport(std::nullopt);
}

}  // namespace quillmere
