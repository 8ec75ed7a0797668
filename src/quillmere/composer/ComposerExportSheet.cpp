#include "quillmere/composer/ComposerExportSheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/SlimScrollBars.h"
#include "quillmere/theme/ThemedLabel.h"
#include "stillbrook/composer/RenderPace.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

using namespace stillbrook;

namespace {

constexpr int preferredWidth = 1100;
constexpr int panelHeight = 560;

class CloseButton : public PressButton {
public:
    explicit CloseButton(QWidget* parent) : PressButton(parent) {
        setFixedSize(28, 28);
        setAccessibleName(QStringLiteral("Close"));
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::glassHigh.now());
        p.drawEllipse(QRectF(rect()));
        Icons::paint(p, QStringLiteral("xmark"), QRectF(8.5, 8.5, 11, 11), Vedor::inkSoft.now());
    }
};

// A size of the catalogue: its box, name, pixels and badge.
class SizeRow : public PressButton {
public:
    SizeRow(const ComposerSize& size, bool on, QWidget* parent) : PressButton(parent), size_(size), on_(on) {
        setFixedHeight(34);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(qs(size.name));
        // A check box for assistive technology, with its state; a click asks
        // the sheet, which redraws the row in its new state.
        setCheckable(true);
        setChecked(on);
        // The size every export has: heard as such, and a press says why it
        // stays on rather than doing nothing unheard.
        if (size.required) {
            setAccessibleDescription(
                QStringLiteral("Required: every export has this size, so it cannot be cleared."));
            connect(this, &QAbstractButton::clicked, this, [this] {
                sayAloud(this, qs(size_.name) +
                                   QStringLiteral(
                                       " is required: every export has this size, so it cannot be cleared."));
            });
        }
    }
    bool isOn() const { return on_; }
    void setOn(bool on) {
        if (on == on_) return;
        on_ = on;
        setChecked(on);
        update();
    }

protected:
    void nextCheckState() override {}
    void paintLabel(QPainter& p) override {
        p.fillRect(QRectF(0, 0, width(), 1), Vedor::hairline.now());
        const QRectF box(0, 9, 16, 16);
        QPainterPath square;
        square.addRoundedRect(box, 4, 4);
        if (size_.required) {
            p.fillPath(square, Vedor::glassHigh.now());
            Icons::paint(p, QStringLiteral("lock.fill"), box.adjusted(4, 4, -4, -4), Vedor::inkSoft.now());
        } else if (on_) {
            p.fillPath(square, Vedor::ping.now());
            Icons::paint(p, QStringLiteral("checkmark"), box.adjusted(4, 4, -4, -4), Vedor::onPing.now());
        } else {
            p.setPen(QPen(Vedor::hairlineStrong.now(), 1.5));
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
        double x = 26;
        p.setFont(Fonts::system(12.5));
        p.setPen(Vedor::ink.now());
        p.drawText(QRectF(x, 0, 130, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.fontMetrics()).elidedText(qs(size_.name), Qt::ElideRight, 130));
        x += 140;
        p.setFont(Fonts::system(12, QFont::Medium, Fonts::Design::rounded));
        p.setPen(Vedor::inkFaint.now());
        p.drawText(QRectF(x, 0, 92, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1×%2").arg(size_.width).arg(size_.height));
        x += 102;
        QString badge;
        DynColor text = Vedor::inkSoft;
        QColor outline = Vedor::hairlineStrong.now();
        if (size_.note) {
            badge = qs(*size_.note);
            if (size_.required) {
                text = Vedor::ping;
                outline = Vedor::ping.alpha(0.6);
            } else if (size_.note->find("2027") != std::string::npos) {
                text = Vedor::amber;
                outline = Vedor::amber.alpha(0.5);
            }
        } else if (size_.format == ComposerFormat::jpeg) {
            badge = QStringLiteral("JPEG");
        }
        if (badge.isEmpty()) return;
        p.setFont(Fonts::system(10.5, QFont::DemiBold));
        const QFontMetricsF metrics = p.fontMetrics();
        const double w = std::min<double>(std::ceil(metrics.horizontalAdvance(badge)) + 16, width() - x - 2);
        const QRectF pill(x, 8, w, 18);
        p.setPen(QPen(outline, 1));
        p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p.setPen(text.now());
        p.drawText(pill.adjusted(7, 0, -7, 0), Qt::AlignCenter,
                   metrics.elidedText(badge, Qt::ElideRight, pill.width() - 12));
    }

private:
    ComposerSize size_;
    bool on_;
};

// The folder tree: monospaced lines, 3 points apart, each cut with "…" at
// the panel's edge; the panel grows with the lines.
class TreeText : public QWidget {
public:
    explicit TreeText(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        lines_ = text.split(QLatin1Char('\n'));
        setFixedHeight(int(std::ceil(lines_.size() * lineHeight())));
        update();
    }
    QString text() const { return lines_.join(QLatin1Char('\n')); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Vedor::inkSoft.now());
        const QFontMetricsF metrics = p.fontMetrics();
        for (qsizetype i = 0; i < lines_.size(); ++i)
            p.drawText(QPointF(0, double(i) * lineHeight() + metrics.ascent()),
                       metrics.elidedText(lines_[i], Qt::ElideRight, width()));
    }

private:
    double lineHeight() const { return QFontMetricsF(font()).height() + 3; }
    QStringList lines_;
};

// The sheet's body, the three panels: as large as they like where the
// window has the room, and scrolling either way where it has not, so that
// the sheet and its close button stay inside the window. The size list
// scrolls the same way inside its panel.
class Body : public QScrollArea {
public:
    explicit Body(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // The sheet's glass shows through.
        viewport()->setAutoFillBackground(false);
        // Tab goes to the controls inside, which it scrolls into view.
        setFocusPolicy(Qt::NoFocus);
        SlimScrollBars::apply(this);
    }
    // A scroll area's own hint is capped at a few dozen lines of text.
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return {120, 120}; }
};

}  // namespace

ComposerExportSheet::ComposerExportSheet(ComposerState& state, QWidget* parent)
    : GlassPanel(18, true, std::nullopt, parent), state_(state) {
    auto* column = new QVBoxLayout(this);
    // The panels' own edges and glows keep a few points inside the part
    // that scrolls: the sheet's margin is the same 22 points outside it.
    constexpr int edge = 4;
    column->setContentsMargins(22 - edge, 22, 22 - edge, 22 - edge);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(edge, 0, edge, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* name = themedLabel(qs(state_.app().name), 12, QFont::DemiBold, Vedor::ping, this);
    name->setElided(true);
    titles->addWidget(name);
    titles->addWidget(themedLabel(QStringLiteral("Export screenshots"), 21, QFont::Bold, Vedor::ink, this));
    summary_ = themedLabel({}, 12.5, QFont::Normal, Vedor::inkSoft, this);
    titles->addWidget(summary_);
    header->addLayout(titles, 1);
    close_ = new CloseButton(this);
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (state_.exports().exportRunning()) return;
        state_.exports().setExportOpen(false);
        state_.exports().clearExportResult();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, close_, &QAbstractButton::click);
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* body = new Body(this);
    auto* panelsBox = new QWidget(body);
    auto* panels = new QHBoxLayout(panelsBox);
    panels->setContentsMargins(edge, 0, edge, edge);
    panels->setSpacing(14);
    // The panels are 560 high where the window has the room, and lower,
    // down to what their texts need, where it has not.
    auto* sizes = new GlassPanel(14, false, std::nullopt, panelsBox);
    sizes->setFixedWidth(470);
    sizes->setMinimumHeight(200);
    sizes->setMaximumHeight(panelHeight);
    auto* sizesColumn = new QVBoxLayout(sizes);
    sizesColumn->setContentsMargins(0, 0, 0, 0);
    // Lower than its list, the panel scrolls it, in the sheet's own bars.
    auto* scroll = new Body(sizes);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sizeList = new QWidget(scroll);
    buildSizes(sizeList);
    scroll->setWidget(sizeList);
    sizeList->setAutoFillBackground(false);
    sizesColumn->addWidget(scroll);
    panels->addWidget(sizes);

    // The folder's lines are cut with "…" at its edge: it gives up some of
    // its width before the status panel does.
    auto* folder = new GlassPanel(14, false, std::nullopt, panelsBox);
    folder->setMinimumWidth(240);
    folder->setMaximumSize(300, panelHeight);
    auto* folderColumn = new QVBoxLayout(folder);
    folderColumn->setContentsMargins(16, 16, 16, 16);
    folderColumn->setSpacing(10);
    folderColumn->addWidget(new SectionLabel(QStringLiteral("Folder"), folder));
    auto* tree = new TreeText(folder);
    tree->setFont(Fonts::system(11.5, QFont::Medium, Fonts::Design::monospaced));
    tree_ = tree;
    folderColumn->addWidget(tree_);
    folderColumn->addStretch(1);
    auto* named = themedLabel(
        QStringLiteral("Named the way App Store Connect and Play Console expect: one folder per store "
                       "and language, files in shot order."),
        11, QFont::Normal, Vedor::inkFaint, folder);
    named->setWordWrap(true);
    folderColumn->addWidget(named);
    panels->addWidget(folder);

    auto* statusPanel = new GlassPanel(14, true, std::nullopt, panelsBox);
    statusPanel->setMaximumHeight(panelHeight);
    // The status panel takes the room the other panels leave, whatever its
    // texts would like: asked for more, the row would squeeze the fixed
    // panels into each other. Its least width holds the upload line.
    statusPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusPanel->setMinimumWidth(250);
    auto* statusColumn = new QVBoxLayout(statusPanel);
    statusColumn->setContentsMargins(16, 16, 16, 16);
    status_ = new QWidget(statusPanel);
    status_->setObjectName(QStringLiteral("exportStatus"));
    new QVBoxLayout(status_);
    status_->layout()->setContentsMargins(0, 0, 0, 0);
    status_->layout()->setSpacing(10);
    statusColumn->addWidget(status_);
    panels->addWidget(statusPanel, 1);
    body->setWidget(panelsBox);
    panelsBox->setAutoFillBackground(false);
    column->addWidget(body, 1);

    connect(&state_, &ComposerState::changed, this, &ComposerExportSheet::refresh);
    connect(&state_.thumbs(), &ComposerThumbs::ticked, this, [this] {
        statusSignature_.clear();
        refreshStatus();
    });
    refresh();
}

QSize ComposerExportSheet::sizeHint() const {
    return {preferredWidth, GlassPanel::sizeHint().height()};
}

void ComposerExportSheet::buildSizes(QWidget* panel) {
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 0, 16, 14);
    column->setSpacing(0);
    std::vector<std::string> groups;
    for (const auto& size : ComposerSizes::all())
        if (std::find(groups.begin(), groups.end(), size.group) == groups.end()) groups.push_back(size.group);
    for (const auto& group : groups) {
        column->addSpacing(14);
        column->addWidget(new SectionLabel(qs(group), panel));
        column->addSpacing(6);
        for (const auto& size : ComposerSizes::all()) {
            if (size.group != group) continue;
            auto* row =
                new SizeRow(size, size.required || state_.exports().exportSizes().contains(size.id), panel);
            const std::string id = size.id;
            connect(row, &QAbstractButton::clicked, this,
                    [this, id] { state_.exports().toggleExportSize(id); });
            sizeRows_[id] = row;
            column->addWidget(row);
        }
    }
    column->addStretch(1);
}

std::vector<ExportItem> ComposerExportSheet::items() const {
    if (!state_.set()) return {};
    const std::vector<std::string> sizes(state_.exports().exportSizes().begin(),
                                         state_.exports().exportSizes().end());
    return ComposerExport::items(*state_.set(), sizes, state_.set()->locales);
}

QString ComposerExportSheet::tree() const {
    return static_cast<TreeText*>(tree_)->text();
}

std::vector<CheckLine> ComposerExportSheet::precheck() const {
    if (!state_.set()) return {};
    return ExportPreview::precheck(*state_.set(), items(),
                                   [this](const Shot& shot, const std::string& locale) {
                                       return state_.findings().issues(shot, locale);
                                   });
}

QString ComposerExportSheet::summary() const {
    return summary_->text();
}

QString ComposerExportSheet::statusLabel() const {
    return statusLabel_;
}

QStringList ComposerExportSheet::statusTexts() const {
    QStringList out;
    for (auto* label : status_->findChildren<ThemedLabel*>()) out << label->text();
    return out;
}

QAbstractButton* ComposerExportSheet::sizeRow(const std::string& sizeId) const {
    auto it = sizeRows_.find(sizeId);
    return it == sizeRows_.end() ? nullptr : it->second;
}

void ComposerExportSheet::refresh() {
    const auto& set = state_.set();
    const std::size_t shots = set ? set->shots.size() : 0;
    const std::size_t languages = set ? set->locales.size() : 0;
    summary_->setText(qs(counted(std::int64_t(shots), "shot")) + QStringLiteral(" in ") +
                      qs(counted(std::int64_t(languages), "language")) +
                      QStringLiteral(". Each size is drawn at its own pixels, never scaled from another."));
    const bool running = state_.exports().exportRunning();
    close_->setEnabled(!running);
    // Rows are redrawn in place, so the row the user toggled keeps the
    // keyboard for the next Space.
    for (auto& [id, row] : sizeRows_) {
        row->setEnabled(!running);
        auto size = ComposerSizes::byId(id);
        static_cast<SizeRow*>(row)->setOn(size &&
                                          (size->required || state_.exports().exportSizes().contains(id)));
    }
    static_cast<TreeText*>(tree_)->setText(qs(ExportPreview::tree(items(), state_.app().name)));
    refreshStatus();
}

QWidget* ComposerExportSheet::lines(const std::vector<CheckLine>& list, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(0);
    for (const auto& line : list) {
        auto* row = new QWidget(box);
        // A line 30 high; a longer sentence wraps, and its mark stays by
        // the first line.
        row->setMinimumHeight(30);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        auto* text = themedLabel(qs(line.text), 12.5, QFont::Normal, Vedor::inkSoft, row);
        text->setMaxLines(0);
        h->addWidget(text, 1);
        h->addWidget(themedLabel(line.ok ? QStringLiteral("✓") : QStringLiteral("!"), 13, QFont::Bold,
                                 line.ok ? Vedor::push : Vedor::amber, row),
                     0, Qt::AlignTop);
        auto* rule = new ColourShape(Vedor::hairline, 1, 0, row);
        rule->setGeometry(0, 0, 2000, 1);
        column->addWidget(row);
    }
    return box;
}

void ComposerExportSheet::refreshStatus() {
    const auto& result = state_.exports().exportResult();
    const auto& running = state_.exports().exporting();
    const auto list = items();
    std::string signature =
        result    ? "done"
        : running ? "run" + std::to_string(running->first) + "/" + std::to_string(running->second)
                  : "ready";
    signature += "|" + std::to_string(list.size()) + "|" + std::to_string(state_.thumbs().tick());
    if (state_.set())
        for (const auto& shot : state_.set()->shots)
            for (const auto& locale : state_.set()->locales)
                signature += shotSignature(*state_.set(), shot, locale);
    if (signature == statusSignature_) return;
    statusSignature_ = signature;
    // The status's button is swapped for the next step's (Export, Stop,
    // Show): the keyboard goes with it, also while the folder chooser is
    // the active window and the window's own focus waits for its return.
    // Rows and the close button are disabled while an export runs, so the
    // keys may have fallen back to the sheet or its backdrop meanwhile.
    QWidget* focused = window()->focusWidget();
    const bool ownFocus =
        focused && (status_->isAncestorOf(focused) || focused == this || focused == parentWidget());
    refillStatus();
    if (ownFocus) {
        QWidget* next = action_ && action_->isEnabled() ? action_ : close_;
        // Shown now, not on the layout's next turn: a hidden widget cannot
        // take the keys.
        next->show();
        next->setFocus(Qt::OtherFocusReason);
    }
}

void ComposerExportSheet::chooseFolder() {
    const QPointer<ComposerExportSheet> self(this);
    state_.exports().chooseExportFolder(window());
    if (!self) return;
    // The chooser has closed, by either of its buttons, and handed the
    // activation back to the window: the button that now stands where
    // "Export to folder…" was (itself, Stop or Show) takes the keys.
    QWidget* next = action_ && action_->isEnabled() ? action_ : close_;
    next->show();
    next->setFocus(Qt::OtherFocusReason);
}

namespace {

// Takes `widget` out of whichever layout under `layout` holds it, leaving
// it shown where it is; true when one did.
bool takeOut(QLayout* layout, QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            delete layout->takeAt(i);
            return true;
        }
        if (item->layout() && takeOut(item->layout(), widget)) return true;
    }
    return false;
}

}  // namespace

void ComposerExportSheet::refillStatus() {
    const auto& result = state_.exports().exportResult();
    const auto& running = state_.exports().exporting();
    const auto list = items();
    // A new reading within the same step (a progress tick, a thumbnail
    // drawn) keeps the action button: a person on it, or tabbing to it,
    // keeps it, and a screen reader is not sent to a new one each time.
    const std::string step = result    ? "done " + (result->folder ? result->folder->string() : std::string())
                             : running ? "run"
                                       : "ready";
    QPointer<QAbstractButton> kept;
    if (action_ && step == actionStep_ && takeOut(status_->layout(), action_)) kept = action_;
    // The button of the step before, when it has the keys, stays until the
    // next step's has taken them: hidden first, it would send them on to
    // the sheet itself for a moment.
    QPointer<QAbstractButton> before;
    if (!kept && action_ && action_->hasFocus() && takeOut(status_->layout(), action_)) before = action_;
    // The result is said once, as it arrives, not at each later refill.
    const bool arrived = result && step != actionStep_;
    actionStep_ = step;
    clearLayout(status_->layout());
    action_ = nullptr;
    const auto handOn = qScopeGuard([&] {
        if (!before) return;
        if (action_) {
            action_->show();
            action_->setFocus(Qt::OtherFocusReason);
        }
        before->hide();
        before->deleteLater();
    });

    auto* column = static_cast<QVBoxLayout*>(status_->layout());
    statusLabel_ = result ? QStringLiteral("Done") : QStringLiteral("Ready");
    column->addWidget(new SectionLabel(statusLabel_, status_));
    auto big = [this](const QString& text) {
        auto* label = themedLabel(text, 44, QFont::Bold, Vedor::ink, status_);
        label->setFont(Fonts::system(44, QFont::Bold, Fonts::Design::rounded));
        return label;
    };
    if (result) {
        column->addWidget(big(QString::number(result->written)));
        column->addWidget(
            themedLabel(QStringLiteral("images written in %1 seconds").arg(std::llround(result->seconds)), 12,
                        QFont::Normal, Vedor::inkFaint, status_));
        column->addWidget(lines(result->lines, status_));
        // The count replaces the progress in place: a screen reader is told.
        if (arrived)
            sayAloud(
                status_,
                QString::number(result->written) +
                    QStringLiteral(" images written in %1 seconds.").arg(std::llround(result->seconds)) +
                    (result->failed.empty()
                         ? QString()
                         : QStringLiteral(" ") + qs(counted(std::int64_t(result->failed.size()), "image")) +
                               QStringLiteral(" could not be written.")));
        if (!result->failed.empty()) {
            auto* failed =
                themedLabel(qs(counted(std::int64_t(result->failed.size()), "image")) +
                                QStringLiteral(" could not be written: ") + qs(result->failed.front()),
                            11.5, QFont::Normal, Vedor::coral, status_);
            failed->setMaxLines(3);
            // A file path has no spaces to wrap at: it breaks anywhere
            // rather than widen the panel.
            failed->setMinimumWidth(1);
            column->addWidget(failed);
        }
        if (!result->issues.empty()) {
            auto* notes = themedLabel(qs(counted(std::int64_t(result->issues.size()), "image")) +
                                          QStringLiteral(" carry a note; the editor shows each."),
                                      11.5, QFont::Normal, Vedor::amber, status_);
            notes->setMaxLines(0);
            column->addWidget(notes);
        }
        column->addStretch(1);
        if (result->folder) {
            QAbstractButton* show = kept;
            if (!show) {
                show = new Pill(qs(platform::localWords("Show in Finder")), QStringLiteral("folder"),
                                PillKind::primary, std::nullopt, status_);
                const auto folder = *result->folder;
                connect(show, &QAbstractButton::clicked, this,
                        [folder] { platform::revealInFileManager(folder.string()); });
            }
            column->addWidget(show, 0, Qt::AlignLeft);
            action_ = show;
        }
        return;
    }
    column->addWidget(big(QString::number(list.size())));
    column->addWidget(themedLabel(
        QStringLiteral("images · about %1 seconds")
            .arg(ExportPreview::estimate(std::int64_t(list.size()), stillbrook::RenderPace::measured())),
        12, QFont::Normal, Vedor::inkFaint, status_));
    column->addWidget(lines(precheck(), status_));
    column->addStretch(1);
    if (running) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* arc = new ProgressArc(running->second ? double(running->first) / running->second : 0,
                                    Vedor::ping, status_);
        arc->setFixedSize(16, 16);
        row->addWidget(arc);
        auto* drawing =
            themedLabel(QStringLiteral("Drawing %1 of %2").arg(running->first).arg(running->second), 12.5,
                        QFont::DemiBold, Vedor::ping, status_);
        row->addWidget(drawing);
        row->addStretch(1);
        QAbstractButton* stop = kept;
        if (!stop) {
            stop = new Pill(QStringLiteral("Stop"), std::nullopt, PillKind::danger, std::nullopt, status_);
            connect(stop, &QAbstractButton::clicked, this, [this] { state_.exports().stopExport(); });
        }
        row->addWidget(stop);
        column->addLayout(row);
        action_ = stop;
    } else {
        QAbstractButton* go = kept;
        if (!go) {
            go = new Pill(QStringLiteral("Export to folder…"), QStringLiteral("square.and.arrow.down"),
                          PillKind::primary, std::nullopt, status_);
            connect(go, &QAbstractButton::clicked, this, &ComposerExportSheet::chooseFolder);
        }
        column->addWidget(go, 0, Qt::AlignLeft);
        action_ = go;
    }
    auto* later = new QHBoxLayout;
    later->setSpacing(6);
    later->addWidget(themedLabel(QStringLiteral("Upload to App Store Connect"), 12, QFont::DemiBold,
                                 Vedor::inkFaint, status_));
    auto* badge = themedLabel(QStringLiteral("LATER"), 9, QFont::DemiBold, Vedor::inkFaint, status_);
    badge->setCapsuleBorder(Vedor::hairlineStrong);
    // At least the capsule's height, more where the face needs it.
    badge->setContentsMargins(6, 1, 6, 1);
    badge->setMinimumHeight(16);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    later->addWidget(badge);
    later->addStretch(1);
    column->addLayout(later);
}

}  // namespace quillmere
