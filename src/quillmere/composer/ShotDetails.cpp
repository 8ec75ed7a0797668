/*
 * Builds the panel that edits the selected shot and keeps it in step with the ComposerState it
 * refers to. The constructor lays down a lasting frame of scroll area, body and menu; refresh then
 * runs once directly and again on every changed signal. A key string made from the shot decides
 * whether the body is built anew or only the template label is renewed. The template menu is
 * filled each time it is about to open, and its entries pass their choice to the state's edits.
 */
#include "quillmere/composer/ShotDetails.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ShotControls.h"
#include "quillmere/theme/FlowRow.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// A borderless text button in faint ink.
class TextButton : public PressButton {
public:
    TextButton(const QString& text, double size, const DynColor& colour, QFont::Weight weight,
               QWidget* parent)
        : PressButton(parent), colour_(colour) {
        setText(text);
        setFont(Fonts::system(size, weight));
        // Comes last so that text and font are already set when the button is fitted.
        fitLabel();
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setFont(font());
        p.setPen(colour_.now());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    void fitLabel() override { fitToText(2, 4); }
    DynColor colour_;
};

}  // namespace

// Falls back to the set's wording in three cases: no shot is selected, the shot has no template of
// its own, or its template has no name.
QString ShotInspector::templateLabel(const ComposerState& state) {
    auto shot = state.shot();
    if (shot && shot->template_)
        if (auto name = templateName(*shot->template_)) return *name;
    return QStringLiteral("Same as the set");
}

ShotInspector::ShotInspector(ComposerState& state, QWidget* parent)
    : GlassPanel(14, true, std::nullopt, parent), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A short window scrolls the inspector rather than squeezing the strip.
    auto* scroll = plainScroll(this);
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 16, 16, 16);
    body_ = new QWidget(content);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    contentColumn->addWidget(body_);
    // The stretch sits outside body_, so emptying the body leaves it in place and the content
    // stays at the top.
    contentColumn->addStretch(1);
    setScrolled(scroll, content);
    column->addWidget(scroll);
    // The menu belongs to the inspector and not to the body, so it outlives each rebuild and is
    // handed to every new template select.
    menu_ = new QMenu(this);
    connect(menu_, &QMenu::aboutToShow, this, &ShotInspector::fillMenu);
    connect(&state_, &ComposerState::changed, this, &ShotInspector::refresh);
    refresh();
}

void ShotInspector::fillMenu() {
    menu_->clear();
    if (!state_.set()) return;
    // Copied, because the action runs later, when the set may have changed or gone.
    const std::string setTemplate = state_.set()->template_;
    menu_->addAction(QStringLiteral("Same as the set (") + templateName(setTemplate).value_or(QString()) +
                         QStringLiteral(")"),
                     [this, setTemplate] { state_.edits().setTemplate(setTemplate, true); });
    menu_->addSeparator();
    for (const auto& t : templateChoices()) {
        const std::string id = t.manifest.id;
        menu_->addAction(qs(t.manifest.name), [this, id] { state_.edits().setTemplate(id, true); });
    }
}

void ShotInspector::refresh() {
    const auto shot = state_.shot();
    const auto index = state_.shotIndex();
    // Fields are rebuilt only when the shot, the language or the template's
    // slots change, so typing keeps its field.
    std::string structure;
    if (shot && index) {
        // Shot 7 in first place, in locale en with slots a and b, gives "7|0|en|a,b,". The index
        // is included because the title shows it, so moving a shot rebuilds too.
        structure = std::to_string(shot->id) + "|" + std::to_string(*index) + "|" + state_.locale() + "|";
        for (const auto& slot : ShotFields::slotsFor(state_, *shot)) structure += slot + ",";
    }
    // Stands before the early return: a template can change while its slots, and so the key, stay
    // the same.
    if (template_) template_->setText(templateLabel(state_));
    if (structure == structure_ && (fields_ || structure.empty())) return;
    structure_ = structure;
    clearLayout(body_->layout());
    // The widgets behind these pointers go with the old body, and the next refresh tests template_
    // and fields_ before anything else.
    fields_ = nullptr;
    template_ = nullptr;
    looks_ = nullptr;
    title_.clear();
    if (structure.empty()) return;
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    // A filled key means that both shot and index hold a value. The index counts from 0, so index
    // 0 reads "Shot 1".
    title_ = QStringLiteral("Shot %1 · ").arg(*index + 1) + qs(Locales::languageName(state_.locale()));
    auto* head = new QHBoxLayout;
    head->addWidget(new SectionLabel(title_, body_));
    head->addStretch(1);
    auto* open =
        new TextButton(QStringLiteral("Open big editor"), 11.5, Vedor::inkFaint, QFont::Normal, body_);
    open->setToolTip(QStringLiteral("Or double-click the shot"));
    connect(open, &QAbstractButton::clicked, this, [this] { state_.setEditorOpen(true); });
    head->addWidget(open);
    layout->addLayout(head);
    fields_ = new ShotFields(state_, shot->id, body_);
    layout->addWidget(fields_);
    // Six screens and the swatches are wider than the inspector: the
    // background then goes under the screens instead of past the edge.
    looks_ = new QWidget(body_);
    auto* looks = new FlowRow(18, 12, looks_);
    // Needs looks_ to be set already. The choices arrive without a parent, and the box takes
    // ownership of them.
    auto group = [this](const QString& title, QWidget* choices) {
        auto* box = new QWidget(looks_);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(7);
        column->addWidget(new SectionLabel(title, box));
        choices->setParent(box);
        column->addWidget(choices);
        return box;
    };
    looks->addWidget(group(QStringLiteral("Screen"), new ScreenChoices(state_, shot->id, 30)));
    looks->addWidget(
        group(QStringLiteral("Background"), new BackgroundSwatches(state_, shot->id, 22, false)));
    layout->addWidget(looks_);
    auto* templateRow = new QHBoxLayout;
    templateRow->setSpacing(8);
    templateRow->addWidget(new SectionLabel(QStringLiteral("Template"), body_));
    template_ = new ToolbarSelect(templateLabel(state_), body_);
    template_->setMenu(menu_);
    templateRow->addWidget(template_);
    templateRow->addStretch(1);
    layout->addLayout(templateRow);
}

}  // namespace quillmere
