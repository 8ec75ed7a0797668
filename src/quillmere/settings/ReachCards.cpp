// The default markets, never-track, agents, data, privacy and backups cards.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "quillmere/imports/WelcomeImports.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/WholeReload.h"
#include "quillmere/model/Worker.h"
#include "quillmere/services/ReportingClient.h"
#include "quillmere/services/TelemetryBridge.h"
#include "quillmere/settings/BackupFlow.h"
#include "quillmere/settings/CardParts.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/support/Diagnostics.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace quillmere {

using namespace CardParts;

namespace {

// A path on one line, cut in its middle when too long, so that both the
// start of the folder and the file's name stay in sight.
class PathLine : public QWidget {
public:
    // The painted text may be cut, so the tool tip and the accessible name carry the whole path.
    // The font is set on the widget itself because shown(), the size hints and the painting all
    // use the widget's own font.
    PathLine(const QString& path, QWidget* parent) : QWidget(parent), path_(path) {
        setFont(Fonts::system(10.5, QFont::Medium, Fonts::Design::monospaced));
        setToolTip(path_);
        setAccessibleName(path_);
        // As wide as the card lets it be, never wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Worked out from the current width at each call, so the painting and DataCard::shownPath give
    // the same text, also after a resize. A path that fits comes back whole.
    QString shown() const { return fontMetrics().elidedText(path_, Qt::ElideMiddle, width()); }
    QSize sizeHint() const override {
        // One pixel over the measured advance, so that a line given just this width has room for
        // the uncut path. The horizontal policy is Ignored, so in a layout only the height counts.
        return {fontMetrics().horizontalAdvance(path_) + 1, fontMetrics().height()};
    }
    QSize minimumSizeHint() const override {
        // Asks for no more than the width of the ellipsis, so that a long path does not force the
        // card wider; shown() cuts it to the width that is left.
        return {fontMetrics().horizontalAdvance(QString::fromUtf8("\u2026")), fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Vedor::inkFaint.now());
        p.drawText(rect(), int(Qt::AlignLeft | Qt::AlignVCenter), shown());
    }

private:
    QString path_;
};

// A plain text button in the accent colour; the title keeps clear of the
// focus ring, which is drawn inside the edge.
class RowButton : public PressButton {
public:
    RowButton(const QString& title, QWidget* parent) : PressButton(parent) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Measured with the same font that paintLabel sets; change one and the other must follow, or
    // the title is cut or sits in too much room. The text is rounded up before the 7 pixels on
    // either side are added: a title 47.3 wide gives 48 + 14 = 62.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(Fonts::system(11.5, QFont::DemiBold));
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * 7,
                int(std::ceil(metrics.height())) + 10};
    }
    // The same as the hint, so a tight row cannot squeeze the button until its title is cut.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& p) override {
        p.setFont(Fonts::system(11.5, QFont::DemiBold));
        p.setPen(Vedor::ping.now());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Draws a dial for SizeDial and for the tiles: a grey track, the value's arc over it and the
// rounded number in the middle. The scale runs from 0 to 10. The painter is saved and restored, so
// a caller's pen, font and render hints outlast the call.
void paintDial(QPainter& p, const QRectF& box, double value) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    // Keeps the stroke inside the box: in a box 24 wide the radius is 10, and half of the 2.5 pen
    // reaches 11.25, short of the edge at 12.
    const double radius = box.width() / 2 - 2;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPen pen(Vedor::hairlineStrong.now(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    // Qt measures angles counter-clockwise from three o'clock in 1/16
    // degrees; the track runs clockwise from 135° (y down) over 270°.
    p.setPen(pen);
    // Negative spans run clockwise in Qt. The track starts at the lower left and ends at the lower
    // right, which leaves a quarter of the circle open at the bottom.
    p.drawArc(circle, -135 * 16, -270 * 16);
    pen.setColor(Vedor::ping.now());
    p.setPen(pen);
    // Each point of the value is 27 degrees, so 10 fills the whole 270 degree track. A value of 5
    // gives 135 degrees, which is 2160 sixteenths, and ends at the top.
    p.drawArc(circle, -135 * 16, -int(std::lround(value * 27 * 16)));
    QFont font = Fonts::system(8.5, QFont::Bold, Fonts::Design::rounded);
    p.setFont(font);
    p.setPen(Vedor::ink.now());
    // Only the number is rounded to a whole one; the arc keeps the fraction, so 6.4 reads "6" with
    // an arc a little past six points.
    p.drawText(box, Qt::AlignCenter, QString::number(value, 'f', 0));
    p.restore();
}

// One storefront of the grid: flag, name, language, size; a click adds it.
// It only adds (the chip above removes), so it is a button that says what
// it does, and once chosen says so, never a toggle a press would undo.
class MarketTile : public PressButton {
public:
    // Used both for measuring in widthForLongest and for painting, so that the width reserved is
    // that of the text drawn. Anything added to the line here is taken into account in both
    // places.
    static QString detailLine(const stillbrook::Storefront& front) {
        QString detail = qs(front.code).toUpper() + QString::fromUtf8(" · ") + qs(front.languageName());
        if (!front.paymentsWork) detail += QString::fromUtf8(" · no payments");
        return detail;
    }
    // The width a tile needs for the longest name and detail line of any
    // storefront: padding, flag, texts, a gap and the dial.
    static int widthForLongest() {
        // Measured once, at the first call, and kept: the walk over the storefronts would
        // otherwise be repeated each time the grid asks for its number of columns during a resize.
        static const int width = [] {
            const QFontMetricsF name(Fonts::system(11.5, QFont::Medium)), detail(Fonts::system(9.5));
            double texts = 0;
            for (const auto& front : stillbrook::Markets::all())
                texts = std::max({texts, name.horizontalAdvance(qs(front.name)),
                                  detail.horizontalAdvance(detailLine(front))});
            // These numbers mirror the geometry in paintLabel and must change with it. If the
            // longest text is 100 wide, the tile needs 178: paintLabel takes 9 off each side, then
            // 29 for the flag, 6 for the gap and 24 for the dial, which leaves 101 for the texts,
            // one to spare.
            return 9 + 29 + int(std::ceil(texts)) + 1 + 6 + 24 + 9;
        }();
        return width;
    }

    MarketTile(const stillbrook::Storefront& front, QWidget* parent) : PressButton(parent), front_(front) {
        setFixedHeight(38);
        // Far below widthForLongest on purpose of the layout: in a narrow card the tiles may
        // shrink, and paintLabel then cuts the name and the detail line with an ellipsis.
        setMinimumWidth(10);
        // A storefront without a note gets an empty text, for which Qt shows no tool tip.
        setToolTip(qs(front.paymentsNote.value_or("")));
        setChosen(false);
    }
    // Changes only how the tile looks and what it is called; the settings are not touched here.
    // The constructor calls it too, so a tile has an accessible name before refreshGrid tells it
    // whether its market is chosen.
    void setChosen(bool chosen) {
        chosen_ = chosen;
        setAccessibleName(accessibleFor(front_, chosen));
        setAccessibleDescription(chosen ? QStringLiteral("Remove it with its chip above the filter.")
                                        : QString());
        update();
    }
    static QString accessibleFor(const stillbrook::Storefront& front, bool chosen) {
        return chosen ? qs(front.name) + QStringLiteral(", chosen") : QStringLiteral("Add ") + qs(front.name);
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()), 9, 9);
        p.fillPath(back, chosen_ ? Vedor::ping.alpha(0.1) : Vedor::abyss.alpha(0.35));
        const QRectF box = QRectF(rect()).adjusted(9, 0, -9, 0);
        p.setFont(Fonts::system(15));
        p.setPen(Vedor::ink.now());
        p.drawText(QRectF(box.left(), 0, 22, height()), Qt::AlignVCenter | Qt::AlignLeft, qs(front_.flag()));
        const QRectF dial(box.right() - 24, (height() - 24) / 2.0, 24, 24);
        // paintDial puts the painter back as it found it, so the name below is still drawn with
        // the ink pen set for the flag.
        paintDial(p, dial, front_.sizeScore());
        // The texts get what lies between the flag's column and the dial, with a gap of 6 before
        // the dial. Both lines are cut to this width, so a long name does not run into the dial.
        const QRectF texts(box.left() + 29, 0, dial.left() - 6 - box.left() - 29, height());
        QFont nameFont = Fonts::system(11.5, QFont::Medium);
        p.setFont(nameFont);
        p.drawText(QRectF(texts.left(), 5, texts.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(qs(front_.name), Qt::ElideRight, texts.width()));
        const QString detail = detailLine(front_);
        QFont detailFont = Fonts::system(9.5);
        p.setFont(detailFont);
        // The amber goes with the "no payments" ending that detailLine adds under the same
        // condition.
        p.setPen(front_.paymentsWork ? Vedor::inkFaint.now() : Vedor::amber.now());
        p.drawText(QRectF(texts.left(), 20, texts.width(), 13), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(detailFont).elidedText(detail, Qt::ElideRight, texts.width()));
    }

private:
    stillbrook::Storefront front_;
    bool chosen_ = false;
};

// A chosen market; a click removes it. The button draws the chip itself:
// a chip widget of its own would be a window that is never shown.
class ChosenChip : public PressButton {
public:
    // The size comes from the same code that is painted, so the chip fits its button. The chip is
    // only painted, so the accessible name is set by hand, and it tells what a click does.
    ChosenChip(const QString& code, QWidget* parent) : PressButton(parent), code_(code) {
        setFixedSize(MarketChip::sizeFor(code));
        setAccessibleName(QStringLiteral("Remove ") + code.toUpper());
    }

protected:
    void paintLabel(QPainter& p) override { MarketChip::paint(p, QRectF(rect()), code_, true); }

private:
    QString code_;
};

// The chips and tiles are built again on every change of the settings, which
// a click on one of them makes: the pressed one goes once its click is over.
// The old ones leave the layout first and go once the new ones stand in it,
// so that the keys on the pressed one go straight to its like: hidden before
// that, it would leave them on the grid, a nameless part, on the way.
std::vector<QWidget*> takeAll(QLayout* layout) {
    // Taking an item out of a layout leaves its widget alive and still a child of the holder, so
    // the widgets are returned for retire() to end. Items without a widget, such as the stretch
    // after the chips, are simply deleted.
    std::vector<QWidget*> taken;
    while (auto* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) taken.push_back(widget);
        delete item;
    }
    return taken;
}

void retire(const std::vector<QWidget*>& widgets) {
    for (QWidget* widget : widgets) {
        // Hidden at once because these widgets have left the layout but would keep their old
        // place, painted among the new ones, until the event loop deletes them. Deletion waits
        // since one of them may be the button whose click is still being handled.
        widget->hide();
        widget->deleteLater();
    }
}

}  // namespace

// ---- Size dial -------------------------------------------------------------------

SizeDial::SizeDial(double value, QWidget* parent) : QWidget(parent), value_(value) {
    setFixedSize(24, 24);
}

void SizeDial::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDial(p, QRectF(rect()), value_);
}

// ---- Default markets -------------------------------------------------------------

std::vector<std::string> MarketsCard::filtered(const QString& query) {
    // Keeps the order of Markets::all. A name matches when it contains the query in any letter
    // case, a code only when it is the whole query: "US" is lowered to "us", which finds the code
    // "us" and also any name with "us" inside it. An empty query keeps every storefront.
    std::vector<std::string> out;
    const QString lower = query.toLower();
    for (const auto& front : stillbrook::Markets::all()) {
        if (query.isEmpty() || qs(front.name).toLower().contains(lower) || qs(front.code) == lower)
            out.push_back(front.code);
    }
    return out;
}

// The card holds no copy of the chosen markets. A click on a chip or tile asks the model to change
// the settings, and the model's settingsChanged signal then rebuilds both the chips and the grid
// from shownSettings, so the two stay in step whoever made the change.
MarketsCard::MarketsCard(SettingsModel& settings, QWidget* parent) : CardBody(parent), settings_(settings) {
    chosen_ = new QWidget(this);
    line(chosen_, 5);
    column()->addWidget(chosen_);
    filter_ = new VedorField(QStringLiteral("Filter 52 storefronts"), false, std::nullopt, this);
    filter_->setFixedWidth(260);
    connect(filter_, &VedorField::textEdited, this, [this](const QString&) { refreshGrid(); });
    column()->addWidget(filter_);
    grid_ = new QWidget(this);
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    // columnsFor counts with the same spacing of 8; the two must be changed together, or the
    // column count no longer fits the grid.
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    column()->addWidget(grid_);
    // The number of columns depends on the grid's width, which is known only once the card is laid
    // out; eventFilter watches for that and for later changes.
    grid_->installEventFilter(this);
    connect(&settings_, &SettingsModel::settingsChanged, this, [this] {
        // The tile or chip just pressed is built anew: the keys go to the
        // one in its place.
        handOverFocus(grid_, grid_);
        handOverFocus(chosen_, chosen_);
        // Both handovers are set up before either rebuild, while the widget that holds the keys is
        // still in its place.
        refreshChosen();
        refreshGrid();
    });
    // The signal above tells only of later changes, so the first chips and tiles are built here.
    refreshChosen();
    refreshGrid();
}

// How many tiles of full width fit side by side. A row of n tiles has n - 1 gaps, so one gap is
// added to the width before dividing: with tiles of 178, a width of 600 gives 608 / 186, which is
// 3 columns.
int MarketsCard::columnsFor(int width) {
    constexpr int spacing = 8;
    const int fit = (width + spacing) / (MarketTile::widthForLongest() + spacing);
    // At least two columns, even where the tiles must then cut their texts, and at most four, the
    // number refreshGrid sets stretches for. The lower bound also keeps refreshGrid from dividing
    // by zero while the grid has no width yet.
    return std::clamp(fit, 2, 4);
}

// Asks for a rebuild only when the new width changes the number of columns; within the same number
// the layout just stretches the tiles. The event is passed on in either case.
bool MarketsCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::Resize && columnsFor(grid_->width()) != columns_) {
        // Rebuilt on the next turn, outside the layout pass that resized it.
        QTimer::singleShot(0, this, [this] {
            // Asked again because several resizes can queue several of these calls, and the width
            // may have gone back meanwhile. The first rebuild stores the new columns_, so the
            // calls after it find nothing to do. With the card as context, a call still waiting is
            // dropped when the card goes.
            if (columnsFor(grid_->width()) != columns_) refreshGrid();
        });
    }
    return CardBody::eventFilter(watched, event);
}

// Refreshes the grid itself instead of counting on textEdited, which the constructor listens to
// for typing.
void MarketsCard::setQuery(const QString& query) {
    filter_->setText(query);
    refreshGrid();
}

// Rebuilds the chips in the order the settings list the markets. The old chips are taken out first
// but retired last, after the new ones are in the layout.
void MarketsCard::refreshChosen() {
    auto* layout = chosen_->layout();
    const auto old = takeAll(layout);
    for (const auto& code : settings_.shownSettings().defaultMarkets) {
        auto* chip = new ChosenChip(qs(code), chosen_);
        // The role is made from the market's code, so a chip built later for the same market has
        // the same role as the one it replaces.
        setFocusRole(chip, QStringLiteral("market.chip.") + qs(code));
        connect(chip, &QAbstractButton::clicked, this, [this, code] {
            // The code is captured by value: the loop's reference points into the settings' list,
            // and this runs long after the loop. The erase takes out every entry equal to the
            // code, and does nothing when there is none.
            settings_.changeSettings([code](stillbrook::WrenlowSettings& settings) {
                auto& list = settings.defaultMarkets;
                list.erase(std::remove(list.begin(), list.end(), code), list.end());
            });
        });
        layout->addWidget(chip);
    }
    // takeAll removed the stretch along with the old chips, so it is added again each time;
    // without it the chips would not stay together at the leading edge.
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
    retire(old);
}

// Rebuilds the tiles for the current filter, width and settings. The columns are worked out here
// and stored in columns_, which eventFilter compares with to see whether a resize needs another
// rebuild.
void MarketsCard::refreshGrid() {
    auto* grid = static_cast<QGridLayout*>(grid_->layout());
    const auto old = takeAll(grid);
    shown_ = filtered(filter_->text());
    columns_ = columnsFor(grid_->width());
    // All four columns are set, not only those in use: a grid layout remembers a column's stretch
    // after its tiles are gone. Going from 4 columns to 3 would otherwise leave a quarter of the
    // width empty.
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, c < columns_ ? 1 : 0);
    const auto& chosen = settings_.shownSettings().defaultMarkets;
    int index = 0;
    for (const auto& code : shown_) {
        auto front = stillbrook::Markets::get(code);
        // A code without a storefront is passed over without raising index, so it leaves no hole
        // in the grid.
        if (!front) continue;
        auto* tile = new MarketTile(*front, grid_);
        tile->setChosen(std::find(chosen.begin(), chosen.end(), code) != chosen.end());
        // The same market's tile, chosen or not, takes the keys from it.
        setFocusRole(tile, QStringLiteral("market.tile.") + qs(code));
        connect(tile, &QAbstractButton::clicked, this, [this, code] {
            settings_.changeSettings([code](stillbrook::WrenlowSettings& settings) {
                auto& list = settings.defaultMarkets;
                // A press on a tile that is already chosen leaves the list as it is, so a market
                // is not listed twice; a new one goes to the end.
                if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
            });
        });
        // Filled row by row: with 3 columns, index 4 goes to row 1, column 1, counted from zero.
        grid->addWidget(tile, index / columns_, index % columns_);
        ++index;
    }
    retire(old);
}

// ---- Never track -------------------------------------------------------------------

NeverTrackCard::NeverTrackCard(Feedback& feedback, Handover& handover, QWidget* parent)
    : CardBody(parent), feedback_(feedback), handover_(handover) {
    editor_ = new QPlainTextEdit(this);
    editor_->setFont(Fonts::system(11.5, QFont::Medium, Fonts::Design::monospaced));
    editor_->setFixedHeight(84);
    editor_->setFrameShape(QFrame::NoFrame);
    // One id or link a line: Tab goes on to the card's buttons.
    editor_->setTabChangesFocus(true);
    editor_->setPlaceholderText(QStringLiteral("Empty: every app can be tracked"));
    editor_->setAccessibleName(QStringLiteral("Never track, one app id or link a line"));
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 4px; }"));
    followLook(editor_, {{QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkFaint}});
    auto* back = new GlassPanel(9, false, std::nullopt, this);
    auto* backLayout = new QVBoxLayout(back);
    backLayout->setContentsMargins(4, 4, 4, 4);
    editor_->setParent(back);
    FocusRing::around(back, editor_);
    backLayout->addWidget(editor_);
    column()->addWidget(back);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // Set while read() puts the stored list into the editor. Without this check the loaded
        // text would count as typed and offer itself for saving.
        if (filling_) return;
        // A draft is the whole text, and an empty one is a draft too: clearing the editor is a
        // change that can be saved, which is why draft_ is an optional and not tested for being
        // empty.
        draft_ = editor_->toPlainText();
        save_->setEnabled(true);
        save_->setKind(PillKind::primary);
    });
    problem_ = themedLabel(QString(), 11, QFont::Normal, Vedor::coral, this);
    // The line shows an error's description, which must not be read as markup.
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->hide();
    column()->addWidget(problem_);
    auto* actions = new QWidget(this);
    auto* actionsLine = line(actions);
    save_ = new Pill(QStringLiteral("Save"), std::nullopt, PillKind::quiet, std::nullopt, actions);
    connect(save_, &QAbstractButton::clicked, this, &NeverTrackCard::save);
    actionsLine->addWidget(save_);
    actionsLine->addWidget(themedLabel(QStringLiteral("Apps already tracked stay until you remove them."), 11,
                                       QFont::Normal, Vedor::inkFaint, actions));
    actionsLine->addStretch(1);
    column()->addWidget(actions);
    // Comes last because it uses the editor and the Save button made above. With no draft yet, it
    // also starts the first read.
    refresh();
}

// Brings the controls in line with the state. Save is offered only for a draft with no store
// running, and the editor is open only once a list has been read. A draft stops it here, since a
// read is of use only when the editor has no typed text to keep.
void NeverTrackCard::refresh() {
    save_->setEnabled(draft_.has_value() && !saving_);
    save_->setKind(draft_ ? PillKind::primary : PillKind::quiet);
    editor_->setEnabled(!unread_);
    if (draft_) return;
    read();
}

// Fetches the stored list in the background, one read at a time: a call during a read is dropped,
// as that read will fill the editor anyway.
void NeverTrackCard::read() {
    if (reading_) return;
    reading_ = true;
    handover_.inBackground(SettingsCardsWork::neverTrackText(), [card = QPointer<NeverTrackCard>(this)](
                                                                    Outcome<std::string>& outcome) {
        if (!card) return;  // the card was closed meanwhile
        // Cleared before the outcome is looked at, so that after a failure the next refresh can
        // try again.
        card->reading_ = false;
        // The outcome holds the exception at index 0 and the value at index 1.
        if (outcome.index() == 0) {
            const std::string why = stillbrook::PlainError::describe(std::get<0>(outcome));
            stillbrook::Log::warn("settings: the never-track list could not be read: " + why);
            // unread_ is left as it was: as long as no read has succeeded, the editor stays closed
            // and save() refuses, so a list nobody has seen is not written over.
            card->showProblem("The never-track list could not be read: " + why);
            return;
        }
        card->unread_ = false;
        card->showProblem(std::nullopt);
        card->editor_->setEnabled(true);
        // A text typed meanwhile stays.
        if (card->draft_) return;
        // setPlainText emits textChanged before it returns, so the flag has to be up around just
        // this call and down again for the next key press.
        card->filling_ = true;
        card->editor_->setPlainText(qs(std::get<1>(outcome)));
        card->filling_ = false;
    });
}

// Shows the sentence, or with no text hides the line and brings back the placeholder about an
// empty list.
void NeverTrackCard::showProblem(const std::optional<std::string>& text) {
    problem_->setText(text ? qs(*text) : QString());
    problem_->setVisible(text.has_value());
    // An unread list is not an empty one.
    editor_->setPlaceholderText(text ? QString() : QStringLiteral("Empty: every app can be tracked"));
}

void NeverTrackCard::save() {
    // The button's state is not enough of a guard: typing turns Save on again even while a store
    // is running. A second store must not start before the first has answered.
    if (!draft_ || saving_ || unread_) return;
    // A copy that travels with the store, so that saved() can tell whether the draft is still the
    // text that was stored.
    const QString text = *draft_;
    const auto list = stillbrook::NeverTrack::parse(text.toStdString());
    // In snapshot mode nothing is written; the card goes straight to what follows a successful
    // store.
    if (handover_.snapshotMode()) {
        saved(list, text, nullptr);
        return;
    }
    // Set before the work is handed over and cleared in its answer before saved() runs, as saved()
    // calls refresh(), which enables Save only when no store is running.
    saving_ = true;
    save_->setEnabled(false);
    handover_.inBackground(SettingsCardsWork::setNeverTrack(list), [card = QPointer<NeverTrackCard>(this),
                                                                    list, text](Outcome<bool>& outcome) {
        if (!card) return;  // the card was closed meanwhile; the store ran or failed in the log
        card->saving_ = false;
        card->saved(list, text, outcome.index() == 0 ? std::get<0>(outcome) : nullptr);
    });
}

void NeverTrackCard::saved(const stillbrook::NeverTrack& list, const QString& text,
                           std::exception_ptr error) {
    if (error) {
        // The typed text stays, and Save with it.
        stillbrook::Log::warn("settings: the never-track list could not be stored: " +
                              stillbrook::PlainError::describe(error));
        feedback_.fail(error);
        // save() turned the button off for the length of the store; this path skips refresh(), so
        // it is turned on here for another try.
        save_->setEnabled(true);
        return;
    }
    // Text typed while the list was being stored stays a draft.
    if (draft_ == text) draft_.reset();
    // With the draft gone this reads the stored list back into the editor. With a newer draft it
    // leaves the text alone and keeps Save on.
    refresh();
    feedback_.flash(list.entries.empty()
                        ? std::string("Never track is empty")
                        : "Never track: " + stillbrook::counted(std::int64_t(list.entries.size()), "entry",
                                                                std::string_view("entries")));
}

// ---- Agents (MCP) -------------------------------------------------------------------

int McpCard::toolCount() {
    // Counted once, from a server made only to be asked for its tool names. It gets a facade
    // provider that throws, so counting needs no open database, and listing the names must go on
    // without asking for the facade.
    static const int count = [] {
        stillbrook::MCPServer server([]() -> stillbrook::Wrenlow& { throw std::logic_error("no facade"); },
                                     [](const std::string&) {});
        return int(server.toolNames().size());
    }();
    return count;
}

QString McpCard::explanation() {
    return QStringLiteral(
               "Let Claude Code or any MCP client read and drive this keyword database. %1 tools; publishing "
               "stays off unless you allow it per app.")
        .arg(toolCount());
}

McpCard::McpCard(Feedback& feedback, QWidget* parent)
    : CardBody(parent),
      feedback_(feedback),
      command_(qs(SettingsModel::mcpCommand(SettingsModel::executablePath()))) {
    auto* holder = new QWidget(this);
    auto* row = line(holder);
    auto* back = new GlassPanel(9, false, std::nullopt, holder);
    auto* backLayout = new QVBoxLayout(back);
    backLayout->setContentsMargins(10, 10, 10, 10);
    // The label and the Copy button both use command_, made once from the path of the running
    // program. The label is held to two lines, while Copy always takes the whole command.
    auto* text = plainLabel(command_, 10.5, QFont::Medium, Vedor::ink, back);
    text->setFont(Fonts::system(10.5, QFont::Medium, Fonts::Design::monospaced));
    text->setWordWrap(true);
    text->setMaxLines(2);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    backLayout->addWidget(text);
    row->addWidget(back, 1);
    auto* copy =
        new Pill(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), PillKind::quiet, std::nullopt, holder);
    connect(copy, &QAbstractButton::clicked, this, [this] {
        QApplication::clipboard()->setText(command_);
        feedback_.flash("Copied");
    });
    row->addWidget(copy);
    column()->addWidget(holder);
}

// ---- Data ----------------------------------------------------------------------------

QString DataCard::explanation() {
    return local(
        "Everything lives in one local database. What leaves this Mac: searches to Apple and Google Play, "
        "app "
        "icons and screenshots from Apple's image host, calls to App Store Connect and Apple Ads once you "
        "connect them, RevenueCat once an app names its project, your AI tool when it writes for you, the "
        "AI policy and the update feed read from our server, and the anonymous counts in Privacy.");
}

DataCard::DataCard(SettingsModel& settings, SelectionState& selection, Feedback& feedback, Handover& handover,
                   WholeReload& reload, QWidget* parent)
    : CardBody(parent),
      settings_(settings),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      reload_(reload) {
    path_ = new PathLine(qs(settings_.files().databasePath()), this);
    column()->addWidget(path_);
    // These pills are made without a parent: pillRow moves them into its holder, which then owns
    // them.
    auto* show = new Pill(local("Show in Finder"), QStringLiteral("folder"), PillKind::quiet);
    connect(show, &QAbstractButton::clicked, this, [this] { settings_.files().revealDataFolder(); });
    auto* exportButton =
        new Pill(QStringLiteral("Export database"), QStringLiteral("square.and.arrow.up"), PillKind::quiet);
    connect(exportButton, &QAbstractButton::clicked, this,
            [this] { BackupFlow::chooseExport(this, settings_); });
    auto* log = new Pill(QStringLiteral("Show log"), QStringLiteral("doc.text"), PillKind::quiet);
    connect(log, &QAbstractButton::clicked, this, [this] { settings_.files().revealLog(); });
    column()->addWidget(pillRow({show, exportButton, log}, this));
    auto* astro = new Pill(QStringLiteral("Import Astro export"), QStringLiteral("tray.and.arrow.down"),
                           PillKind::quiet);
    connect(astro, &QAbstractButton::clicked, this,
            [this] { WelcomeImports::chooseAstro(this, selection_, feedback_, handover_, reload_); });
    // The developer's import joins the row only if the switch is on while the card is built; a
    // later change of the switch shows when the card is built again.
    std::vector<Pill*> imports{astro};
    if (DeveloperSwitch::on()) {
        auto* folder = new Pill(QStringLiteral("Import from a folder"),
                                QStringLiteral("clock.arrow.circlepath"), PillKind::quiet);
        connect(folder, &QAbstractButton::clicked, this,
                [this] { WelcomeImports::chooseFolder(this, selection_, feedback_, handover_, reload_); });
        imports.push_back(folder);
    }
    column()->addWidget(pillRow(imports, this));
}

// ---- Privacy ---------------------------------------------------------------------------

QString PrivacyCard::privacyPolicyAddress() {
    return QStringLiteral("https://tessarine.app/privacy");
}

PrivacyCard::PrivacyCard(Feedback& feedback, Handover& handover, QWidget* parent)
    : CardBody(parent), feedback_(feedback), handover_(handover) {
    auto* top = new QWidget(this);
    auto* topLine = line(top, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(themedLabel(QStringLiteral("Share anonymous usage counts and crash reports"), 12.5,
                                 QFont::DemiBold, Vedor::ink, top));
    auto* more = themedLabel(
        QString::fromUtf8(
            "Counts such as “a check ran” or “the Map opened”, and crash reports, go to %1, the program's "
            "own reporting; this copy has no address to send them to, so they stay on this computer. "
            "Never your keywords, apps, listings, keys, email address or files. A change takes effect at "
            "once.")
            .arg(QString::fromUtf8(ReportingClient::name)),
        11.5, QFont::Normal, Vedor::inkSoft, top);
    more->setWordWrap(true);
    texts->addWidget(more);
    topLine->addLayout(texts, 1);
    // Read from the stored choice each time the screen is made.
    sharing_ = new VedorSwitch(stillbrook::Telemetry::enabled(), top);
    sharing_->setAccessibleName(QStringLiteral("Share anonymous usage counts and crash reports"));
    connect(sharing_, &VedorSwitch::toggledByUser, this, [this](bool on) {
        // The choice is stored before the toast speaks of it, and the switch is then set to the
        // same value.
        stillbrook::Telemetry::setEnabled(on);
        sharing_->setOn(on);
        // Without a reporting address the counts only wait on this computer;
        // the toast must not claim they are shared.
        feedback_.flash(!on ? "Sharing off. Nothing more is sent, and saved crash reports are deleted."
                        : TelemetryBridge::available()
                            ? "Sharing anonymous counts and crash reports"
                            : "Sharing on. This copy has no address to send to, so nothing is sent.");
    });
    topLine->addWidget(sharing_, 0, Qt::AlignTop);
    column()->addWidget(top);
    auto* counted = themedLabel(
        QStringLiteral(
            "What is counted: the app opening, first-run steps, an app added (its kind), a check run (how "
            "many cells, in a range), the Map opened, listing options written (which AI route), a version "
            "created, an update installed."),
        11, QFont::Normal, Vedor::inkFaint, this);
    counted->setWordWrap(true);
    column()->addWidget(counted);
    auto* policy = new Pill(QStringLiteral("Privacy policy"), QStringLiteral("hand.raised"), PillKind::ghost);
    connect(policy, &QAbstractButton::clicked, this, [this] {
        // In snapshot mode the button does nothing, so no browser is opened.
        if (!handover_.snapshotMode()) QDesktopServices::openUrl(QUrl(privacyPolicyAddress()));
    });
    column()->addWidget(pillRow({policy}, this));
}

// ---- Backups -------------------------------------------------------------------------------

QString DataCard::shownPath() const {
    // The cast holds because the constructor puts a PathLine in path_. That class is private to
    // this source, so path_ is used elsewhere as a plain widget.
    return static_cast<PathLine*>(path_)->shown();
}

std::string BackupsCard::rowDate(std::chrono::system_clock::time_point date) {
    // In the user's own way of writing a short date and time.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // Made from the milliseconds since the epoch, which Qt turns into the computer's local time.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
    const QLocale locale;
    return (locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
            locale.toString(when.time(), QLocale::ShortFormat))
        .toStdString();
}

BackupsCard::BackupsCard(SettingsModel& settings, SelectionState& selection, Handover& handover,
                         QWidget* parent)
    : CardBody(parent), settings_(settings), selection_(selection), handover_(handover) {
    auto* now =
        new Pill(QStringLiteral("Back up now"), QStringLiteral("externaldrive.badge.plus"), PillKind::quiet);
    connect(now, &QAbstractButton::clicked, this, [this] {
        // The list is drawn again right after the request, and once more when appsChanged arrives.
        settings_.files().backupNow();
        refresh();
    });
    auto* restore = new Pill(QStringLiteral("Restore from backup"), QStringLiteral("clock.arrow.circlepath"),
                             PillKind::quiet);
    connect(restore, &QAbstractButton::clicked, this, [this] {
        // confirmRestore returns while the backup is still being checked, so the refresh after
        // this shows the folder as it is before any restore.
        BackupFlow::chooseRestore(this, settings_);
        refresh();
    });
    auto* show = new Pill(QStringLiteral("Show backups"), QStringLiteral("folder"), PillKind::quiet);
    connect(show, &QAbstractButton::clicked, this, &BackupsCard::showBackups);
    column()->addWidget(pillRow({now, restore, show}, this));
    list_ = new QWidget(this);
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    column()->addWidget(list_);
    // A restore ends later, in the background: the list follows the reload.
    connect(&selection_, &SelectionState::appsChanged, this, &BackupsCard::refresh);
    // Draws the first list; list_ and its layout must exist by now.
    refresh();
}

void BackupsCard::showBackups() {
    const auto folder = stillbrook::DataSafety::folder(settings_.files().databasePath());
    std::error_code ignored;
    // The folder is made first so that there is something to show before the first backup. The
    // error_code form reports a failure without throwing, and an existing folder is no error.
    std::filesystem::create_directories(folder, ignored);
    // Snapshot mode stops here, with the folder made but no file manager opened.
    if (handover_.snapshotMode()) return;
    // The file manager shows the folder (ShowItems); without one, the
    // desktop's handler of folders opens it.
    if (!stillbrook::platform::revealInFileManager(folder.string()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(qs(folder.string())));
}

void BackupsCard::refresh() {
    // A person on a row's Restore keeps the keys in the list drawn anew.
    handOverFocus(list_, list_);
    auto* rows = static_cast<QVBoxLayout*>(list_->layout());
    while (auto* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto backups = stillbrook::DataSafety::list(settings_.files().databasePath());
    // Reset before the early return below, so that rowsShown_ and closing_ describe the list now
    // drawn and nothing is left over from the last one. With one to five backups closing_ stays
    // empty.
    rowsShown_ = 0;
    closing_.clear();
    if (backups.empty()) {
        closing_ = QStringLiteral("No backups yet.");
        rows->addWidget(themedLabel(closing_, 11.5, QFont::Normal, Vedor::inkFaint, list_));
        return;
    }
    // Each row's Restore says which backup it restores: its kind and date,
    // and its file's name where another row shown reads the same.
    auto spoken = [](const stillbrook::DataSafety::BackupFile& backup) {
        return qs(backup.label()) + QStringLiteral(", ") + qs(rowDate(backup.date));
    };
    std::map<QString, int> alike;
    // Counts only the five backups that get a row, the same limit as the loop below, so a backup
    // out of sight does not lengthen a name. Two of the same kind made within one minute can read
    // alike, as a short time usually leaves out the seconds.
    for (std::size_t i = 0; i < backups.size() && i < 5; ++i) ++alike[spoken(backups[i])];
    for (const auto& backup : backups) {
        // The first five of the list are shown and the closing line calls the rest older, so this
        // relies on DataSafety::list putting the newest first.
        if (rowsShown_ == 5) break;
        auto* rowWidget = new QWidget(list_);
        auto* row = line(rowWidget, 10);
        auto* date = themedLabel(qs(rowDate(backup.date)), 11.5, QFont::DemiBold, Vedor::ink, rowWidget);
        date->setFont(Fonts::system(11.5, QFont::DemiBold, Fonts::Design::rounded));
        Fonts::holdWidthFor(date, 150, {date->text()});
        row->addWidget(date);
        auto* label = plainLabel(qs(backup.label()), 11.5, QFont::Normal, Vedor::inkSoft, rowWidget);
        label->setElided(true);
        row->addWidget(label, 1);
        row->addWidget(themedLabel(qs(stillbrook::Diagnostics::fileSize(backup.bytes)), 11, QFont::DemiBold,
                                   Vedor::inkFaint, rowWidget));
        auto* restore = new RowButton(QStringLiteral("Restore"), rowWidget);
        QString which = spoken(backup);
        // Looked up before the file's name is added, since the plain text is the key. If two rows
        // read the same, both get their file names and can be told apart by ear.
        if (alike[which] > 1) which += QStringLiteral(", ") + qs(backup.url.filename().string());
        restore->setAccessibleName(QStringLiteral("Restore, ") + which);
        restore->setAccessibleDescription(qs(rowDate(backup.date)));
        // The path is copied into the handler because the list of backups ends with this call,
        // long before a click.
        connect(restore, &QAbstractButton::clicked, this, [this, file = qs(backup.url.string())] {
            BackupFlow::confirmRestore(this, settings_, file);
            refresh();
        });
        row->addWidget(restore);
        rows->addWidget(rowWidget);
        ++rowsShown_;
    }
    if (backups.size() > 5) {
        // With 8 backups this reads "3 older in the Backups folder". The check above also keeps
        // the unsigned subtraction from wrapping round.
        closing_ = QString::number(backups.size() - 5) + QStringLiteral(" older in the Backups folder");
        rows->addWidget(themedLabel(closing_, 10.5, QFont::Normal, Vedor::inkFaint, list_));
    }
}

}  // namespace quillmere
