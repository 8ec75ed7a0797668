#include "quillmere/templateeditor/TemplateWrenlowPage.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/templateeditor/WrenlowChat.h"
#include "quillmere/templateeditor/WrenlowParts.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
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

    auto* header = new QVBoxLayout();
    header->setContentsMargins(24, 14, 24, 10);
    header->setSpacing(8);
    headerTop_ = new QHBoxLayout();
    headerTop_->setSpacing(10);
    header->addLayout(headerTop_);
    headerSecond_ = new QHBoxLayout();
    headerSecond_->setSpacing(10);
    header->addLayout(headerSecond_);
    headerThird_ = new QHBoxLayout();
    headerThird_->setSpacing(10);
    headerThird_->addStretch(1);
    header->addLayout(headerThird_);
    WrenlowButton::Look backLook;
    backLook.symbol = QStringLiteral("chevron.left");
    backLook.symbolSize = 11;
    backLook.symbolWeight = QFont::Bold;
    backLook.colour = Vedor::inkSoft;
    back_ = new WrenlowButton(QString(), backLook, this);
    back_->setFixedSize(22, 22);
    back_->setToolTip(QStringLiteral("Back to templates"));
    back_->setAccessibleName(QStringLiteral("Back to templates"));
    // Leaving by Back ends a running AI round as Cancel does: its answer
    // would land on a page nobody sees, and the user's AI would be paid for
    // it. Unsaved changes are asked about first.
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (state_->shown().dirty && !confirmLeave(this)) return;
        state_->stop();
        composer_.setPage(ComposerPage::library());
    });
    headerTop_->addWidget(back_);
    title_ = themedLabel(titleText(true), 17, QFont::Bold, Vedor::ink, this);
    title_->setFont(Fonts::system(17, QFont::Bold, Fonts::Design::rounded));
    // On the narrowest page the title gives way to Cancel and Save: cut
    // with "…", its whole text stays in the tooltip and for a screen reader.
    title_->setElided(true);
    headerTop_->addWidget(title_, 0);
    name_ = new VedorField(QStringLiteral("Name"), false, std::nullopt, this);
    name_->setFixedWidth(nameWidth);
    name_->setText(qs(state_->shown().name));
    connect(name_, &VedorField::textEdited, this,
            [this](const QString& text) { state_->setName(text.toStdString()); });
    headerTop_->addWidget(name_);
    route_ = new RouteChip(qs(state_->routeLine()), this);
    headerTop_->addWidget(route_);
    headerTop_->addStretch(1);
    headerSecond_->addStretch(1);
    cancel_ = new Pill(QStringLiteral("Cancel"), std::nullopt, PillKind::quiet, std::nullopt, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        state_->stop();
        composer_.setPage(ComposerPage::library());
    });
    headerTop_->addWidget(cancel_);
    save_ = new Pill(saveText(true), std::nullopt, PillKind::primary, std::nullopt, this);
    connect(save_, &QAbstractButton::clicked, this, [this] { state_->save(); });
    headerTop_->addWidget(save_);
    page->addLayout(header);

    // The columns scroll up and down once they stand one below another;
    // side by side they fill the view and nothing scrolls.
    columnsScroll_ = roomScrollArea(this);
    auto* columnsContent = new QWidget(columnsScroll_);
    columnsContent->setAutoFillBackground(false);
    columnsStack_ = new QVBoxLayout(columnsContent);
    columnsStack_->setContentsMargins(24, 4, 24, 18);
    columnsStack_->setSpacing(16);
    columns_ = new QBoxLayout(QBoxLayout::LeftToRight);
    columns_->setSpacing(16);
    columnsStack_->addLayout(columns_, 1);
    chat_ = new WrenlowChat(*state_, columnsContent);
    // The chat at the top of its place; what it leaves of a taller row lies
    // empty below it.
    auto* chatPlace = new QVBoxLayout();
    chatPlace->setSpacing(0);
    chatPlace->addWidget(chat_, 1);
    chatPlace->addStretch(0);
    columns_->addLayout(chatPlace);
    previewHolder_ = new QWidget(columnsContent);
    previewHolder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    (new QVBoxLayout(previewHolder_))->setContentsMargins(0, 0, 0, 0);
    columns_->addWidget(previewHolder_, 1);
    tweakHolder_ = new QWidget(columnsContent);
    tweakHolder_->setFixedWidth(tweaksWidth);
    tweakHolder_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    (new QVBoxLayout(tweakHolder_))->setContentsMargins(0, 0, 0, 0);
    columns_->addWidget(tweakHolder_);
    columnsScroll_->setWidget(columnsContent);
    columnsContent->setAutoFillBackground(false);
    page->addWidget(columnsScroll_, 1);
    columnsScroll_->viewport()->installEventFilter(this);

    if (WrenlowColumns::preview)
        setPreviewColumn(WrenlowColumns::preview(*state_, composer_, previewHolder_));
    if (WrenlowColumns::tweaks) setTweakColumn(WrenlowColumns::tweaks(*state_, composer_, tweakHolder_));

    connect(state_, &TemplateWrenlowState::changed, this, &TemplateWrenlowPage::refresh);
    // The AI may be changed while the page is open, in Settings or by an
    // agent: the chip names the one the next round will use.
    connect(&composer_.settingsModel(), &SettingsModel::settingsChanged, this, &TemplateWrenlowPage::refresh);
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
    // Below the other columns the panel takes the height of all it holds,
    // so the page scrolls it as a whole instead of in a view of its own.
    tweakContent_ = nullptr;
    if (auto* area = column ? column->findChild<QScrollArea*>() : nullptr) tweakContent_ = area->widget();
    if (tweakContent_) tweakContent_->installEventFilter(this);
    fitHeights();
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
        title_->setToolTip(title_->text());
        title_->setAccessibleName(title_->text());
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
    arrange(width());
}

void TemplateWrenlowPage::resizeEvent(QResizeEvent* event) {
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

TemplateWrenlowPage::Arrangement TemplateWrenlowPage::arrangementFor(int width, int headerRow, int titleRow) {
    Arrangement out;
    // The header's margins and the room Cancel and Save keep from the route.
    out.headerOnOneRow = width >= 24 + headerRow + 24;
    out.actionsOnOwnRow = !out.headerOnOneRow && titleRow > 0 && width < 24 + titleRow + 24;
    constexpr int margins = 24 + 24, gap = 16;
    if (width >= margins + WrenlowChat::columnWidth + gap + previewLeast + gap + tweaksWidth)
        out.columns = Columns::side;
    else if (width >= margins + WrenlowChat::columnWidth + gap + previewLeast)
        out.columns = Columns::tweaksBelow;
    else
        out.columns = Columns::stacked;
    return out;
}

bool TemplateWrenlowPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == columnsScroll_->viewport() && event->type() == QEvent::Resize) fitHeights();
    if (watched == tweakContent_ && event->type() == QEvent::LayoutRequest) fitHeights();
    return QWidget::eventFilter(watched, event);
}

void TemplateWrenlowPage::fitHeights() {
    if (!arranged_) return;
    const bool side = arranged_->columns == Columns::side;
    // Side by side the columns take the view's height as they always did.
    // One below another, the chat (and the preview) fill the view as far as
    // they can, so the prompt and its buttons show without scrolling, and
    // the rest follows below.
    const QMargins margins = columnsStack_->contentsMargins();
    const int room = columnsScroll_->viewport()->height() - margins.top() - margins.bottom();
    const auto least = [&](QWidget* column, int height) {
        const int wanted = side ? 0 : std::max(height, room);
        if (column->minimumHeight() != wanted) column->setMinimumHeight(wanted);
    };
    least(chat_, chatLeastHeight);
    least(previewHolder_, previewLeastHeight);
    // The chat never grows past the view, even beside a preview taller than
    // the view: its prompt stays in sight at the top of the page. Where the
    // columns fit the view this is the height they take anyway.
    const int most = std::max(chatLeastHeight, room);
    if (chat_->maximumHeight() != most) chat_->setMaximumHeight(most);
    const int tweaks =
        side ? 0 : std::max(tweaksLeastHeight, tweakContent_ ? tweakContent_->sizeHint().height() + 2 : 0);
    if (tweakHolder_->minimumHeight() != tweaks) tweakHolder_->setMinimumHeight(tweaks);
}

void TemplateWrenlowPage::arrange(int width) {
    // What one header row needs: each piece at its own width, the gaps
    // between them and a little room before Cancel.
    int row = 0, titleRow = 0;
    for (QWidget* piece : std::initializer_list<QWidget*>{back_, title_, name_, route_, cancel_, save_}) {
        const int hint = piece == title_ ? QFontMetrics(title_->font()).horizontalAdvance(title_->text()) + 2
                                         : piece->sizeHint().width();
        row += std::max(hint, piece->minimumWidth());
        if (piece != name_ && piece != route_) titleRow += std::max(hint, piece->minimumWidth());
    }
    row += 5 * 10 + 10;
    titleRow += 3 * 10 + 10;
    const Arrangement next = arrangementFor(width, row, titleRow);
    if (arranged_ && *arranged_ == next) return;
    arranged_ = next;

    // Cancel and Save end the title's row, or stand on a row of their own
    // at the right where the title would be cut beside them.
    for (QHBoxLayout* line : {headerTop_, headerThird_})
        for (QWidget* action : {static_cast<QWidget*>(cancel_), static_cast<QWidget*>(save_)})
            line->removeWidget(action);
    QHBoxLayout* actions = next.actionsOnOwnRow ? headerThird_ : headerTop_;
    actions->addWidget(cancel_);
    actions->addWidget(save_);

    // The name and route go on a row of their own under the title.
    const bool oneRow = next.headerOnOneRow;
    headerTop_->removeWidget(name_);
    headerTop_->removeWidget(route_);
    headerSecond_->removeWidget(name_);
    headerSecond_->removeWidget(route_);
    if (oneRow) {
        const int at = headerTop_->indexOf(title_) + 1;
        headerTop_->insertWidget(at, name_);
        headerTop_->insertWidget(at + 1, route_);
    } else {
        headerSecond_->insertWidget(0, name_);
        headerSecond_->insertWidget(1, route_);
    }
    // Tab keeps reading order: the second row after Save.
    if (oneRow) {
        setTabOrder(back_, name_);
        setTabOrder(name_, cancel_);
        setTabOrder(cancel_, save_);
    } else if (next.actionsOnOwnRow) {
        setTabOrder(back_, name_);
        setTabOrder(name_, cancel_);
        setTabOrder(cancel_, save_);
    } else {
        setTabOrder(back_, cancel_);
        setTabOrder(cancel_, save_);
        setTabOrder(save_, name_);
    }

    columns_->removeWidget(tweakHolder_);
    columnsStack_->removeWidget(tweakHolder_);
    const bool side = next.columns == Columns::side;
    const bool stacked = next.columns == Columns::stacked;
    turnBox(columns_, stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (side) {
        columns_->addWidget(tweakHolder_);
        tweakHolder_->setFixedWidth(tweaksWidth);
        tweakHolder_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        columnsStack_->addWidget(tweakHolder_);
        tweakHolder_->setMinimumWidth(0);
        tweakHolder_->setMaximumWidth(QWIDGETSIZE_MAX);
        tweakHolder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    if (stacked) {
        chat_->setMinimumWidth(0);
        chat_->setMaximumWidth(QWIDGETSIZE_MAX);
        chat_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        chat_->setFixedWidth(WrenlowChat::columnWidth);
        chat_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    fitHeights();
    columnsStack_->setStretch(0, side ? 1 : 0);
    updateGeometry();
}

}  // namespace quillmere
