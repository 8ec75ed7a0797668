/*
 * Builds the side panel for one storefront's listing: a header, one box per listing field, the
 * locale's wasted characters and the locales the market searches. The constructor does all the
 * work from the board it is given and copies the texts into labels, so a changed board needs a new
 * panel. The read-back methods take their answers from those labels, which makes the order in
 * which the constructor creates them part of their contract. The close button is the single way
 * out: both Escape paths click it, and it runs the caller's close action.
 */
#include "quillmere/board/ListingDetails.h"

#include "quillmere/inspector/KeywordDetails.h"
#include "quillmere/theme/KeyFocus.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "quillmere/model/Feedback.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

namespace {

class CopyButton : public PressButton {
public:
    // The font is set before fitLabel(), which measures the text with it.
    explicit CopyButton(QWidget* parent) : PressButton(parent) {
        setText(QStringLiteral("Copy"));
        setFont(Fonts::system(10.5, QFont::DemiBold));
        fitLabel();
    }

protected:
    void paintLabel(QPainter& p) override {
        Icons::paint(p, QStringLiteral("doc.on.doc"), QRectF(0, (height() - 11) / 2.0, 11, 11),
                     Vedor::ping.now());
        p.setFont(font());
        p.setPen(Vedor::ping.now());
        p.drawText(QRectF(15, 0, width() - 15, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    void fitLabel() override {
        // Room for the 11-point icon, a gap and the text. With a text 24 points wide the button is
        // 40 wide, and the text, drawn from 15, has 25 to itself.
        setFixedSize(12 + 4 + fontMetrics().horizontalAdvance(text()), fontMetrics().height() + 2);
    }
};

// The value box: selectable text on a rounded, outlined field.
class ValueBox : public QWidget {
public:
    // The outline choice is fixed at construction; ListingInspector::outlined() reads it back.
    ValueBox(bool outlined, QWidget* parent) : QWidget(parent), outlined_(outlined) {}
    bool outlined() const { return outlined_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-point inset centres the one-point stroke inside the widget, so its outer half
        // isn't clipped at the edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p.fillPath(box, Vedor::abyss.alpha(0.45));
        p.strokePath(box, QPen(outlined_ ? Vedor::ping.alpha(0.5) : Vedor::hairline.now(), 1));
    }

private:
    bool outlined_;
};

// Plain text is forced because a QLabel otherwise guesses the format, and listing text that looks
// like markup would be rendered instead of shown. The font is set again here to apply the design,
// which themedLabel() isn't given.
QLabel* plainLabel(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                   QWidget* parent, Fonts::Design design = Fonts::Design::standard) {
    auto* label = themedLabel(text, size, weight, colour, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::system(size, weight, design));
    return label;
}

}  // namespace

// The board is read only during construction and no pointer into it is kept. The close action may
// be empty, in which case the close button does nothing.
ListingInspector::ListingInspector(Feedback& feedback, ListingRef ref, const stillbrook::Board& board,
                                   std::function<void()> close, QWidget* parent)
    : QWidget(parent), feedback_(feedback), ref_(std::move(ref)), closeAction_(std::move(close)) {
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(this);
    // The first row of the storefront wins. Without one, row stays null: each field then shows its
    // unread text, and the waste and market sections are left out.
    const stillbrook::ListingRow* row = nullptr;
    for (const auto& each : board.listingRows)
        if (each.storefront == ref_.storefront) {
            row = &each;
            break;
        }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = clearScrollArea(this);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    // Header.
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(5);
    title_ = plainLabel(QStringLiteral("Listing in ") + qs(stillbrook::Markets::name(ref_.storefront)), 18,
                        QFont::Bold, Vedor::ink, page, Fonts::Design::rounded);
    title_->setWordWrap(true);
    names->addWidget(title_);
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    chipRow->addWidget(new MarketChip(qs(ref_.storefront), true, page));
    // A row may lack a locale; then there is no language name here and no waste section further
    // down.
    if (row && row->locale)
        chipRow->addWidget(plainLabel(qs(stillbrook::Locales::languageName(*row->locale)), 11, QFont::Normal,
                                      Vedor::inkSoft, page));
    chipRow->addStretch(1);
    names->addLayout(chipRow);
    header->addLayout(names, 1);
    close_ = new PanelCloseButton(QStringLiteral("Close"), page);
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (closeAction_) closeAction_();
    });
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    // One box per field.
    const auto& fields = BoardRules::listingFields();
    // Each pass adds exactly one entry to copies_, values_ and boxes_, so one index means the same
    // field in all three and follows the order of listingFields().
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const auto& field = fields[f];
        // The field holds a pointer to a member of the row. The result has three cases, treated
        // differently below: no value (not read), an empty string, and text.
        const std::optional<std::string> value = row ? row->*(field.value) : std::nullopt;
        const bool keywordField = field.title == BoardRules::keywordFieldTitle;
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        auto* top = new QHBoxLayout;
        top->addWidget(new SectionLabel(QString::fromUtf8(field.title), page));
        top->addStretch(1);
        QAbstractButton* copy = nullptr;
        // An empty value still gets its counter against the limit, but no copy button, as there is
        // nothing to copy.
        if (value) top->addWidget(new CharCounter(countedLength(qs(*value)), field.limit, page));
        if (value && !value->empty()) {
            copy = new CopyButton(page);
            const QString lower = QString::fromUtf8(field.title).toLower();
            copy->setToolTip(QStringLiteral("Copy the ") + lower + QStringLiteral(" to the clipboard"));
            // Captured by value, so a later click needs neither the board nor the row.
            const QString text = qs(*value);
            connect(copy, &QAbstractButton::clicked, this, [this, text, lower] {
                QApplication::clipboard()->clear();
                QApplication::clipboard()->setText(text);
                feedback_.flash((QStringLiteral("Copied the ") + lower).toStdString());
            });
            top->addSpacing(8);
            top->addWidget(copy);
        }
        // Null is stored too when the field has no copy button, which keeps the indexes in step;
        // check before using an entry.
        copies_.push_back(copy);
        box->addLayout(top);
        // Outlines the field the panel was opened on; a reference naming none of the titles
        // outlines nothing.
        auto* valueBox = new ValueBox(ref_.field == field.title, page);
        auto* inside = new QVBoxLayout(valueBox);
        inside->setContentsMargins(10, 10, 10, 10);
        QString text;
        QLabel* label;
        if (!value) {
            text = keywordField ? QStringLiteral(
                                      "Apple keeps the keyword field private. Connect App Store Connect in "
                                      "Settings to read it.")
                                : QStringLiteral("Not read yet");
            label = plainLabel(text, 13, QFont::Normal, Vedor::inkSoft, valueBox);
        } else {
            text = value->empty() ? QStringLiteral("Empty") : qs(*value);
            label = keywordField
                        ? plainLabel(text, 12, QFont::Medium, Vedor::ink, valueBox, Fonts::Design::monospaced)
                        : plainLabel(text, 13, QFont::Medium, Vedor::ink, valueBox);
        }
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        inside->addWidget(label);
        values_.push_back(label);
        boxes_.push_back(valueBox);
        box->addWidget(valueBox);
        column->addLayout(box);
    }

    // Wasted characters of the listing's locale, every kind listed.
    if (row && row->locale) {
        // These pointers lead into board.waste and are used only before the constructor returns.
        std::vector<const stillbrook::Coverage::Waste*> entries;
        for (const auto& entry : board.waste)
            if (entry.locale == *row->locale) entries.push_back(&entry);
        // With no entries waste_ stays null, which wasteLines() takes as an empty list.
        if (!entries.empty()) {
            waste_ = new QWidget(page);
            auto* list = new QVBoxLayout(waste_);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(6);
            list->addWidget(new SectionLabel(QStringLiteral("Wasted characters"), waste_));
            // Each entry makes three labels in the order kind, detail, character count, all direct
            // children of waste_. wasteLines() reads them back in threes, so a label added or
            // moved here must be matched there.
            for (const auto* entry : entries) {
                auto* line = new QHBoxLayout;
                line->addWidget(plainLabel(qs(entry->kind), 11.5, QFont::Normal, Vedor::ink, waste_));
                auto* detail = plainLabel(qs(entry->detail), 11.5, QFont::DemiBold, Vedor::amber, waste_);
                detail->setWordWrap(true);
                line->addWidget(detail, 1);
                line->addWidget(plainLabel(QString::number(entry->chars), 11, QFont::DemiBold, Vedor::inkSoft,
                                           waste_, Fonts::Design::rounded));
                list->addLayout(line);
            }
            column->addWidget(waste_);
        }
    }
    // The listings this market searches.
    if (row) {
        claims_ = new QWidget(page);
        auto* list = new QVBoxLayout(claims_);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(6);
        list->addWidget(new SectionLabel(QStringLiteral("Listings this market searches"), claims_));
        // The locales in a column as wide as the widest of them, in whatever
        // face the machine gives, and each note beside its locale.
        auto* lines = new QGridLayout;
        lines->setHorizontalSpacing(8);
        lines->setVerticalSpacing(6);
        lines->setColumnStretch(1, 1);
        int at = 0;
        for (const auto& claim : row->reads) {
            // Refuted claims are skipped before the row number advances, so they leave no gap in
            // the grid. Each remaining claim makes two labels, locale then note, which
            // claimLines() pairs up again.
            if (claim.status == stillbrook::IndexClaim::Status::refuted) continue;
            auto* locale = plainLabel(qs(claim.locale), 10.5, QFont::DemiBold, Vedor::ink, claims_,
                                      Fonts::Design::monospaced);
            lines->addWidget(locale, at, 0, Qt::AlignTop);
            auto* note = plainLabel(qs(claim.note), 11, QFont::Normal, Vedor::inkSoft, claims_);
            note->setWordWrap(true);
            lines->addWidget(note, at++, 1);
        }
        list->addLayout(lines);
        column->addWidget(claims_);
    }
    // Takes up the spare height, so the sections stay together at the top of a tall panel.
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // This context lets Escape work while the focus is on something inside the panel, such as a
    // value label whose text is being selected.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, close_, &QAbstractButton::click);
}

QString ListingInspector::title() const {
    return title_->text();
}

// Returns the text as displayed, so an empty value comes back as "Empty" and an unread one as its
// explanation.
std::vector<QString> ListingInspector::fieldTexts() const {
    std::vector<QString> texts;
    for (auto* label : values_) texts.push_back(label->text());
    return texts;
}

// The index must lie between 0 and the number of fields less one. The cast holds because the
// constructor puts nothing but ValueBox objects into boxes_.
bool ListingInspector::outlined(int field) const {
    return static_cast<ValueBox*>(boxes_[std::size_t(field)])->outlined();
}

QStringList ListingInspector::wasteLines() const {
    QStringList lines;
    if (!waste_) return lines;
    const auto labels = waste_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // Steps through whole groups of three: six labels give two lines, each reading kind, detail
    // and count with spaces between.
    for (int i = 0; i + 2 < labels.size(); i += 3)
        lines << labels[i]->text() + QStringLiteral(" ") + labels[i + 1]->text() + QStringLiteral(" ") +
                     labels[i + 2]->text();
    return lines;
}

QStringList ListingInspector::claimLines() const {
    QStringList lines;
    if (!claims_) return lines;
    const auto labels = claims_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // Four labels give two lines, each with the locale, a colon and its note.
    for (int i = 0; i + 1 < labels.size(); i += 2)
        lines << labels[i]->text() + QStringLiteral(": ") + labels[i + 1]->text();
    return lines;
}

void ListingInspector::keyPressEvent(QKeyEvent* event) {
    // Handles an Escape that arrives as an ordinary key event. With a modifier held, it goes to
    // the base class like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ListingInspector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -1), 16, true, std::nullopt);
}

}  // namespace quillmere
