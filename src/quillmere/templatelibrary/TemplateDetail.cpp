/*
 * Shows the selected template: its name, sizes, fonts, buttons and a closing note. rebuild throws
 * the whole content away and reads the page again for the selection, the user's own template, the
 * rename draft and the armed deletion, so a change in the page shows here only after another
 * rebuild. The controls decide nothing themselves: they call the page's actions or store the draft
 * in the page. The texts and buttons kept in members describe the content that stands now and are
 * reset with it.
 */
#include "quillmere/templatelibrary/TemplateDetail.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <utility>

#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/templatelibrary/TemplateLibraryPage.h"
#include "quillmere/theme/FlowRow.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/TemplateFile.h"
#include "stillbrook/templates/TemplateFonts.h"

namespace quillmere {

using stillbrook::ComposerTemplate;
using stillbrook::UserTemplate;

namespace {

// The id is looked up in ComposerSizes, the label is what the chip shows.
struct SizeRow {
    const char* id;
    const char* label;
};

// Always these six, in this order.
const std::vector<SizeRow>& sizeTable() {
    static const std::vector<SizeRow> rows{
        {"iphone-63", "6.3\""},   {"iphone-69", "6.9\""}, {"iphone-65", "6.5\""},
        {"ipad-13", "iPad 13\""}, {"play-phone", "Play"}, {"duo-outer", "Duo"},
    };
    return rows;
}

// One size: a check mark and the label, or the label and ": not yet".
class SizeChipView : public QWidget {
public:
    // Measuring needs the text, so chip_ must be set before the body runs. The size is then fixed,
    // as the chip's content does not change.
    SizeChipView(TemplateDetail::SizeChip chip, QWidget* parent) : QWidget(parent), chip_(std::move(chip)) {
        setFixedSize(sizeHint());
        setAccessibleName(text());
    }
    QString text() const { return chip_.supported ? chip_.label : chip_.label + QStringLiteral(": not yet"); }
    // Uses the same measures as paintEvent: 7 points at each end, and 8 + 3 for the mark and its
    // gap. A supported label 24.2 points wide gives 49.2, rounded up to 50 so the text is not
    // clipped. Change both methods together.
    QSize sizeHint() const override {
        const double symbol = chip_.supported ? 8 + 3 : 0;
        const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        return {int(std::ceil(7 + symbol + textWidth + 7)), 20};
    }
    // Hides QWidget::font, so that measuring and painting use one font whatever the widget was
    // given.
    QFont font() const { return Fonts::system(10.5, QFont::Medium); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a point inward, so that the 1 point border lies wholly inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        double x = 7;
        if (chip_.supported) {
            Icons::paint(p, QStringLiteral("checkmark"), QRectF(x, (height() - 8) / 2.0, 8, 8),
                         Vedor::push.now());
            x += 8 + 3;
        }
        p.setFont(font());
        p.setPen(chip_.supported ? Vedor::inkSoft.now() : Vedor::inkFaint.now());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    TemplateDetail::SizeChip chip_;
};

// Adds a nested column with its own spacing. The parent layout owns it, and the widgets put in it
// still need body_ above them to go away with the content.
QVBoxLayout* block(QVBoxLayout* parent, int spacing) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    parent->addLayout(column);
    return column;
}

}  // namespace

// ---- WideButton ----

WideButton::WideButton(const QString& title, PillKind kind, QWidget* parent)
    : PressButton(parent), title_(title), kind_(kind) {
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

// Measured in the font paintLabel draws with, plus 12 points at each side.
QSize WideButton::sizeHint() const {
    return {int(QFontMetricsF(Fonts::system(12.5, QFont::DemiBold)).horizontalAdvance(title_)) + 24, 30};
}

void WideButton::paintLabel(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    p.setPen(Qt::NoPen);
    // Only the primary kind is filled with the accent colour. A danger button has the quiet fill
    // and is told apart by its border and text.
    p.setBrush(kind_ == PillKind::primary ? Vedor::ping.now() : Vedor::glassHigh.alpha(0.6));
    p.drawRoundedRect(box, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kind_ == PillKind::danger ? Vedor::coral.alpha(0.4) : Vedor::hairlineStrong.now(), 1));
    p.drawRoundedRect(box, radius, radius);
    QColor ink = kind_ == PillKind::primary  ? Vedor::onPing.now()
                 : kind_ == PillKind::danger ? Vedor::coral.now()
                                             : Vedor::ink.now();
    // Comes last so that it overrides the colour of every kind.
    if (!isEnabled()) ink = Vedor::inkGhost.now();
    p.setPen(ink);
    p.setFont(Fonts::system(12.5, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, title_);
}

// ---- TemplateDetail ----

TemplateDetail::TemplateDetail(TemplateLibraryPage& page, QWidget* parent)
    : GlassPanel(14, true, std::nullopt, parent), page_(page) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Reads the page at once, so the page's selection, templates and composer must be ready before
    // the panel is made.
    rebuild();
}

// An id that ComposerSizes does not know becomes an unsupported chip and is not dropped, so the
// row keeps its length and order.
std::vector<TemplateDetail::SizeChip> TemplateDetail::sizeChips(
    const stillbrook::TemplateManifest& manifest) {
    std::vector<SizeChip> out;
    for (const auto& row : sizeTable()) {
        const auto size = stillbrook::ComposerSizes::byId(row.id);
        out.push_back({QString::fromUtf8(row.label), size && manifest.supports(*size)});
    }
    return out;
}

// The user's tweak wins, then the first font of the manifest, then Inter Tight. An empty tweak
// counts as none.
QString TemplateDetail::fontLine(const ComposerTemplate& tpl, const UserTemplate* own,
                                 const std::optional<stillbrook::ShotSet>& set) {
    std::string font = "Inter Tight";
    std::optional<std::string> tweakFont;
    if (own) tweakFont = own->tweak().font;
    if (tweakFont && !tweakFont->empty())
        font = *tweakFont;
    else if (!tpl.manifest.fonts.empty())
        font = tpl.manifest.fonts.front();
    QString line = qs(font);
    if (auto choice = stillbrook::TemplateFonts::choice(font); choice && choice->bundled)
        line += QStringLiteral(" (built in)");
    // Names only the first CJK locale in the set's order, so a set with two of them still gets one
    // short addition.
    if (set)
        for (const auto& locale : set->locales)
            if (stillbrook::ComposerEngine::isCJK(locale)) {
                line += QStringLiteral(" \u00B7 system font for ") +
                        qs(stillbrook::Locales::languageName(locale));
                break;
            }
    return line;
}

QString TemplateDetail::ownLine(const UserTemplate& own) {
    return qs(own.originLine()) + QStringLiteral(" \u00B7 ") +
           qs(stillbrook::counted(std::int64_t(own.versions.size()), "version")) +
           QStringLiteral(" \u00B7 ") + TemplateLibraryPage::when(own.updated);
}

QString TemplateDetail::ownNote(const std::string& name) {
    return QStringLiteral("Exports as ") + qs(stillbrook::TemplateFile::fileName(name)) +
           QStringLiteral(
               ": one HTML file, its manifest and nothing else. Checked again when someone imports it.");
}

const QString& TemplateDetail::builtInNote() {
    static const QString note = QStringLiteral(
        "Our templates stay as they are. Duplicate one to change its colours, font or layout, by hand or "
        "with your "
        "AI.");
    return note;
}

// For the user's own template this is the text in the field, so it includes a name being typed and
// not yet saved. For a built-in one, and with nothing shown, it is name_.
QString TemplateDetail::shownName() const {
    return nameField_ ? nameField_->text() : name_;
}

// Found by the exact title on the button. While deletion is armed that button reads "Delete for
// good?", so asking for "Delete" then gives null.
WideButton* TemplateDetail::button(const QString& title) const {
    for (auto* b : buttons_)
        if (b->title() == title) return b;
    return nullptr;
}

void TemplateDetail::rebuild() {
    // The old content may hold the button whose click led here: it goes
    // when the event loop is back, once the new content stands and has
    // taken the keys from it (hidden with them first, it would send them to
    // the window's first control on the way).
    QWidget* old = std::exchange(body_, nullptr);
    if (old) layout()->removeWidget(old);
    // Must be read before nameField_ is cleared below; it decides whether the new field takes the
    // keys.
    const bool hadFocus = nameField_ && nameField_->hasFocus();
    // These point into the old body, which is about to go, so they are emptied before anything new
    // is added.
    buttons_.clear();
    sizes_.clear();
    nameField_ = nullptr;
    name_ = subline_ = fonts_ = note_ = QString();
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    const std::string selected = page_.selected();
    // Null means the selection is not one of the user's own; it is then looked up among the
    // built-in templates. If neither knows the id, the panel stays empty and shown_ is false.
    const UserTemplate* own = page_.own(selected);
    std::optional<ComposerTemplate> tpl =
        own ? own->composerTemplate() : stillbrook::ComposerTemplates::get(selected);
    shown_ = tpl.has_value();
    if (tpl) {
        addNameBlock(*tpl, own);
        addSizes(tpl->manifest);
        auto* fontBlock = block(column, 5);
        fontBlock->addWidget(new SectionLabel(QStringLiteral("Fonts"), body_));
        fonts_ = fontLine(*tpl, own, page_.composer().set());
        fontBlock->addWidget(wrappingLabel(fonts_, 12, QFont::Normal, Vedor::inkSoft, body_));
        addButtons(*tpl, own);
        note_ = own ? ownNote(own->name) : builtInNote();
        column->addWidget(wrappingLabel(note_, 11, QFont::Normal, Vedor::inkFaint, body_));
    }
    column->addStretch(1);
    // Shown now and not when the event loop gets to it, because a control that is still hidden
    // cannot take the keys below.
    body_->show();
    if (old) {
        // The like of the control with the keys (the same button, Delete
        // armed or not, the name field) takes them.
        if (!handOverFocusAtOnce(old, body_) && hadFocus && nameField_) nameField_->setFocus();
        old->hide();
        old->deleteLater();
    }
}

void TemplateDetail::addNameBlock(const ComposerTemplate& tpl, const UserTemplate* own) {
    auto* column = block(static_cast<QVBoxLayout*>(body_->layout()), 4);
    if (own) {
        // The draft lives in the page, so a rebuild in the middle of typing brings back what was
        // typed.
        nameField_ = new QLineEdit(page_.renaming(), body_);
        nameField_->setPlaceholderText(QStringLiteral("Name"));
        nameField_->setFrame(false);
        nameField_->setFont(Fonts::system(16, QFont::Bold, Fonts::Design::rounded));
        nameField_->setTextMargins(0, 0, 0, 0);
        nameField_->setAccessibleName(QStringLiteral("Name"));
        followLook(nameField_, {{QPalette::Text, Vedor::ink},
                                {QPalette::PlaceholderText, Vedor::inkFaint},
                                {QPalette::Base, DynColor{0, 0, 0, 0}}});
        // The connection outlives this call, so it keeps the id and not the pointer.
        const std::string id = own->id;
        // textEdited fires for the user's typing only, so text set by code never becomes a draft.
        connect(nameField_, &QLineEdit::textEdited, this,
                [this](const QString& text) { page_.setRenaming(text); });
        connect(nameField_, &QLineEdit::returnPressed, this, [this, id] { page_.actions().rename(id); });
        column->addWidget(nameField_);
        subline_ = ownLine(*own);
        // Two lines at most, so the date at its end stays in view.
        auto* line = wrappingLabel(subline_, 11.5, QFont::Normal, Vedor::inkFaint, body_);
        line->setMaxLines(2);
        column->addWidget(line);
    } else {
        name_ = qs(tpl.manifest.name);
        auto* title = themedLabel(name_, 16, QFont::Bold, Vedor::ink, body_);
        // Replaces the label's font by the rounded one, to match the name field of the user's own
        // templates.
        title->setFont(Fonts::system(16, QFont::Bold, Fonts::Design::rounded));
        title->setElided(true);
        column->addWidget(title);
        subline_ = qs(tpl.manifest.summary);
        column->addWidget(wrappingLabel(subline_, 11.5, QFont::Normal, Vedor::inkFaint, body_));
    }
}

void TemplateDetail::addSizes(const stillbrook::TemplateManifest& manifest) {
    auto* column = block(static_cast<QVBoxLayout*>(body_->layout()), 7);
    column->addWidget(new SectionLabel(QStringLiteral("Sizes"), body_));
    auto* holder = new QWidget(body_);
    auto* flow = new FlowRow(6, 6, holder);
    // Kept as well as shown, so sizes_ and the chips on screen come from one reading of the
    // manifest.
    sizes_ = sizeChips(manifest);
    for (const auto& chip : sizes_) flow->addWidget(new SizeChipView(chip, holder));
    // The chips wrap, so the height they need depends on the panel's width, and the holder's
    // policy says so to the column.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    holder->setSizePolicy(policy);
    column->addWidget(holder);
}

// Makes the button and notes it in buttons_ but does not place it; addButtons does that at its
// end, in the order they were made.
WideButton* TemplateDetail::addButton(const QString& title, PillKind kind) {
    auto* made = new WideButton(title, kind, body_);
    buttons_.push_back(made);
    return made;
}

void TemplateDetail::addButtons(const ComposerTemplate& tpl, const UserTemplate* own) {
    auto* column = block(static_cast<QVBoxLayout*>(body_->layout()), 8);
    TemplateLibraryPage& page = page_;
    const std::string id = tpl.manifest.id;
    auto* use = addButton(QStringLiteral("Use for this set"), PillKind::primary);
    connect(use, &QAbstractButton::clicked, this, [&page, id] { page.actions().use(id); });
    if (own) {
        // Export and delete get a copy, because the click comes long after this call and own may
        // no longer point to anything by then. They act on the template as it was at the last
        // rebuild, so a saved change needs a rebuild before them.
        const UserTemplate copy = *own;
        auto* edit = addButton(QStringLiteral("Edit with AI"), PillKind::quiet);
        if (auto missing = TemplateLibraryPage::editorMissing()) {
            edit->setEnabled(false);
            edit->setToolTip(*missing);
        }
        connect(edit, &QAbstractButton::clicked, this, [&page, id] { page.actions().edit(id); });
        auto* duplicate = addButton(QStringLiteral("Duplicate"), PillKind::quiet);
        connect(duplicate, &QAbstractButton::clicked, this, [&page, id] { page.actions().duplicate(id); });
        auto* exportButton = addButton(QStringLiteral("Export file\u2026"), PillKind::quiet);
        connect(exportButton, &QAbstractButton::clicked, this,
                [&page, copy] { page.actions().exportTo(copy); });
        // The page remembers which template is waiting for a second press. The button calls the
        // same action both times and only its title differs, so telling the first press from the
        // second is not done here.
        const bool armed = page.confirmDelete() == id;
        auto* remove = addButton(armed ? QStringLiteral("Delete for good?") : QStringLiteral("Delete"),
                                 PillKind::danger);
        // Armed or not, the same button keeps the keys.
        setFocusRole(remove, QStringLiteral("template.delete"));
        connect(remove, &QAbstractButton::clicked, this, [&page, copy] { page.actions().remove(copy); });
    } else {
        auto* duplicate = addButton(QStringLiteral("Duplicate to change it"), PillKind::quiet);
        connect(duplicate, &QAbstractButton::clicked, this, [&page, id] { page.actions().duplicate(id); });
    }
    // buttons_ was emptied by rebuild, so it holds just the buttons made above.
    for (auto* b : buttons_) column->addWidget(b);
    if (own) {
        if (auto missing = TemplateLibraryPage::editorMissing()) {
            // Said where the user looks, not only in a tooltip.
            auto* why = wrappingLabel(*missing, 11, QFont::Normal, Vedor::inkFaint, body_);
            // Place 2 is right under "Edit with AI": "Use for this set" is at 0 and the edit
            // button at 1. It works only after the loop above has placed them, and must change if
            // their order does.
            column->insertWidget(2, why);
        }
    }
}

}  // namespace quillmere
