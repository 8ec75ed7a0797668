#include "quillmere/window/Screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/TessarineIcon.h"
#include "quillmere/theme/Text.h"
#include "quillmere/window/Welcome.h"

namespace quillmere {

static QLabel* text(const QString& value, double size, QFont::Weight weight, const DynColor& colour,
                    QWidget* parent) {
    QLabel* label = themedLabel(value, size, weight, colour, parent);
    label->setWordWrap(true);
    return label;
}

namespace {

// The 7-point dot before a toast's or notice's text, glowing in its colour.
void paintDot(QPainter& p, const QPointF& centre, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor glow = colour;
    glow.setAlphaF(colour.alphaF() * 0.3f);
    p.setBrush(glow);
    p.drawEllipse(centre, 6, 6);
    p.setBrush(colour);
    p.drawEllipse(centre, 3.5, 3.5);
    p.restore();
}

class TabButton : public PressButton {
public:
    TabButton(MainTab tab, QWidget* parent) : PressButton(parent), tab_(tab) {
        setText(QString::fromUtf8(tabTitle(tab).data(), static_cast<qsizetype>(tabTitle(tab).size())));
        setCheckable(true);
        setAccessibleKind(this, AccessibleKind::pageTab);
        // Measured in the semibold of the selected title, so that the label
        // keeps its size whether selected or not.
        setFont(Fonts::system(13, QFont::DemiBold));
        setPadding(12);
    }
    MainTab tab() const { return tab_; }
    // The room each side of the title: 12 points, or 6 where the strip is narrow.
    void setPadding(int padding) {
        padding_ = padding;
        fitLabel();
    }
    int widthFor(int padding) const { return padding + fontMetrics().horizontalAdvance(text()) + padding; }

protected:
    void paintLabel(QPainter& p) override {
        QFont face = font();
        face.setWeight(isChecked() ? QFont::DemiBold : QFont::Medium);
        p.setFont(face);
        p.setPen(isChecked() ? Vedor::ink.now() : Vedor::inkSoft.now());
        // The bottom 2 points stay empty: the strip draws the accent there.
        p.drawText(QRectF(0, 0, width(), height() - 9), Qt::AlignCenter, text());
    }

private:
    // The title over a 2-point underline, 7 apart.
    void fitLabel() override { setFixedSize(widthFor(padding_), fontMetrics().height() + 7 + 2); }
    MainTab tab_;
    int padding_ = 12;
};

}  // namespace

TabStrip::TabStrip(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The tabs, then the store switch at the right; where the strip is too
    // narrow for both on one line, the switch moves below the tabs.
    line_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    line_->setContentsMargins(14, 0, 14, 0);
    line_->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    line_->addLayout(row, 1);
    for (MainTab tab : allTabs) {
        auto* button = new TabButton(tab, this);
        button->setChecked(model_.tab() == tab);
        // The menu's View items own Ctrl+1 to Ctrl+6.
        connect(button, &QAbstractButton::clicked, this, [this, tab] { model_.setTab(tab); });
        buttons_[tab] = button;
        // The accent follows its tab wherever the layout puts it.
        button->installEventFilter(this);
        row->addWidget(button);
    }
    row->addStretch(1);
    if (switchesStore(model_)) {
        store_ = new Segments({{"ios", "App Store"}, {"play", "Google Play"}}, qs(model_.store()), this);
        store_->setAccessibleName(QStringLiteral("Store"));
        connect(store_, &Segments::picked, this, [this](const QString& value) {
            // Every click counts: the store already shown reloads its data.
            if (value.toStdString() == model_.store()) {
                model_.reloadCurrent();
            } else {
                model_.switchStore(value.toStdString());
            }
        });
        auto* below = new QVBoxLayout;
        below->setContentsMargins(0, 0, 0, 8);
        below->addWidget(store_, 0, Qt::AlignLeft);
        line_->addLayout(below);
        // A switch from the menu glides the indicator too.
        connect(&model_, &AppModel::storeChanged, store_,
                [this] { store_->setSelection(qs(model_.store()), true); });
    }
    accentX_ = new SpringValue(0, Vedor::springSnap, this);
    accentWidth_ = new SpringValue(0, Vedor::springSnap, this);
    for (SpringValue* value : {accentX_, accentWidth_})
        connect(value, &SpringValue::changed, this, [this] { update(); });
    connect(&model_, &AppModel::tabChanged, this, [this] {
        for (auto& [tab, button] : buttons_) button->setChecked(tab == model_.tab());
        placeAccent(true);
    });
}

bool TabStrip::switchesStore(const AppModel& model) {
    const auto app = model.currentApp();
    return app && app->kind != stillbrook::AppKind::brainstorm && app->playPackage.has_value();
}

QRectF TabStrip::accentRect() const {
    const QAbstractButton* button = buttons_.at(model_.tab());
    return {accentX_->value(), button->geometry().bottom() - 1.0, accentWidth_->value(), 2};
}

QRectF TabStrip::accentTarget() const {
    const QAbstractButton* button = buttons_.at(model_.tab());
    return {accentX_->target(), button->geometry().bottom() - 1.0, accentWidth_->target(), 2};
}

void TabStrip::placeAccent(bool animate) {
    // Under the title: the tab's box without the room each side of it,
    // which is less where the strip is narrow.
    const QRect box = buttons_.at(model_.tab())->geometry();
    accentX_->setTarget(box.x() + padding_, animate);
    accentWidth_->setTarget(box.width() - 2 * padding_, animate);
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    // The layout moves and sizes the tabs after the strip's own resize (a
    // narrower room, the researcher opening beside it): the accent is
    // placed again once the current tab has its new box.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        watched == buttons_.at(model_.tab()))
        placeAccent(false);
    return QWidget::eventFilter(watched, event);
}

void TabStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToWidth();
    placeAccent(false);
}

void TabStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The titles measure anew in another face: the room each side of them,
    // and whether the store switch fits beside them, are judged again.
    if (Fonts::changesMetrics(*event)) {
        padding_ = 0;
        fitToWidth();
        placeAccent(false);
    }
}

void TabStrip::fitToWidth() {
    // Narrower than the tabs with their room, they keep less room each
    // side; narrower than the tabs and the store switch, the switch goes
    // below them. Only a change is made.
    const int room = width() - 28;
    auto tabsWidth = [this](int padding) {
        int sum = 4 * (int(buttons_.size()) - 1);
        for (auto& [tab, button] : buttons_) sum += static_cast<TabButton*>(button)->widthFor(padding);
        return sum;
    };
    const int padding = tabsWidth(12) <= room ? 12 : 6;
    if (padding != padding_) {
        padding_ = padding;
        for (auto& [tab, button] : buttons_) static_cast<TabButton*>(button)->setPadding(padding);
    }
    const bool below = store_ && tabsWidth(padding) + 16 + store_->sizeHint().width() > room;
    const auto direction = below ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    turnBox(line_, direction);
}

void TabStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeAccent(false);
}

void TabStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), Vedor::hairline.now());
    const QRectF accent = accentRect();
    if (accent.width() <= 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath line;
    line.addRoundedRect(accent, 1, 1);
    // The accent glows: a soft wider stroke under the capsule.
    p.strokePath(line, QPen(Vedor::ping.alpha(0.35), 3));
    p.fillPath(line, Vedor::ping.now());
}

EmptyScene::EmptyScene(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Both pages are made the first time the scene is shown (refresh).
    connect(&model_, &AppModel::appsChanged, this, &EmptyScene::refresh);
}

bool EmptyScene::showsWelcome() const {
    return model_.apps().empty();
}

void EmptyScene::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void EmptyScene::buildPick() {
    pick_ = new QWidget(this);
    auto* pick = new QVBoxLayout(pick_);
    pick->setSpacing(14);
    pick->addStretch(1);
    auto* art = new AppIconArt(TessarineIcon::Detail::full, pick_);
    art->setFixedSize(84, 84);
    pick->addWidget(art, 0, Qt::AlignHCenter);
    auto* title = text(QStringLiteral("Pick an app"), 20, QFont::Bold, Vedor::ink, pick_);
    title->setAlignment(Qt::AlignCenter);
    pick->addWidget(title);
    auto* hint = text(QStringLiteral("Choose one in the sidebar, or add another app or a competitor."), 13,
                      QFont::Normal, Vedor::inkSoft, pick_);
    hint->setAlignment(Qt::AlignCenter);
    pick->addWidget(hint);
    auto* add = new Pill(QStringLiteral("Add app"), QString("plus"), PillKind::primary, std::nullopt, pick_);
    connect(add, &QAbstractButton::clicked, this, [this] { model_.sheets().setAddAppOpen(true); });
    pick->addWidget(add, 0, Qt::AlignHCenter);
    pick->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->addWidget(pick_);
}

void EmptyScene::refresh() {
    // Hidden (behind an app's page), the scene makes no page until it is
    // first shown.
    if (isVisible()) {
        if (showsWelcome() && !welcome_) {
            // The page reflows to the width; only a short window scrolls, and
            // the backdrop shows through around the cards.
            auto* scroll = clearScrollArea(this);
            auto* page = new WelcomeView(model_.sheets(), model_.settingsModel(), model_, model_, model_,
                                         model_, scroll);
            page->setAutoFillBackground(false);
            scroll->setWidget(page);
            static_cast<QVBoxLayout*>(layout())->insertWidget(0, scroll);
            welcome_ = scroll;
        }
        if (!showsWelcome() && !pick_) buildPick();
    }
    if (welcome_) welcome_->setVisible(showsWelcome());
    if (pick_) pick_->setVisible(!showsWelcome());
}

ToastView::ToastView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_ = themedLabel({}, 12.5, QFont::Medium, Vedor::ink, this);
    // At most 520 wide; a sentence wraps whole (an error sentence with what
    // to do next takes three lines), and only a text past four is cut.
    label_->setMaxLines(4);
    label_->setMaximumWidth(520 - 16 - 7 - 9 - 16);
    // Most toasts are what went wrong: a screen reader reads an alert as it
    // shows, and it hears the sentence, not the label inside.
    setAccessibleKind(this, AccessibleKind::alert);
}

void ToastView::setText(const QString& value) {
    const bool changed = value != label_->text();
    label_->setText(value);
    label_->updateGeometry();
    setAccessibleName(value);
    resize(sizeHint());
    update();
    if (changed) announceAlert(this);
}

QString ToastView::text() const {
    return label_->text();
}

QStringList ToastView::shownLines() const {
    return label_->shownLines();
}

QRect ToastView::panelRect() const {
    return rect().adjusted(margin, margin, -margin, -margin);
}

QSize ToastView::sizeHint() const {
    const QSize text = label_->sizeHint();
    return {16 + 7 + 9 + text.width() + 16 + 2 * margin, 10 + text.height() + 10 + 2 * margin};
}

void ToastView::resizeEvent(QResizeEvent*) {
    const QSize text = label_->sizeHint();
    label_->setGeometry(margin + 16 + 7 + 9, margin + 10, text.width(), text.height());
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF panel = QRectF(panelRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintGlass(p, panel, 12, true, std::nullopt);
    paintDot(p, QPointF(panel.left() + 16 + 3.5, panel.center().y()), Vedor::ping.now());
}

DataNoteBar::DataNoteBar(AppModel& model, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The glow needs room outside the bar's panel.
    row->setContentsMargins(margin + 14 + 17, margin + 9, margin + 14, margin + 9);
    row->setSpacing(10);
    label_ = quillmere::text({}, 12, QFont::Normal, Vedor::ink, this);
    row->addWidget(label_, 1);
    label_->setTextFormat(Qt::PlainText);
    auto* ok = new Pill(QStringLiteral("OK"), std::nullopt, PillKind::quiet, std::nullopt, this);
    connect(ok, &QAbstractButton::clicked, this, [&model] { model.sheets().setDataNote(std::nullopt); });
    row->addWidget(ok, 0, Qt::AlignVCenter);
    ok_ = ok;
    setMaximumWidth(760 + 2 * margin);
}

void DataNoteBar::setText(const QString& value) {
    label_->setText(value);
}

QString DataNoteBar::text() const {
    return label_->text();
}

int DataNoteBar::preferredWidth() const {
    return 14 + 7 + 10 + label_->fontMetrics().horizontalAdvance(label_->text()) + 10 +
           ok_->sizeHint().width() + 14 + 2 + 2 * margin;
}

void DataNoteBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF panel = QRectF(rect()).adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5);
    paintGlass(p, panel, 12, true, Vedor::amber.now());
    paintDot(p, QPointF(panel.left() + 14 + 3.5, panel.center().y()), Vedor::amber.now());
}

}  // namespace quillmere
