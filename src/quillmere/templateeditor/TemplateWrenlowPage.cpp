#include "quillmere/templateeditor/TemplateWrenlowPage.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/templateeditor/WrenlowChat.h"
#include "quillmere/templateeditor/WrenlowParts.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/ThemedLabel.h"

namespace quillmere {

namespace {

// Which AI writes the template and how it is paid for: a green dot and the
// route text in a capsule.
class RouteChip : public QWidget {
public:
    RouteChip(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setToolTip(
            QStringLiteral("Your own AI writes the template, on your plan or key. Tessarine sells no AI."));
        setAccessibleName(text_);
    }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text_);
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const double width = 10 + 6 + 6 + QFontMetricsF(font()).horizontalAdvance(text_) + 10;
        return {static_cast<int>(std::ceil(width)), 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath edge;
        edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        p.strokePath(edge, QPen(Vedor::hairlineStrong.now(), 1));
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::push.now());
        p.drawEllipse(QRectF(10, box.center().y() - 3, 6, 6));
        p.setFont(font());
        p.setPen(Vedor::inkSoft.now());
        p.drawText(box.adjusted(22, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }
    QFont font() const { return Fonts::system(11.5, QFont::Medium); }

private:
    QString text_;
};

}  // namespace

QString TemplateWrenlowPage::titleText(bool isNew) {
    return isNew ? QStringLiteral("New template") : QStringLiteral("Edit template");
}

std::function<bool(QWidget*)> TemplateWrenlowPage::confirmLeave = [](QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Leave the template"),
                    QStringLiteral("Leave without saving? The changes to this template are lost."),
                    QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* leave = box.addButton(QStringLiteral("Leave"), QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == leave;
};

QString TemplateWrenlowPage::saveText(bool isNew) {
    return isNew ? QStringLiteral("Save to My templates") : QStringLiteral("Save");
}

TemplateWrenlowPage::TemplateWrenlowPage(ComposerState& composer, const std::optional<std::string>& editing,
                                         QWidget* parent)
    : QWidget(parent), composer_(composer) {
    state_ = new TemplateWrenlowState(composer, editing, this);
    if (WrenlowHooks::prepare) WrenlowHooks::prepare(*state_);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(24, 14, 24, 10);
    header->setSpacing(10);
    WrenlowButton::Look backLook;
    backLook.symbol = QStringLiteral("chevron.left");
    backLook.symbolSize = 11;
    backLook.symbolWeight = QFont::Bold;
    backLook.colour = Vedor::inkSoft;
    back_ = new WrenlowButton(QString(), backLook, this);
    back_->setFixedSize(22, 22);
    back_->setToolTip(QStringLiteral("Back to templates"));
    // Leaving by Back ends a running AI round as Cancel does: its answer
    // would land on a page nobody sees, and the user's AI would be paid for
    // it. Unsaved changes are asked about first.
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (state_->shown().dirty && !confirmLeave(this)) return;
        state_->stop();
        composer_.setPage(ComposerPage::library());
    });
    header->addWidget(back_);
    title_ = themedLabel(titleText(true), 17, QFont::Bold, Vedor::ink, this);
    title_->setFont(Fonts::system(17, QFont::Bold, Fonts::Design::rounded));
    header->addWidget(title_);
    name_ = new VedorField(QStringLiteral("Name"), false, std::nullopt, this);
    name_->setFixedWidth(190);
    name_->setText(qs(state_->shown().name));
    connect(name_, &VedorField::textEdited, this,
            [this](const QString& text) { state_->setName(text.toStdString()); });
    header->addWidget(name_);
    route_ = new RouteChip(qs(state_->routeLine()), this);
    header->addWidget(route_);
    header->addStretch(1);
    cancel_ = new Pill(QStringLiteral("Cancel"), std::nullopt, PillKind::quiet, std::nullopt, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        state_->stop();
        composer_.setPage(ComposerPage::library());
    });
    header->addWidget(cancel_);
    save_ = new Pill(saveText(true), std::nullopt, PillKind::primary, std::nullopt, this);
    connect(save_, &QAbstractButton::clicked, this, [this] { state_->save(); });
    header->addWidget(save_);
    page->addLayout(header);

    auto* columns = new QHBoxLayout();
    columns->setContentsMargins(24, 4, 24, 18);
    columns->setSpacing(16);
    chat_ = new WrenlowChat(*state_, this);
    columns->addWidget(chat_);
    previewHolder_ = new QWidget(this);
    previewHolder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    (new QVBoxLayout(previewHolder_))->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(previewHolder_, 1);
    tweakHolder_ = new QWidget(this);
    tweakHolder_->setFixedWidth(tweaksWidth);
    tweakHolder_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    (new QVBoxLayout(tweakHolder_))->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(tweakHolder_);
    page->addLayout(columns, 1);

    if (WrenlowColumns::preview)
        setPreviewColumn(WrenlowColumns::preview(*state_, composer_, previewHolder_));
    if (WrenlowColumns::tweaks) setTweakColumn(WrenlowColumns::tweaks(*state_, composer_, tweakHolder_));

    connect(state_, &TemplateWrenlowState::changed, this, &TemplateWrenlowPage::refresh);
    // The AI may be changed while the page is open, in Settings or by an
    // agent: the chip names the one the next round will use.
    connect(&composer_.model(), &AppModel::settingsChanged, this, &TemplateWrenlowPage::refresh);
    refresh();
}

void TemplateWrenlowPage::place(QWidget* holder, QWidget* column) {
    QLayout* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    if (!column) return;
    column->setParent(holder);
    layout->addWidget(column);
    column->show();
}

void TemplateWrenlowPage::setPreviewColumn(QWidget* column) {
    place(previewHolder_, column);
}

void TemplateWrenlowPage::setTweakColumn(QWidget* column) {
    place(tweakHolder_, column);
}

void TemplateWrenlowPage::refresh() {
    // Whether the template is in My templates changes only with a new
    // template or a save; asking reads its file, so not on every keystroke.
    const auto& tpl = state_->shown().template_;
    const std::pair<std::string, bool> key{tpl ? tpl->id : std::string(), state_->shown().dirty};
    if (!shownNew_ || key != newKey_) {
        newKey_ = key;
        shownNew_ = state_->isNew();
        title_->setText(titleText(*shownNew_));
        save_->setTitle(saveText(*shownNew_));
    }
    const bool hasTemplate = state_->shown().template_.has_value();
    save_->setEnabled(hasTemplate && !state_->shown().busy);
    // Half transparent until there is something to save; a pill that waits
    // for the AI keeps its full look.
    save_->setDisabledOpacity(hasTemplate ? 1.0 : 0.5);
    save_->setToolTip(!hasTemplate ? QStringLiteral("Nothing to save yet: describe a template first.")
                      : state_->shown().busy ? QStringLiteral("Wait until your AI has finished writing.")
                                             : QString());
    const QString name = qs(state_->shown().name);
    if (name_->text() != name) name_->setText(name);
    static_cast<RouteChip*>(route_)->setText(qs(state_->routeLine()));
}

}  // namespace quillmere
