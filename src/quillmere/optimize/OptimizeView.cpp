#include "quillmere/optimize/OptimizeView.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>
#include <vector>

#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/optimize/CoverageCard.h"
#include "quillmere/optimize/LocaleRow.h"
#include "quillmere/optimize/OptimizeActions.h"
#include "quillmere/optimize/OptimizeParts.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "quillmere/optimize/OptionCard.h"
#include "quillmere/optimize/ProbeCard.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using namespace OptimizeParts;

namespace {

// A step of the header: its number (or a checkmark once done) on a circle and
// its title.
class StepButton : public PressButton {
public:
    StepButton(int index, QWidget* parent) : PressButton(parent), index_(index) {
        setText(QString::fromUtf8(OptimizeRules::stepTitles[index]));
        // One step of three: read as a choice, checked while it is the one
        // shown, and said done once it is.
        setCheckable(true);
        setAccessibleKind(this, AccessibleKind::choice);
        // The title keeps as much room after it as before it, so that the
        // focus ring around the step stays clear of its last letter.
        QFontMetrics metrics(Fonts::system(13, QFont::DemiBold));
        setFixedSize(22 + 9 + metrics.horizontalAdvance(text()) + titleEnd, 28);
    }
    void set(bool current, bool done) {
        current_ = current;
        done_ = done;
        setChecked(current);
        const QString name = done ? text() + QStringLiteral(", done") : text();
        if (accessibleName() != name) setAccessibleName(name);
        update();
    }
    bool current() const { return current_; }
    bool showsCheck() const { return done_ && !current_; }
    // The room after the title, as between the circle and the title.
    static constexpr int titleEnd = 9;

protected:
    // A press asks for the step; the step shown checks it.
    void nextCheckState() override {}
    void paintLabel(QPainter& p) override {
        QRectF circle(0, (height() - 22) / 2.0, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(current_ ? Vedor::ping.now() : done_ ? Vedor::ping.alpha(0.2) : Vedor::glassHigh.now());
        p.drawEllipse(circle);
        if (showsCheck()) {
            Icons::paint(p, QStringLiteral("checkmark"), circle.adjusted(6, 6, -6, -6), Vedor::ping.now());
        } else {
            p.setFont(Fonts::system(11, QFont::Bold, Fonts::Design::rounded));
            p.setPen(current_ ? Vedor::onPing.now() : Vedor::inkSoft.now());
            p.drawText(circle, Qt::AlignCenter, QString::number(index_ + 1));
        }
        p.setFont(Fonts::system(13, current_ ? QFont::DemiBold : QFont::Medium));
        p.setPen(current_ ? Vedor::ink.now() : Vedor::inkSoft.now());
        p.drawText(QRectF(31, 0, width() - 31, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    int index_;
    bool current_ = false;
    bool done_ = false;
};

// The line between two steps: the accent at half strength once the step
// before it is done.
class Connector : public QWidget {
public:
    explicit Connector(QWidget* parent) : QWidget(parent) { setFixedSize(56, 1); }
    void set(bool done) {
        done_ = done;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), done_ ? Vedor::ping.alpha(0.5) : Vedor::hairlineStrong.now());
    }

private:
    bool done_ = false;
};

// The steps of the header, each followed by its line to the next. Where
// the row is narrower than all three, a step that does not fit goes onto a
// line of its own below and the line that would lead to it is hidden:
// nothing runs into what stands beside the row. The row asks for the height
// its lines take at the width it has (rather than a height for every
// width, which the window's layouts would read as the page's own wish and
// grow the window's content by).
class StepRow : public QWidget {
public:
    explicit StepRow(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    // A step and the line after it (none after the last).
    void add(QWidget* step, QWidget* line) {
        steps_.push_back(step);
        lines_.push_back(line);
        needed_ = stepHeight();
        updateGeometry();
    }
    QSize sizeHint() const override {
        int width = 0;
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            if (i > 0) width += lead();
            width += steps_[i]->width();
        }
        return {width, needed_};
    }
    // As narrow as the widest step, each on a line of its own.
    QSize minimumSizeHint() const override {
        int widest = 0;
        for (QWidget* step : steps_) widest = std::max(widest, step->width());
        return {widest, needed_};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int needed = place(width(), false);
        if (needed != needed_) {
            needed_ = needed;
            updateGeometry();
        }
        place(width(), true);
    }

private:
    // The gap, the line and the gap again between two steps on one line.
    static constexpr int gap = 12;
    static constexpr int lineGap = 6;
    int lead() const { return lines_.empty() || !lines_[0] ? 2 * gap : 2 * gap + lines_[0]->width(); }
    int stepHeight() const { return steps_.empty() ? 0 : steps_[0]->height(); }
    // Places the steps in `width` (when `apply`), their lines of steps
    // centred in the row's height; gives the height they take.
    int place(int width, bool apply) const {
        std::vector<QPoint> at;
        std::vector<bool> led;
        int x = 0, y = 0;
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            const int w = steps_[i]->width();
            bool joined = i > 0;
            if (joined && x + lead() + w > width) {
                joined = false;
                x = 0;
                y += stepHeight() + lineGap;
            } else if (joined) {
                x += lead();
            }
            led.push_back(joined);
            at.emplace_back(x, y);
            x += w;
        }
        const int taken = steps_.empty() ? 0 : y + stepHeight();
        if (apply) {
            const int top = std::max(0, (height() - taken) / 2);
            for (std::size_t i = 0; i < steps_.size(); ++i) {
                steps_[i]->move(at[i] + QPoint(0, top));
                // The line to step i + 1 shows where that step follows on
                // the same line.
                if (QWidget* line = lines_[i]) {
                    const bool shown = i + 1 < steps_.size() && led[i + 1];
                    line->setVisible(shown);
                    line->move(at[i].x() + steps_[i]->width() + gap,
                               top + at[i].y() + (stepHeight() - line->height()) / 2);
                }
            }
        }
        return taken;
    }
    std::vector<QWidget*> steps_;
    std::vector<QWidget*> lines_;
    int needed_ = 0;
};

// One adaptive column of at least 300 points per card, 14 apart.
// The option cards in columns of at least 300 points. The grid only holds
// their place in the page: the cards themselves are the page's children,
// placed over it, so that the chosen card's glow spreads past the grid's
// edges instead of being cut square by them.
class CardGrid : public QWidget {
public:
    using QWidget::QWidget;
    void setCards(std::vector<QWidget*> cards) {
        for (QWidget* card : cards) {
            if (parentWidget() && card->parentWidget() != parentWidget()) {
                card->setParent(parentWidget());
                card->show();
            }
            // A card whose content grows (a keyword field wrapping onto more
            // lines once it has its width) asks for a new height.
            card->removeEventFilter(this);
            card->installEventFilter(this);
        }
        cards_ = std::move(cards);
        place();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layoutFor(w, false); }
    QSize sizeHint() const override { return {620, heightForWidth(620)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void moveEvent(QMoveEvent*) override { place(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && !placing_) {
            // After the card's own layout has taken the change in.
            QMetaObject::invokeMethod(
                this, [this] { place(); }, Qt::QueuedConnection);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void place() {
        placing_ = true;
        layoutFor(width(), true);
        placing_ = false;
        updateGeometry();
    }
    int layoutFor(int w, bool apply) const {
        const int columns = std::max(1, (w + 14) / (300 + 14));
        const int colW = std::max(1, (w - 14 * (columns - 1)) / columns);
        const QPoint origin = pos();
        int y = 0;
        for (std::size_t start = 0; start < cards_.size(); start += columns) {
            int rowH = 0;
            for (std::size_t i = start; i < cards_.size() && i < start + columns; ++i) {
                QWidget* card = cards_[i];
                int h = card->hasHeightForWidth() ? card->heightForWidth(colW) : card->sizeHint().height();
                rowH = std::max(rowH, h);
            }
            if (apply)
                for (std::size_t i = start; i < cards_.size() && i < start + columns; ++i)
                    cards_[i]->setGeometry(origin.x() + int(i - start) * (colW + 14), origin.y() + y, colW,
                                           rowH);
            y += rowH + 14;
        }
        return std::max(0, y - 14);
    }
    std::vector<QWidget*> cards_;
    bool placing_ = false;
};

// Step 1's action row: the request field and its buttons. The field keeps
// at least the width of its placeholder; where the buttons do not fit after
// it, they go onto a line of their own below it (and onto more lines where
// one is not enough), so that no button runs past the page's edge and the
// field's hint is never cut.
class RequestRow : public QWidget {
public:
    RequestRow(VedorField* field, std::vector<QWidget*> buttons, QWidget* parent)
        : QWidget(parent), field_(field), buttons_(std::move(buttons)) {
        field_->setParent(this);
        for (QWidget* button : buttons_) {
            button->setParent(this);
            // A button shown, hidden or retitled moves the others.
            button->installEventFilter(this);
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override {
        int w = fieldLeast();
        for (QWidget* button : shown()) w += gap + hint(button).width();
        return {w, heightForWidth(w)};
    }
    // As narrow as the field's placeholder or the widest button.
    QSize minimumSizeHint() const override {
        int w = fieldLeast();
        for (QWidget* button : shown()) w = std::max(w, hint(button).width());
        return {w, heightForWidth(w)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) relayout();
        return QWidget::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(
                this, [this] { relayout(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }

private:
    static constexpr int gap = 8;
    // The size a widget takes where it has its wish, within its bounds.
    static QSize hint(const QWidget* w) {
        return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
    }
    void relayout() {
        updateGeometry();
        place(width(), true);
    }
    std::vector<QWidget*> shown() const {
        std::vector<QWidget*> out;
        for (QWidget* button : buttons_)
            if (!button->isHidden()) out.push_back(button);
        return out;
    }
    // The placeholder's width, the line edit's own margins and the field's.
    int fieldLeast() const {
        auto* edit = field_->findChild<QLineEdit*>();
        if (!edit) return field_->minimumSizeHint().width();
        const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QMargins text = edit->textMargins();
        const QMargins own = field_->layout() ? field_->layout()->contentsMargins() : QMargins();
        return QFontMetrics(edit->font()).horizontalAdvance(edit->placeholderText()) + 2 * 2 + frame +
               text.left() + text.right() + own.left() + own.right() + 2;
    }
    // Places the field and the buttons in `w` (when `apply`); gives the
    // height they take.
    int place(int w, bool apply) const {
        const auto buttons = shown();
        int all = 0, tallest = hint(field_).height();
        for (QWidget* button : buttons) {
            all += gap + hint(button).width();
            tallest = std::max(tallest, hint(button).height());
        }
        const int fieldH = hint(field_).height();
        if (fieldLeast() + all <= w) {
            // One line: the field takes what the buttons leave.
            if (apply) {
                field_->setGeometry(0, (tallest - fieldH) / 2, w - all, fieldH);
                int x = w - all;
                for (QWidget* button : buttons) {
                    const QSize size = hint(button);
                    button->setGeometry(x + gap, (tallest - size.height()) / 2, size.width(), size.height());
                    x += gap + size.width();
                }
            }
            return tallest;
        }
        // The field across the row, the buttons on lines below it.
        if (apply) field_->setGeometry(0, 0, w, fieldH);
        int y = fieldH + gap, x = 0, lineH = 0;
        for (QWidget* button : buttons) {
            const QSize size = hint(button);
            if (x > 0 && x + gap + size.width() > w) {
                y += lineH + gap;
                x = 0;
                lineH = 0;
            }
            if (x > 0) x += gap;
            if (apply) button->setGeometry(x, y, std::min(size.width(), w), size.height());
            x += size.width();
            lineH = std::max(lineH, size.height());
        }
        return buttons.empty() ? fieldH : y + lineH;
    }
    VedorField* field_;
    std::vector<QWidget*> buttons_;
};

// The height a layout item takes at a width: for its width where it has a
// height for one, never below its least height.
int heightAt(QLayoutItem* item, int width) {
    if (!item || item->isEmpty()) return 0;
    const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(h, item->minimumSize().height());
}

// Step 2's head: its texts, the holdout switch and the button. Side by side
// where they fit; else the controls go below the texts, and the button
// below the switch where the two do not fit on one line either, so the
// title and the switch's line show whole at any width.
class LocalizeHead : public QWidget {
public:
    explicit LocalizeHead(QWidget* parent) : QWidget(parent) {
        outer_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        outer_->setContentsMargins(0, 0, 0, 0);
        outer_->setSpacing(10);
        controls_ = new QBoxLayout(QBoxLayout::LeftToRight);
        controls_->setSpacing(10);
    }
    // The texts, with the title that must show whole, the switch's line
    // with the label that must, and the button.
    void set(QLayout* texts, ThemedLabel* title, QLayout* holdRow, ThemedLabel* holdLabel, QWidget* button) {
        texts_ = texts;
        title_ = title;
        holdLabel_ = holdLabel;
        holdRow_ = holdRow;
        button_ = button;
        outer_->addLayout(texts, 1);
        controls_->addLayout(holdRow);
        controls_->addWidget(button);
        outer_->addLayout(controls_);
    }

    // The height at a width is the one of the way that width is laid out in,
    // not of the way the head happens to lie now: the page measures the head
    // before the head turns.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        if (!title_) return QWidget::heightForWidth(w);
        const Way way = wayFor(w);
        const int gap = controls_->spacing();
        const int buttonH = button_->sizeHint().height();
        const int holdH = std::max(heightAt(holdRow_, holdWidth()), 0);
        const int controlsH = way.controlsSide ? std::max(holdH, buttonH) : holdH + gap + buttonH;
        if (way.side) return std::max(heightAt(texts_, w - outer_->spacing() - controlsWidth()), controlsH);
        return heightAt(texts_, w) + outer_->spacing() + controlsH;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        arrange(width());
        QWidget::resizeEvent(event);
    }
    // A part that changed its size (the button's title) may change the way.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) arrange(width());
        return QWidget::event(event);
    }

private:
    static int whole(const ThemedLabel* label) {
        return QFontMetrics(label->font()).horizontalAdvance(label->text()) +
               label->contentsMargins().left() + label->contentsMargins().right() + 2;
    }
    struct Way {
        bool side;
        bool controlsSide;
    };
    int holdWidth() const {
        int hold = whole(holdLabel_) + holdRow_->spacing();
        for (int i = 0; i < holdRow_->count(); ++i)
            if (QWidget* part = holdRow_->itemAt(i)->widget(); part && part != holdLabel_)
                hold += part->sizeHint().width();
        return hold;
    }
    int controlsWidth() const { return holdWidth() + controls_->spacing() + button_->sizeHint().width(); }
    Way wayFor(int w) const {
        const int controlsW = controlsWidth();
        // The description reads well from about this width on.
        const int textsW = std::max(whole(title_), 280);
        const bool side = w >= textsW + outer_->spacing() + controlsW;
        return {side, side || w >= controlsW};
    }
    void arrange(int w) {
        if (!title_) return;
        const auto [side, controlsSide] = wayFor(w);
        const auto outerWay = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        const auto controlsWay = controlsSide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        turnBox(outer_, outerWay);
        turnBox(controls_, controlsWay);
        controls_->setAlignment(button_, controlsSide ? Qt::Alignment() : Qt::AlignLeft);
    }
    QBoxLayout* outer_;
    QBoxLayout* controls_;
    QLayout* texts_ = nullptr;
    ThemedLabel* title_ = nullptr;
    ThemedLabel* holdLabel_ = nullptr;
    QLayout* holdRow_ = nullptr;
    QWidget* button_ = nullptr;
};

// Step 3's cards: the version card and the log beside it where the version
// card keeps room for its title; else the log goes below it, across the
// page, so that neither runs past the page's edge.
class PublishCards : public QWidget {
public:
    explicit PublishCards(QWidget* parent) : QWidget(parent) {
        row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(14);
    }
    void set(QWidget* version, ThemedLabel* title, QWidget* log) {
        version_ = version;
        title_ = title;
        log_ = log;
        row_->addWidget(version, 1);
        row_->addWidget(log, 0);
        arrange(width());
    }

    // The height at a width is the one of the way that width is laid out in:
    // the page measures the cards before they turn.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        if (!version_) return QWidget::heightForWidth(w);
        QWidgetItem version(version_), log(log_);
        if (sideAt(w))
            return std::max(heightAt(&version, w - row_->spacing() - logWidth), heightAt(&log, logWidth));
        return heightAt(&version, w) + row_->spacing() + heightAt(&log, w);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        arrange(width());
        QWidget::resizeEvent(event);
    }

private:
    static constexpr int logWidth = 340;
    bool sideAt(int w) const {
        const QMargins own = version_->layout() ? version_->layout()->contentsMargins() : QMargins();
        const int versionLeast =
            std::max(300, QFontMetrics(title_->font()).horizontalAdvance(title_->text()) + own.left() +
                              own.right() + 2);
        return w >= versionLeast + row_->spacing() + logWidth;
    }
    void arrange(int w) {
        if (!version_) return;
        const bool side = sideAt(w);
        const auto way = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (row_->direction() == way && log_->minimumWidth() == (side ? logWidth : 0)) return;
        turnBox(row_, way);
        if (side) {
            log_->setFixedWidth(logWidth);
        } else {
            log_->setMinimumWidth(0);
            log_->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    QBoxLayout* row_;
    QWidget* version_ = nullptr;
    ThemedLabel* title_ = nullptr;
    QWidget* log_ = nullptr;
};

QWidget* rule(QWidget* parent) {
    auto* line = new ColourShape(Vedor::hairline, 1, 0, parent);
    line->setFixedHeight(1);
    return line;
}

}  // namespace

std::function<std::optional<std::string>(const std::string&)>& OptimizeView::savePanel() {
    static std::function<std::optional<std::string>(const std::string&)> panel =
        [](const std::string& proposed) -> std::optional<std::string> {
        QString path = FileChooser::saveFile(nullptr, QStringLiteral("Export Markdown"), qs(proposed));
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    };
    return panel;
}

OptimizeView::OptimizeView(ShownAppModel& shown, ChecksModel& checks, SettingsModel& settings,
                           OptimizeModel& optimize, SelectionState& selection, Feedback& feedback,
                           Handover& handover, QWidget* parent)
    : QWidget(parent),
      shown_(shown),
      checks_(checks),
      settings_(settings),
      optimize_(optimize),
      selection_(selection),
      feedback_(feedback),
      handover_(handover) {
    auto* column = bare<QVBoxLayout>(this, 0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 14, 22, 12);
    row->setSpacing(12);
    auto* stepRow = new StepRow(header);
    stepRow->setAccessibleName(QStringLiteral("Steps"));
    for (int i = 0; i < 3; ++i) {
        auto* button = new StepButton(i, stepRow);
        connect(button, &QAbstractButton::clicked, this, [this, i] { optimize_.setAuditStep(i + 1); });
        steps_[i] = button;
        Connector* line = nullptr;
        if (i < 2) {
            line = new Connector(stepRow);
            connectors_[i] = line;
        }
        stepRow->add(button, line);
    }
    row->addWidget(stepRow, 1);
    auto* exportPill = new Pill(QStringLiteral("Export Markdown"), QStringLiteral("square.and.arrow.up"),
                                PillKind::quiet, std::nullopt, header);
    connect(exportPill, &QAbstractButton::clicked, this, &OptimizeView::exportMarkdown);
    row->addWidget(exportPill, 0, Qt::AlignTop);
    column->addWidget(header);
    scroll_ = bareScroll(this);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(scroll_, 1);

    connect(&optimize_, &OptimizeModel::auditStepChanged, this, &OptimizeView::showStep);
    connect(&shown_, &ShownAppModel::auditChanged, this, &OptimizeView::refresh);
    connect(&selection_, &SelectionState::appsChanged, this, &OptimizeView::refresh);
    connect(&feedback_.status(), &StatusState::jobsChanged, this, &OptimizeView::refreshJobs);
    showStep();
}

void OptimizeView::showStep() {
    const int step = optimize_.auditStep() == 1 ? 1 : optimize_.auditStep() == 2 ? 2 : 3;
    if (step == shownStep_ && page_) {
        refresh();
        return;
    }
    // Keys inside the page that goes ("Choose" moves on to the next step)
    // go to the step now shown, from where Tab walks into its new page.
    // The step is marked as the one shown before the keys land on it, so
    // that a screen reader hears it chosen as it hears it focused.
    shownStep_ = step;
    refreshSteps();
    QWidget* focused = window()->focusWidget();
    if (page_ && focused && page_->isAncestorOf(focused)) steps_[step - 1]->setFocus(Qt::OtherFocusReason);
    cards_.clear();
    rows_.clear();
    mainRow_ = nullptr;
    requestField_ = nullptr;
    writePill_ = morePill_ = localizePill_ = nullptr;
    grid_ = hintPanel_ = localizeHead_ = rowsBox_ = log_ = nullptr;
    hint_ = nullptr;
    holdout_ = agents_ = nullptr;
    status_ = nullptr;
    probe_ = nullptr;
    coverage_ = nullptr;
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(22, 0, 22, 30);
    layout->setSpacing(18);
    if (step == 1) buildOptions(page);
    if (step == 2) buildLocalize(page);
    if (step == 3) buildPublish(page);
    layout->addStretch(1);
    scroll_->setWidget(page);
    scroll_->setWidgetResizable(true);
    page->setAutoFillBackground(false);  // setWidget turned it on
    page_ = page;
    refresh();
}

void OptimizeView::refreshSteps() {
    const auto done = OptimizeRules::stepsDone(shown_.audit());
    for (int i = 0; i < 3; ++i) static_cast<StepButton*>(steps_[i])->set(shownStep_ == i + 1, done[i]);
    for (int i = 0; i < 2; ++i) static_cast<Connector*>(connectors_[i])->set(done[i]);
}

void OptimizeView::refresh() {
    refreshSteps();
    if (shownStep_ == 1) refreshOptions();
    if (shownStep_ == 2) refreshLocalize();
    if (shownStep_ == 3) refreshPublish();
}

void OptimizeView::refreshJobs() {
    auto app = selection_.currentApp();
    std::optional<std::int64_t> id = app ? std::optional<std::int64_t>(app->id) : std::nullopt;
    if (shownStep_ == 1 && writePill_) {
        auto job = checks_.activeJob(id, std::string("audit"));
        writePill_->setBusy(job ? std::optional<double>(0.5) : std::nullopt);
        refreshOptions(false);
    }
    if (shownStep_ == 2 && localizePill_) {
        auto job = checks_.activeJob(id, std::string("auditLocalize"));
        std::optional<double> busy;
        if (job) busy = job->total >= 1 ? double(job->progress) / double(job->total) : 0.0;
        localizePill_->setBusy(busy);
    }
}

// ---- Step 1 -----------------------------------------------------------------

void OptimizeView::buildOptions(QWidget* page) {
    requestField_ = new VedorField(QStringLiteral("What should the listing lean into? (optional)"), false,
                                   std::nullopt, page);
    requestField_->setText(qs(request_));
    connect(requestField_, &VedorField::textEdited, this,
            [this](const QString& text) { request_ = ss(text); });
    writePill_ = new Pill(QString(), QStringLiteral("sparkles"), PillKind::primary, std::nullopt, page);
    connect(writePill_, &QAbstractButton::clicked, this,
            [this] { OptimizeActions::write(settings_, optimize_, selection_, false, request_); });
    morePill_ =
        new Pill(QStringLiteral("More options"), QStringLiteral("plus"), PillKind::quiet, std::nullopt, page);
    connect(morePill_, &QAbstractButton::clicked, this,
            [this] { OptimizeActions::write(settings_, optimize_, selection_, true, request_); });
    auto* manual = new Pill(QStringLiteral("Add my own"), QStringLiteral("square.and.pencil"),
                            PillKind::quiet, std::nullopt, page);
    connect(manual, &QAbstractButton::clicked, this,
            [this] { OptimizeActions::addManual(optimize_, selection_); });
    page->layout()->addWidget(new RequestRow(requestField_, {writePill_, morePill_, manual}, page));
    grid_ = new CardGrid(page);
    // The grid only holds the cards' place; they lie over it and take the clicks.
    grid_->setAttribute(Qt::WA_TransparentForMouseEvents);
    page->layout()->addWidget(grid_);
    hintPanel_ = new GlassPanel(14, false, std::nullopt, page);
    hintPanel_->setFixedHeight(320);
    bare<QVBoxLayout>(hintPanel_, 0);
    page->layout()->addWidget(hintPanel_);
    coverage_ = new CoverageCard(shown_, page);
    page->layout()->addWidget(coverage_);
    refreshJobs();
}

void OptimizeView::refreshOptions(bool readAgain) {
    if (!grid_) return;
    const auto& audit = shown_.audit();
    auto app = selection_.currentApp();
    const bool hasOptions = !audit.options.empty();
    writePill_->setTitle(hasOptions ? QStringLiteral("Rewrite options") : QStringLiteral("Write 3 options"));
    morePill_->setVisible(hasOptions);

    // Cards by option id: a reload keeps each card and what it holds.
    std::int64_t storedScale = 1;
    for (const auto& option : audit.options)
        storedScale = std::max(storedScale, shown_.reachAudit().reachSplit(option.fields).total());
    // The brand words come from a worker: until they are back (or when they
    // cannot be read) the cards show every check but the brand checks.
    const std::optional<std::int64_t> brandsOf = app ? std::optional<std::int64_t>(app->id) : std::nullopt;
    if (readAgain || !brands_ || brands_->first != brandsOf) readBrands(brandsOf);
    const std::vector<std::string> brands =
        brands_ && brands_->first == brandsOf ? brands_->second : std::vector<std::string>{};
    std::map<std::string, OptionCard*> kept;
    std::vector<QWidget*> order;
    for (const auto& option : audit.options) {
        const bool chosen = audit.chosenOptionId && *audit.chosenOptionId == option.id;
        OptionCard* card;
        if (auto found = cards_.find(option.id); found != cards_.end()) {
            card = found->second;
            cards_.erase(found);
            card->setOption(option, chosen);
        } else {
            card = new OptionCard(shown_, optimize_, selection_, option, chosen, grid_);
            card->show();
        }
        card->setContext(storedScale, brands);
        kept[option.id] = card;
        order.push_back(card);
    }
    for (auto& [id, card] : cards_) card->deleteLater();
    cards_ = std::move(kept);
    static_cast<CardGrid*>(grid_)->setCards(order);
    grid_->setVisible(hasOptions);

    // The hint without options: writing, or nothing written yet.
    auto job =
        checks_.activeJob(app ? std::optional<std::int64_t>(app->id) : std::nullopt, std::string("audit"));
    const QString wanted = hasOptions ? QString() : job ? QStringLiteral("writing") : QStringLiteral("none");
    const QString jobText =
        job ? qs(job->message.value_or("Writing")) +
                  QStringLiteral(
                      ". The AI reads your measured phrases and Apple's rules; this takes about a minute.")
            : QString();
    if (!hint_ || hint_->objectName() != wanted || (job && hint_->text() != jobText)) {
        delete hint_;
        hint_ = nullptr;
        if (wanted == QLatin1String("writing")) {
            hint_ = new EmptyHint(QStringLiteral("sparkles"), QStringLiteral("Writing listing options"),
                                  jobText, static_cast<Pill*>(nullptr), hintPanel_);
            auto* arc = new ProgressArc(0.35, Vedor::ping, hint_);
            arc->setFixedSize(18, 18);
            auto* box = static_cast<QVBoxLayout*>(hint_->layout());
            box->insertWidget(box->count() - 1, arc, 0, Qt::AlignHCenter);
        } else if (wanted == QLatin1String("none")) {
            auto* pill =
                new Pill(QStringLiteral("Write 3 options"), QStringLiteral("sparkles"), PillKind::primary);
            connect(pill, &QAbstractButton::clicked, this,
                    [this] { OptimizeActions::write(settings_, optimize_, selection_, false, request_); });
            hint_ = new EmptyHint(
                QStringLiteral("text.badge.star"), QStringLiteral("No listing options yet"),
                QStringLiteral("The AI writes name, subtitle and keyword field options from your "
                               "measured phrases, within Apple's rules."),
                pill, hintPanel_);
        }
        if (hint_) {
            hint_->setObjectName(wanted);
            hintPanel_->layout()->addWidget(hint_);
        }
    }
    hintPanel_->setVisible(!hasOptions);
}

// ---- Step 2 -----------------------------------------------------------------

void OptimizeView::buildLocalize(QWidget* page) {
    auto* head = new LocalizeHead(page);
    localizeHead_ = head;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = label(QStringLiteral("Every language your markets search"), 14, QFont::DemiBold, Vedor::ink,
                        localizeHead_, 1);
    texts->addWidget(title);
    texts->addWidget(
        label(QStringLiteral("Keyword fields are planned per storefront: no word repeated across "
                             "languages one storefront already reads. English (UK) is the wide field; "
                             "Spanish (Mexico) is the US second field."),
              11.5, QFont::Normal, Vedor::inkSoft, localizeHead_));
    auto* holdRow = new QHBoxLayout;
    holdRow->setSpacing(6);
    auto* holdLabel = label(QStringLiteral("Leave 20% of languages unchanged to compare"), 11.5,
                            QFont::Normal, Vedor::inkSoft, localizeHead_, 1);
    holdRow->addWidget(holdLabel);
    holdout_ = new VedorSwitch(shown_.audit().holdout, localizeHead_);
    connect(holdout_, &VedorSwitch::toggledByUser, this,
            [this](bool on) { OptimizeActions::setHoldout(optimize_, selection_, on); });
    holdRow->addWidget(holdout_);
    localizePill_ =
        new Pill(QString(), QStringLiteral("globe"), PillKind::primary, std::nullopt, localizeHead_);
    connect(localizePill_, &QAbstractButton::clicked, this,
            [this] { OptimizeActions::localizeAll(optimize_, selection_); });
    head->set(texts, title, holdRow, holdLabel, localizePill_);
    page->layout()->addWidget(localizeHead_);
    rowsBox_ = new QWidget(page);
    bare<QVBoxLayout>(rowsBox_, 10);
    page->layout()->addWidget(rowsBox_);
    auto* go = new Pill(QStringLiteral("Go to options"), std::nullopt, PillKind::quiet);
    connect(go, &QAbstractButton::clicked, this, [this] { optimize_.setAuditStep(1); });
    hint_ = new EmptyHint(QStringLiteral("1.circle"), QStringLiteral("Choose a main listing first"),
                          QStringLiteral("Pick one of the options in step 1."), go, page);
    hint_->setFixedHeight(300);
    page->layout()->addWidget(hint_);
    refreshJobs();
}

void OptimizeView::refreshLocalize() {
    if (!rowsBox_) return;
    const auto& audit = shown_.audit();
    const bool chosen = audit.chosen.has_value();
    hint_->setVisible(!chosen);
    localizeHead_->setVisible(chosen);
    rowsBox_->setVisible(chosen);
    if (!chosen) return;
    holdout_->setOn(audit.holdout);
    localizePill_->setTitle(audit.locales.empty() ? QStringLiteral("Localize all")
                                                  : QStringLiteral("Redo all"));
    auto* box = static_cast<QVBoxLayout*>(rowsBox_->layout());
    // The main row keeps its identity, and what is typed in it, while the
    // main locale and the choice stay. A new choice (another option, or the
    // same one chosen again with other text) makes it anew from the chosen
    // fields, so it never shows, nor saves, the fields of an earlier choice.
    // Its own Save comes back as changed chosen fields too: those are kept.
    if (mainRow_ && mainSaved_ && audit.chosen == mainSaved_ && audit.chosenOptionId == mainOption_)
        mainFields_ = audit.chosen;
    if (!mainRow_ || mainKey_ != audit.mainLocale || audit.chosenOptionId != mainOption_ ||
        audit.chosen != mainFields_) {
        delete mainRow_;
        mainRow_ = new LocaleRow(shown_, optimize_, selection_, feedback_, audit.mainLocale, *audit.chosen,
                                 std::nullopt, true, rowsBox_);
        connect(mainRow_, &LocaleRow::saving, this, [this] {
            stillbrook::ListingFields stored = mainRow_->current();
            stored.keywords = stillbrook::TextTools::cleanKeywordField(stored.keywords);
            mainSaved_ = stored;
        });
        mainKey_ = audit.mainLocale;
        mainOption_ = audit.chosenOptionId;
        mainFields_ = audit.chosen;
        mainSaved_.reset();
        box->insertWidget(0, mainRow_);
    } else {
        mainRow_->setProposal(std::nullopt);
    }
    std::map<std::string, LocaleRow*> kept;
    int at = 1;
    for (const auto& [locale, proposal] : audit.locales) {
        LocaleRow* row;
        if (auto found = rows_.find(locale); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
            row->setProposal(proposal);
        } else {
            row = new LocaleRow(shown_, optimize_, selection_, feedback_, locale, proposal.fields, proposal,
                                false, rowsBox_);
        }
        box->insertWidget(at++, row);
        kept[locale] = row;
    }
    for (auto& [locale, row] : rows_) delete row;
    rows_ = std::move(kept);
    refreshJobs();
}

// ---- Step 3 -----------------------------------------------------------------

void OptimizeView::buildPublish(QWidget* page) {
    auto* cards = new PublishCards(page);
    auto* version = new GlassPanel(14, false, std::nullopt, page);
    auto* v = new QVBoxLayout(version);
    v->setContentsMargins(18, 18, 18, 18);
    v->setSpacing(12);
    auto* versionTitle = label(QStringLiteral("Create a version in App Store Connect"), 15, QFont::DemiBold,
                               Vedor::ink, version, 1);
    v->addWidget(versionTitle);
    v->addWidget(
        label(QStringLiteral("Writes the chosen fields into the version you are editing, or creates the next "
                             "version when none is open. You see every change before anything is sent, and "
                             "nothing is ever submitted for review."),
              12, QFont::Normal, Vedor::inkSoft, version));
    auto* reviewRow = new QHBoxLayout;
    reviewRow->setSpacing(8);
    auto* review = new Pill(QStringLiteral("Review changes"), QStringLiteral("doc.text.magnifyingglass"),
                            PillKind::primary, std::nullopt, version);
    connect(review, &QAbstractButton::clicked, this,
            [this] { OptimizeActions::review(shown_, optimize_, selection_, feedback_); });
    reviewRow->addWidget(review);
    status_ = label({}, 11.5, QFont::Normal, Vedor::inkSoft, version);
    reviewRow->addWidget(status_, 1);
    v->addLayout(reviewRow);
    v->addWidget(rule(version));
    auto* agentRow = new QHBoxLayout;
    auto* agentTexts = new QVBoxLayout;
    agentTexts->setSpacing(2);
    agentTexts->addWidget(
        label(QStringLiteral("Allow agents to publish"), 12.5, QFont::DemiBold, Vedor::ink, version, 1));
    agentTexts->addWidget(
        label(QStringLiteral("Lets an agent connected in Settings \u2192 Agents write this listing "
                             "into an unsubmitted version. Off by default."),
              11, QFont::Normal, Vedor::inkSoft, version));
    agentRow->addLayout(agentTexts, 1);
    agents_ = new VedorSwitch(false, version);
    connect(agents_, &VedorSwitch::toggledByUser, this, [this](bool on) {
        if (auto app = selection_.currentApp()) OptimizeActions::setAgentPublishing(optimize_, app->id, on);
    });
    agentRow->addWidget(agents_);
    v->addLayout(agentRow);
    v->addWidget(rule(version));
    v->addWidget(label(QStringLiteral("Publish gates"), 12.5, QFont::DemiBold, Vedor::ink, version, 1));
    for (const char* gate : OptimizeRules::publishGates) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* shield = new ColourShape(Vedor::ping, 0, 0, version);
        shield->setSymbol(QStringLiteral("checkmark.shield"), 11, Vedor::ping);
        shield->setFixedSize(13, 13);
        row->addWidget(shield);
        row->addWidget(label(QString::fromUtf8(gate), 11.5, QFont::Normal, Vedor::inkSoft, version, 1), 1);
        v->addLayout(row);
    }
    v->addStretch(1);

    auto* logCard = new GlassPanel(14, false, std::nullopt, page);
    auto* l = new QVBoxLayout(logCard);
    l->setContentsMargins(18, 18, 18, 18);
    l->setSpacing(8);
    l->addWidget(label(QStringLiteral("Publish log"), 14, QFont::DemiBold, Vedor::ink, logCard, 1));
    log_ = new QWidget(logCard);
    bare<QVBoxLayout>(log_, 8);
    l->addWidget(log_);
    l->addStretch(1);
    cards->set(version, versionTitle, logCard);
    page->layout()->addWidget(cards);
    probe_ = new ProbeCard(shown_, optimize_, selection_, feedback_, handover_, page);
    page->layout()->addWidget(probe_);
}

void OptimizeView::readBrands(std::optional<std::int64_t> appId) {
    // A read on its way answers the next look of the same app.
    if (brandReads_.busy() && brands_ && brands_->first == appId) return;
    brandReads_.start(this, handover_, feedback_, "The brand words", OptimizeModel::brandWords(appId),
                      [this, appId](Attempt<std::vector<std::string>>& words) {
                          brands_.emplace(appId, words ? *words : std::vector<std::string>{});
                          refreshOptions(false);
                      });
}

void OptimizeView::readAccounts() {
    accountReads_.start(this, handover_, feedback_, "The App Store Connect accounts",
                        OptimizeModel::accountsRead(), [this](Attempt<AccountsRead>& read) {
                            if (read) accountsRead_ = *read;
                            refreshPublish(false);
                        });
}

void OptimizeView::refreshPublish(bool readAgain) {
    if (!status_) return;
    auto app = selection_.currentApp();
    // Every reload asks again (an account connected in Settings or by an
    // agent shows); the line says what it is waiting for meanwhile.
    if (readAgain) readAccounts();
    const bool connected = accountsRead_.connected;
    const std::optional<std::string>& unread = accountsRead_.unread;
    if (!accountsRead_.done) {
        status_->setText(QStringLiteral("Reading the App Store Connect accounts\u2026"));
    } else if (unread) {
        status_->setText(
            QStringLiteral("The App Store Connect accounts could not be read, so this shows a preview. ") +
            qs(*unread));
    } else if (!connected) {
        status_->setText(QStringLiteral(
            "App Store Connect is not connected, so this shows a preview. Nothing can be sent."));
    } else if (app && app->ascAppId) {
        status_->setText(QStringLiteral("Linked to App Store Connect"));
    } else {
        status_->setText(QStringLiteral("Linked on first review"));
    }
    agents_->setOn(app && app->allowMCPPublish);
    agents_->setEnabled(app.has_value());
    while (auto* item = log_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& log = shown_.audit().publishLog;
    if (log.empty())
        log_->layout()->addWidget(label(QStringLiteral("Nothing published from here yet."), 11.5,
                                        QFont::Normal, Vedor::inkFaint, log_, 1));
    for (const auto& line : OptimizeRules::lastLines(log))
        log_->layout()->addWidget(label(qs(line), 11.5, QFont::Normal, Vedor::inkSoft, log_));
}

QString OptimizeView::linkStatus() const {
    return status_ ? status_->text() : QString();
}

QStringList OptimizeView::logLines() const {
    QStringList out;
    if (!log_) return out;
    for (int i = 0; i < log_->layout()->count(); ++i)
        out << static_cast<QLabel*>(log_->layout()->itemAt(i)->widget())->text();
    return out;
}

void OptimizeView::exportMarkdown() {
    auto app = selection_.currentApp();
    if (!app) return;
    auto path = savePanel()(OptimizeRules::proposedFileName(app->name));
    if (path) OptimizeActions::exportTo(shown_, selection_, feedback_, *path);
}

}  // namespace quillmere
