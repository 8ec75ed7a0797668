/*
 * Builds a page that suggests caption ideas for each screenshot in a set, next to a language list
 * and a side panel with previews, the AI button and history tracking. CaptionsPage owns the model,
 * and the model's changed signal drives refresh, which rebuilds the languages, the ideas and the
 * side panel from the model's current set and locale. User input goes the other way: buttons and
 * fields call the model and leave the redrawing to that signal. Most widgets are thrown away and
 * made anew on a refresh, while the shot cards and the tracking switch are kept and updated in
 * place. The widths decide separately, in arrange, whether the panels stand side by side or share
 * one scrolling column.
 */
#include "quillmere/captions/CaptionsPage.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <set>
#include <utility>

#include "quillmere/captions/ChipFlow.h"
#include "quillmere/captions/IdeaRow.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// A plain button drawn by a function: language rows, "More ideas".
class DrawnButton : public PressButton {
public:
    using Paint = std::function<void(QPainter&, const DrawnButton&)>;
    // The size is only the hint given to layouts. A layout may make the button wider, so a paint
    // function should measure with the button's own width() and height().
    DrawnButton(Paint paint, QSize size, QWidget* parent)
        : PressButton(parent), paint_(std::move(paint)), size_(size) {}
    QSize sizeHint() const override { return size_; }

protected:
    // Hands the button itself to the function, which lets one function draw every state by reading
    // isEnabled() and the real size at paint time.
    void paintLabel(QPainter& painter) override { paint_(painter, *this); }

private:
    Paint paint_;
    QSize size_;
};

// Empties the layout, deleting what it shows except `keep`, which stays
// with its parent to be laid out again.
void clearLayout(QLayout* layout, QWidget* keep = nullptr) {
    // takeAt passes ownership of the item to this loop, hence the delete at its end. The widget is
    // a separate object and goes through deleteLater, because a refresh can run inside the clicked
    // signal of one of these very widgets, which must live until that signal has returned.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != keep) w->deleteLater();
        // Deleting a layout does not delete the widgets it arranged, so a nested layout is emptied
        // first. `keep` is passed down because it can sit in an inner row, as the tracking switch
        // does.
        if (QLayout* inner = item->layout()) {
            clearLayout(inner, keep);
            inner->deleteLater();
        }
        delete item;
    }
}

// A panel on a rounded fill, optionally outlined.
class Card : public QWidget {
public:
    // Without a border colour no outline is drawn and borderAlpha has no effect.
    Card(DynColor fill, double fillAlpha, std::optional<DynColor> border, double borderAlpha, QWidget* parent)
        : QWidget(parent), fill_(fill), fillAlpha_(fillAlpha), border_(border), borderAlpha_(borderAlpha) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in from each edge, a 1 pixel pen centred on the path covers whole pixels
        // and is not cut off by the widget's bounds.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(shape, fill_.alpha(fillAlpha_));
        if (border_) {
            p.setPen(QPen(border_->alpha(borderAlpha_), 1));
            p.drawPath(shape);
        }
    }

private:
    DynColor fill_;
    double fillAlpha_;
    std::optional<DynColor> border_;
    double borderAlpha_;
};

// The icon keeps its 13 by 13 size and the label takes the remaining width, eliding when the text
// is longer. The row belongs to `parent` but is in no layout yet: the caller adds it to one.
QWidget* symbolAndText(const QString& symbol, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new ColourShape(Vedor::glassHigh, 0, 0, row);
    icon->setSymbol(symbol, 11, Vedor::inkSoft);
    icon->setFixedSize(13, 13);
    layout->addWidget(icon);
    auto* label = themedLabel(text, 12, QFont::DemiBold, Vedor::ink, row);
    label->setElided(true);
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

// The height follows from the width, and the size is fixed so that no layout can change the
// proportions. Each side is rounded to whole pixels on its own.
CaptionShotPicture::CaptionShotPicture(double width, double radius, QWidget* parent)
    : QWidget(parent), radius_(radius) {
    setFixedSize(int(std::round(width)), int(std::round(width * ratio)));
}

void CaptionShotPicture::setImage(std::optional<QImage> image) {
    // Skips the repaint when both are empty or both share a cacheKey. Copies of one QImage share
    // the key until one is modified, so the same image handed over again costs nothing, while a
    // newly rendered one counts as different even if its pixels are equal.
    if (image_.has_value() == image.has_value() && (!image || image_->cacheKey() == image->cacheKey()))
        return;
    image_ = std::move(image);
    update();
}

void CaptionShotPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    if (image_) {
        // The clip gives the image its round corners, and the image is scaled to fill the whole
        // rectangle whatever its own proportions. The fill and hairline below are for the state
        // without an image.
        p.setClipPath(shape);
        p.drawImage(QRectF(rect()), *image_);
        return;
    }
    p.fillPath(shape, Vedor::glassHigh.now());
    p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
    p.drawPath(shape);
}

// Lays out the parts that stay for the card's lifetime; refresh fills in the texts and the idea
// rows. The handlers read shot_ and index_ when they fire, not when they are connected, so they
// keep working after the card is given a newer copy of its shot or another position.
ShotIdeasCard::ShotIdeasCard(CaptionsModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    picture_ = new CaptionShotPicture(24, 4, this);
    header->addWidget(picture_);
    number_ = themedLabel("", 13, QFont::DemiBold, Vedor::ink, this);
    header->addWidget(number_);
    inSearch_ = themedLabel("IN SEARCH", 9, QFont::DemiBold, Vedor::ping, this);
    QFont tracked = inSearch_->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    inSearch_->setFont(tracked);
    header->addWidget(inSearch_);
    label_ = new VedorField("What this screen shows", false, std::nullopt, this);
    // As wide as a word or two needs, and never narrower than its
    // placeholder, which says what the field is for.
    int placeholder = 0;
    // If the field holds no QLineEdit, placeholder stays 0 and the limits below fall back to 140
    // and 200.
    if (const auto* editor = label_->findChild<QLineEdit*>()) {
        // The field's edges (11 each side), the text's own margins and the cursor.
        placeholder = 11 + QFontMetrics(editor->font()).horizontalAdvance(editor->placeholderText()) + 6 + 11;
    }
    // A placeholder text 170 wide gives 11 + 170 + 6 + 11 = 198, so the field ranges from 198 to
    // 200. One 200 wide gives 228 for both limits, which fixes the width. The minimum can never
    // exceed the maximum.
    label_->setMinimumWidth(std::max(140, placeholder));
    label_->setMaximumWidth(std::max(200, placeholder));
    label_->setToolTip("A word or two for this screen (\"Streak\"). Built-in ideas use it.");
    connect(label_, &VedorField::textEdited, this,
            [this](const QString& text) { model_->setLabel(shot_.id, text.toStdString()); });
    header->addWidget(label_, 1);
    header->addStretch(1);
    auto* more = new DrawnButton(
        [](QPainter& p, const DrawnButton& self) {
            p.setRenderHint(QPainter::Antialiasing);
            QColor ink = self.isEnabled() ? Vedor::inkSoft.now() : Vedor::inkGhost.now();
            // The icon is centred on the button's height: at 24 high it starts at (24 - 10.5) / 2
            // = 6.75. The text begins at 15.5, which leaves a gap of 5 after the icon.
            Icons::paint(p, "arrow.triangle.2.circlepath", QRectF(0, (self.height() - 10.5) / 2, 10.5, 10.5),
                         ink);
            p.setFont(Fonts::system(11.5, QFont::DemiBold));
            p.setPen(ink);
            p.drawText(QRectF(15.5, 0, self.width() - 15.5, self.height()), Qt::AlignVCenter, "More ideas");
        },
        QSize(16 + QFontMetrics(Fonts::system(11.5, QFont::DemiBold)).horizontalAdvance("More ideas") + 2,
              24),
        this);
    more->setAccessibleName("More ideas");
    connect(more, &QAbstractButton::clicked, this, [this] { model_->moreIdeas(shot_, index_); });
    more_ = more;
    header->addWidget(more_);
    column->addLayout(header);
    empty_ = themedLabel("", 12, QFont::Normal, Vedor::inkFaint, this);
    empty_->setContentsMargins(0, 6, 0, 6);
    column->addWidget(empty_);
    // The idea rows have a layout of their own, so refresh can clear them without touching the
    // header or the empty text.
    rowList_ = new QVBoxLayout();
    rowList_->setSpacing(2);
    column->addLayout(rowList_);
}

void ShotIdeasCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()), 12, false, std::nullopt);
}

QWidget* ShotIdeasCard::labelField() const {
    return label_;
}
// isHidden reports whether the label itself was hidden, not whether it is on screen, so the answer
// is right even while the page is not shown.
QString ShotIdeasCard::emptyText() const {
    return empty_->isHidden() ? QString() : empty_->text();
}

// Returns the rows in display order. Rows from an earlier refresh have already left the layout and
// are not included, even if their deferred deletion is still to come.
std::vector<QWidget*> ShotIdeasCard::rows() const {
    std::vector<QWidget*> out;
    for (int i = 0; i < rowList_->count(); ++i) {
        if (QWidget* w = rowList_->itemAt(i)->widget()) out.push_back(w);
    }
    return out;
}

// Updates the picture alone, without rebuilding the ideas. With no picture function or no set, the
// picture shown before stays.
void ShotIdeasCard::refreshPicture() {
    if (!model_->host().picture || !model_->set()) return;
    // The picture function receives a set as well as a shot. The card's own copy of the shot
    // replaces the one with the same id, so the two arguments agree; the model's set is left
    // unchanged.
    ShotSet copy = *model_->set();
    for (auto& s : copy.shots) {
        if (s.id == shot_.id) s = shot_;
    }
    picture_->setImage(model_->host().picture(copy, shot_, model_->locale()));
}

// Brings the card up to date for its shot and position. The shot and index are stored first
// because refreshPicture and the button and field handlers read them from the card.
void ShotIdeasCard::refresh(const Shot& shot, int index) {
    shot_ = shot;
    index_ = index;
    const std::string& locale = model_->locale();
    number_->setText("Shot " + QString::number(index + 1));
    // The index counts from 0, so the tag shows on indexes 0, 1 and 2, which are labelled Shot 1
    // to Shot 3.
    inSearch_->setVisible(index < 3);
    QString label = qs(model_->text(shot, locale).label.value_or(""));
    // A field that already holds the label is left alone, so a refresh while someone types does
    // not write the same text back into it.
    if (label_->text() != label) label_->setText(label);
    refreshPicture();
    auto ideas = model_->ideas(index, shot);
    bool covered = CaptionRules::covers(locale);
    // The button is off only when three things hold together: no ideas are listed, the AI is not
    // in use and the built-in ideas do not cover the locale. A covered locale keeps it on even
    // with an empty list.
    more_->setEnabled(!(ideas.empty() && !model_->usingAI() && !covered));
    if (ideas.empty()) {
        // Two different reasons for an empty list: there are phrases but no ideas for this
        // language, or there are no phrases to start from.
        bool phrases = !model_->phraseTexts(locale).empty();
        empty_->setText(phrases ? "No built-in ideas for " + qs(Locales::languageName(locale)) + "."
                                : QString("No phrases to build on in this market yet."));
        empty_->show();
    } else {
        empty_->hide();
    }
    clearLayout(rowList_);
    for (const auto& idea : ideas) rowList_->addWidget(new IdeaRow(model_, shot, idea, this));
    // Every shot's card has its field, "More ideas" and ideas, one idea
    // often on two: each says which shot it is for.
    nameWithin(this, number_->text());
}

// The model is a child of the page and is made first, since everything below depends on it. The
// constructor creates the three panels without placing them; arrange puts them in a layout, and
// refresh then fills them.
CaptionsPage::CaptionsPage(CaptionsHost host, QWidget* parent)
    : QWidget(parent), model_(new CaptionsModel(std::move(host), this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    outer->addWidget(body_);
    row_ = new QHBoxLayout(body_);
    row_->setContentsMargins(24, 10, 24, 16);
    row_->setSpacing(18);

    languages_ = new GlassPanel(14, false, std::nullopt, body_);
    languages_->setFixedWidth(206);
    auto* languageColumn = new QVBoxLayout(languages_);
    languageColumn->setContentsMargins(10, 10, 10, 10);
    languageColumn->setSpacing(4);
    auto* heading = new SectionLabel("Languages", languages_);
    heading->setContentsMargins(6, 0, 6, 6);
    languageColumn->addWidget(heading);
    // Kept apart from the heading and the footnote, so refreshLanguages can clear the rows and
    // nothing else.
    languageRows_ = new QVBoxLayout();
    languageRows_->setSpacing(4);
    languageColumn->addLayout(languageRows_);
    auto* foot = wrappingLabel("Shots carrying a phrase, per language.", 11, QFont::Normal, Vedor::inkFaint,
                               languages_);
    foot->setContentsMargins(6, 8, 6, 0);
    languageColumn->addWidget(foot);
    languageColumn->addStretch(1);

    ideasScroll_ = roomScrollArea(body_);
    // The scroll area's style sheet would give the label fields a white base.
    ideasScroll_->setStyleSheet(ideasScroll_->styleSheet() + " QLineEdit { background: transparent; }");
    ideas_ = new QWidget(ideasScroll_);
    ideasColumn_ = new QVBoxLayout(ideas_);
    ideasColumn_->setContentsMargins(0, 0, 6, 0);
    ideasColumn_->setSpacing(10);
    // Two inner layouts because they are emptied differently: refreshIdeas deletes the widgets in
    // the top one, but takes the cards out of the other and reuses them.
    ideasTop_ = new QVBoxLayout();
    ideasTop_->setSpacing(10);
    ideasColumn_->addLayout(ideasTop_);
    cardList_ = new QVBoxLayout();
    cardList_->setSpacing(10);
    ideasColumn_->addLayout(cardList_);
    // This stretch has to remain the last item: in one column, arrange inserts the side panel just
    // before it.
    ideasColumn_->addStretch(1);
    ideasScroll_->setWidget(ideas_);
    ideasScroll_->setWidgetResizable(true);

    side_ = new GlassPanel(14, true, std::nullopt, body_);
    sideColumn_ = new QVBoxLayout(side_);
    sideColumn_->setContentsMargins(16, 16, 16, 16);
    sideColumn_->setSpacing(12);
    // Where the page is lower than the side panel, it scrolls inside its column.
    sideScroll_ = roomScrollArea(body_);
    sideScroll_->setFixedWidth(300);

    connect(model_, &CaptionsModel::changed, this, [this] { refresh(); });
    // New measurements only repaint the existing idea rows. Nothing is rebuilt, so focus and
    // scroll position are not disturbed.
    connect(model_, &CaptionsModel::measured, this, [this] {
        for (auto* card : cards())
            for (QWidget* row : card->rows()) row->update();
    });
    arrange();
    refresh();
}

void CaptionsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Switches between three columns and one scrolling column. The panels are moved, not recreated, so
// their contents survive. It runs on each resize but does its work only when the width crosses the
// limit.
void CaptionsPage::arrange() {
    // The languages, the ideas at the width their rows need and the side panel.
    constexpr int wideEnough = 24 + 206 + 18 + 470 + 18 + 300 + 24;
    const bool one = width() < wideEnough;
    if (oneColumn_ == one) return;
    oneColumn_ = one;
    // Removes the widget's place in a layout and leaves the widget alive. A widget that is not in
    // the layout is skipped, so the calls below need not know which arrangement was in force.
    auto take = [](QLayout* layout, QWidget* widget) {
        if (const int at = layout->indexOf(widget); at >= 0) delete layout->takeAt(at);
    };
    take(row_, languages_);
    take(row_, ideasScroll_);
    take(row_, sideScroll_);
    take(ideasColumn_, languages_);
    take(ideasColumn_, side_);
    // takeWidget gives the panel back without deleting it. This comes before the panel is given
    // another parent, so that the scroll area no longer manages it.
    if (sideScroll_->widget() == side_) sideScroll_->takeWidget();
    if (one) {
        // All in the ideas' scroll: the languages first, the side panel last.
        // At the column's width: a layout asks a panel's height for the
        // width it gives, which a fixed width would not take.
        languages_->setParent(ideas_);
        // setParent hides a widget, which is why each branch ends by showing its panels again.
        side_->setParent(ideas_);
        for (QWidget* panel : {languages_, side_}) {
            panel->setMinimumWidth(0);
            panel->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        ideasColumn_->insertWidget(0, languages_);
        // With the languages at 0, the column holds four items: languages, top, cards and stretch.
        // The side panel goes in at 3, after the cards and before the stretch.
        ideasColumn_->insertWidget(ideasColumn_->count() - 1, side_);
        row_->addWidget(ideasScroll_, 1);
        sideScroll_->hide();
        languages_->show();
        side_->show();
    } else {
        languages_->setParent(body_);
        // Sets again the width that the one-column branch released. The side panel gets no fixed
        // width here, since its scroll area is the one fixed at 300.
        languages_->setFixedWidth(206);
        side_->setMinimumWidth(0);
        side_->setMaximumWidth(QWIDGETSIZE_MAX);
        sideScroll_->setWidget(side_);
        // Must come after setWidget, which turns autoFillBackground on; left on, the panel would
        // have a plain background painted behind its glass.
        side_->setAutoFillBackground(false);
        row_->addWidget(languages_, 0, Qt::AlignTop);
        row_->addWidget(ideasScroll_, 1);
        row_->addWidget(sideScroll_);
        languages_->show();
        side_->show();
        sideScroll_->show();
    }
}

void CaptionsPage::setSet(std::optional<ShotSet> set) {
    model_->setSet(std::move(set));
}
// Changes the locale without emitting localeRequested. That signal comes from a click on a
// language row, so a caller setting the locale here does not hear its own request back from this
// method.
void CaptionsPage::setLocale(const QString& locale) {
    model_->setLocale(locale.toStdString());
}

// The cards in the order they are laid out, which is the order of the shots in the set.
std::vector<ShotIdeasCard*> CaptionsPage::cards() const {
    std::vector<ShotIdeasCard*> out;
    for (int i = 0; i < cardList_->count(); ++i) {
        if (auto* card = dynamic_cast<ShotIdeasCard*>(cardList_->itemAt(i)->widget())) out.push_back(card);
    }
    return out;
}

std::vector<CaptionShotPicture*> CaptionsPage::previewPictures() const {
    std::vector<CaptionShotPicture*> out;
    for (const auto& [id, picture] : previews_)
        if (picture) out.push_back(picture);
    return out;
}

// Redraws the pictures on the cards and in the preview without rebuilding either panel. Previews
// are matched by shot id, and one whose shot is no longer in the set keeps its picture.
void CaptionsPage::refreshPictures() {
    if (!model_->set() || !model_->host().picture) return;
    for (auto* card : cards()) card->refreshPicture();
    const ShotSet& set = *model_->set();
    for (const auto& [id, picture] : previews_) {
        if (!picture) continue;
        for (const auto& shot : set.shots)
            if (shot.id == id) picture->setImage(model_->host().picture(set, shot, model_->locale()));
    }
}

// Rebuilds the page from the model. The three helpers dereference the model's set without testing
// it, so they may run only after the check here; without a set the body is hidden and its old
// contents stay as they were.
void CaptionsPage::refresh() {
    body_->setVisible(model_->set().has_value());
    if (!model_->set()) return;
    refreshLanguages();
    refreshIdeas();
    refreshSide();
    // The ideas come in under each shot, away from the button the keys stay
    // on: a screen reader is told they came, or why none did.
    const bool busy = model_->aiBusy();
    // exchange stands first so that the new state is stored on every pass. The message is spoken
    // once, on the change from busy to not busy: later refreshes find false stored and stay quiet.
    if (std::exchange(aiWasBusy_, busy) && !busy) {
        // A note from the AI run takes the place of the success message.
        if (const auto& note = model_->aiNote())
            sayAloud(this, qs(*note));
        else
            sayAloud(this, QStringLiteral("Ideas by ") + qs(AIRunner::displayName(model_->ideasProvider())) +
                               QStringLiteral(" shown under each shot."));
    }
}

// Makes one row per language in the set. The rows are replaced on each refresh, so their paint
// function holds copies of the count, flag, name and current state and asks the model nothing
// while painting.
void CaptionsPage::refreshLanguages() {
    clearLayout(languageRows_);
    const ShotSet& set = *model_->set();
    for (const auto& code : set.locales) {
        auto phrases = model_->phraseTexts(code);
        int count = 0;
        for (const auto& shot : set.shots) {
            ShotText text = model_->text(shot, code);
            // A shot counts once however many phrases its caption and subcaption carry. With 2
            // such shots out of 5 the row shows 2/5.
            if (CaptionTagger::carried(phrases, text.caption, text.subcaption, code)) ++count;
        }
        int total = int(set.shots.size());
        bool current = code == model_->locale();
        QString flag = qs(stillbrook::Markets::localeFlag(code));
        QString name = qs(Locales::languageName(code));
        auto* button = new DrawnButton(
            [=](QPainter& p, const DrawnButton& self) {
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath shape;
                shape.addRoundedRect(QRectF(self.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
                if (current) {
                    p.fillPath(shape, Vedor::glassHigh.now());
                    p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
                    p.drawPath(shape);
                }
                double x = 10 + paintFlag(p, 10, self.height() / 2.0, flag, 15) + 8;
                QString counts = QString::number(count) + "/" + QString::number(total);
                QFont countFont = Fonts::system(11.5, QFont::Bold, Fonts::Design::rounded);
                double countWidth = QFontMetricsF(countFont).horizontalAdvance(counts);
                QFont nameFont = Fonts::system(12.5, current ? QFont::DemiBold : QFont::Normal);
                p.setFont(nameFont);
                p.setPen(current ? Vedor::ink.now() : Vedor::inkSoft.now());
                // The name gets what lies between the flag and the count. If x is 38 and the count
                // is 24 wide, a 186 wide button leaves 186 - 10 - 24 - 2 - 38 = 112, and a longer
                // name is elided.
                double room = self.width() - 10 - countWidth - 2 - x;
                p.drawText(QRectF(x, 0, room, self.height()), Qt::AlignVCenter | Qt::AlignLeft,
                           QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, room));
                p.setFont(countFont);
                p.setPen(count == 0 ? Vedor::inkFaint.now() : Vedor::inkSoft.now());
                p.drawText(QRectF(self.width() - 10 - countWidth, 0, countWidth + 1, self.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, counts);
            },
            QSize(186, 36), languages_);
        button->setToolTip(QString::number(count) + " of " + QString::number(total) +
                           " shots carry a phrase from the Board");
        button->setAccessibleName(name);
        // `code` is copied into the handler, since the loop's reference points into a set that may
        // be replaced later. The model changes before the signal goes out, so listeners find the
        // new locale already set.
        connect(button, &QAbstractButton::clicked, this, [this, code] {
            model_->setLocale(code);
            Q_EMIT localeRequested(qs(code));
        });
        languageRows_->addWidget(button);
    }
}

// Rebuilds the phrase section and any hints at the top, then matches the cards to the shots of the
// set.
void CaptionsPage::refreshIdeas() {
    clearLayout(ideasTop_);
    const std::string& locale = model_->locale();
    std::string code = model_->storefront(locale);
    // A storefront without a known market leaves the name and flag empty, and the hint below then
    // says "this market".
    auto market = Markets::get(code);
    QString marketName = market ? qs(market->name) : QString();
    QString flag = market ? qs(market->flag()) : QString();
    ideasTop_->addWidget(new SectionLabel("Phrases to carry \u00B7 " + flag + " " + marketName, ideas_));
    auto tiers = model_->tiers(locale);
    // One filled tier is enough to show both rows, so either of them may be given an empty list.
    if (!tiers.winning.empty() || !tiers.close.empty()) {
        ideasTop_->addWidget(new PhraseChipRow("WINNING \u00B7 TOP 3", tiers.winning, true, ideas_));
        ideasTop_->addWidget(new PhraseChipRow("CLOSE \u00B7 RANKS 4\u201315", tiers.close, false, ideas_));
    } else {
        ideasTop_->addWidget(
            wrappingLabel("No phrase ranks in the top 15 in " + (market ? marketName : "this market") +
                              " yet. Ideas are built on phrases you win or are close to winning: run a "
                              "check from the Board, or add phrases for this market.",
                          12.5, QFont::Normal, Vedor::inkSoft, ideas_));
    }
    if (!CaptionRules::covers(locale) && !model_->usingAI()) {
        ideasTop_->addWidget(
            wrappingLabel("Built-in ideas cover English, German, French, Spanish, Portuguese, Italian and "
                          "Japanese. For " +
                              qs(Locales::languageName(locale)) + ", ask your connected AI on the right.",
                          12, QFont::Normal, Vedor::amber, ideas_));
    }
    // Cards keep their identity by shot, so a label being typed keeps focus.
    const ShotSet& set = *model_->set();
    std::map<std::int64_t, ShotIdeasCard*> kept;
    while (QLayoutItem* item = cardList_->takeAt(0)) delete item;
    for (std::size_t i = 0; i < set.shots.size(); ++i) {
        const Shot& shot = set.shots[i];
        // Each card moves from cards_ to kept as its shot is met. With cards for shots 1, 2 and 3
        // and a set now holding 3, 1 and 4, cards 3 and 1 are reused in that order, 4 gets a new
        // card and 2 stays behind in cards_.
        ShotIdeasCard* card = cards_.count(shot.id) ? cards_.at(shot.id) : new ShotIdeasCard(model_, ideas_);
        cards_.erase(shot.id);
        card->refresh(shot, int(i));
        cardList_->addWidget(card);
        kept[shot.id] = card;
    }
    // What is left belongs to shots no longer in the set. These cards are already out of the
    // layout.
    for (auto& [id, gone] : cards_) gone->deleteLater();
    cards_ = std::move(kept);
}

// Rebuilds the whole side panel apart from the tracking switch, which is taken out of the old
// layout and placed in the new one.
void CaptionsPage::refreshSide() {
    clearLayout(sideColumn_, track_);
    const ShotSet& set = *model_->set();
    const std::string& locale = model_->locale();
    sideColumn_->addWidget(new SectionLabel("Preview \u00B7 first three", side_));

    // Pointers into the model's set, used within this call only. A set with fewer than three shots
    // gives a shorter list.
    std::vector<const Shot*> first;
    for (std::size_t i = 0; i < set.shots.size() && i < 3; ++i) first.push_back(&set.shots[i]);
    auto* pictures = new QHBoxLayout();
    pictures->setSpacing(8);
    // The old pictures have just been marked for deletion, so the list is emptied before
    // refreshPictures or previewPictures can read it again.
    previews_.clear();
    for (const Shot* shot : first) {
        auto* picture = new CaptionShotPicture(82, 7, side_);
        if (model_->host().picture) picture->setImage(model_->host().picture(set, *shot, locale));
        pictures->addWidget(picture);
        previews_.emplace_back(shot->id, picture);
    }
    pictures->addStretch(1);
    sideColumn_->addLayout(pictures);

    auto* carriedBox = new QVBoxLayout();
    carriedBox->setSpacing(5);
    carriedBox->addWidget(themedLabel("One phrase per shot.", 12.5, QFont::DemiBold, Vedor::ink, side_));
    std::vector<std::string> carried;
    for (std::size_t i = 0; i < first.size(); ++i) {
        auto phrase = model_->carried(*first[i]);
        if (phrase) carried.push_back(*phrase);
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        auto* number = themedLabel(QString::number(i + 1), 11, QFont::Bold, Vedor::inkFaint, side_);
        number->setFont(Fonts::system(11, QFont::Bold, Fonts::Design::rounded));
        number->setFixedWidth(12);
        number->setAlignment(Qt::AlignCenter);
        line->addWidget(number);
        auto* text = themedLabel(phrase ? qs(*phrase) : QString("carries no phrase"), 12, QFont::Normal,
                                 phrase ? Vedor::inkSoft : Vedor::amber, side_);
        text->setElided(true);
        line->addWidget(text, 1);
        carriedBox->addLayout(line);
    }
    // A std::set drops repeats, so a smaller size means a phrase occurs twice: "habit", "streak",
    // "habit" gives 2 against 3. Shots without a phrase were not collected, so two of them do not
    // raise this warning.
    if (std::set<std::string>(carried.begin(), carried.end()).size() < carried.size()) {
        carriedBox->addWidget(
            wrappingLabel("Two of the first three carry the same phrase. Three different phrases reach "
                          "more searches.",
                          11.5, QFont::Normal, Vedor::amber, side_));
    }
    sideColumn_->addLayout(carriedBox);

    // The AI card.
    QString name = qs(AIRunner::displayName(model_->ai().provider));
    auto* aiCard = new Card(Vedor::glassHigh, 0.6, std::nullopt, 0, side_);
    auto* aiColumn = new QVBoxLayout(aiCard);
    aiColumn->setContentsMargins(12, 12, 12, 12);
    aiColumn->setSpacing(8);
    // The ideas shown name the tool that wrote them, which the AI chosen in
    // Settings since may not be.
    const QString author = qs(AIRunner::displayName(model_->ideasProvider()));
    aiColumn->addWidget(model_->usingAI()
                            ? symbolAndText("sparkles", "Ideas by " + author + " \u00B7 your account", aiCard)
                            : symbolAndText("list.bullet.rectangle", "Ideas from built-in patterns", aiCard));
    // When the host supplies a fixed answer, the button is shown even if no AI is ready, but it is
    // disabled.
    bool canned = model_->host().aiAnswer.has_value();
    if (model_->aiReady() || canned) {
        // Being busy is tested first, so the writing title wins whether or not AI ideas are
        // already on show.
        QString title = model_->aiBusy()    ? QString("Writing\u2026")
                        : model_->usingAI() ? "Ask " + name + " again"
                                            : "Ideas from " + name;
        auto* pill = new Pill(title, QString("sparkles"), PillKind::quiet,
                              model_->aiBusy() ? std::optional<double>(0.4) : std::nullopt, aiCard);
        // Each state's button replaces the last one: the keys on it stay on
        // the one that takes its place. While the ideas are written it keeps
        // the keys and does nothing, rather than hand them to the next
        // button, where a second press would act unasked.
        setFocusRole(pill, QStringLiteral("captions.ideas"));
        pill->setEnabled(!canned);
        if (model_->aiBusy()) pill->setAccessibleDescription(QStringLiteral("The ideas are being written."));
        // Tests the state at the time of the press, because the button stays enabled while ideas
        // are being written.
        connect(pill, &QAbstractButton::clicked, this, [this] {
            if (!model_->aiBusy()) model_->askAI();
        });
        auto* holder = new QHBoxLayout();
        holder->addWidget(pill);
        holder->addStretch(1);
        aiColumn->addLayout(holder);
    } else {
        aiColumn->addWidget(
            wrappingLabel("Connect your AI in Settings for ideas written for this app. Tessarine uses your "
                          "own Claude Code, Codex or API key.",
                          11.5, QFont::Normal, Vedor::inkFaint, aiCard));
    }
    if (model_->aiNote()) {
        aiColumn->addWidget(wrappingLabel(qs(*model_->aiNote()), 11.5, QFont::Normal, Vedor::amber, aiCard));
    }
    sideColumn_->addWidget(aiCard);

    auto* measureCard = new Card(Vedor::amber, 0.06, Vedor::amber, 0.35, side_);
    auto* measureColumn = new QVBoxLayout(measureCard);
    measureColumn->setContentsMargins(12, 12, 12, 12);
    measureColumn->setSpacing(6);
    measureColumn->addWidget(
        themedLabel("May help search, not confirmed.", 12, QFont::Bold, Vedor::amber, measureCard));
    measureColumn->addWidget(
        wrappingLabel("Some ASO vendors say Apple's search reads caption text; Apple has not said so. "
                      "Measure it for this app:",
                      12, QFont::Normal, Vedor::inkSoft, measureCard));
    sideColumn_->addWidget(measureCard);

    auto* trackRow = new QHBoxLayout();
    trackRow->addWidget(themedLabel("Track in History", 12.5, QFont::Normal, Vedor::ink, side_));
    trackRow->addStretch(1);
    // Created on the first pass and kept afterwards, which also means its handler is connected
    // once. Connecting on each refresh would call setTracking several times for a single toggle.
    if (!track_) {
        track_ = new VedorSwitch(model_->tracking(), side_);
        track_->setAccessibleName("Track in History");
        connect(track_, &VedorSwitch::toggledByUser, this, [this](bool on) { model_->setTracking(on); });
    }
    VedorSwitch* toggle = track_;
    // The same switch, told its new state: the change is heard as a check
    // box's is.
    toggle->setOn(model_->tracking());
    const QString writing = QStringLiteral("Being written to History.");
    // The switch outlives the refresh, so each state sets both the enabled flag and the tooltip,
    // and the last branch clears what an earlier one left. Reading is tested before storing and
    // gives the tooltip if both hold.
    if (model_->readingHistory()) {
        toggle->setEnabled(false);
        toggle->setToolTip(QStringLiteral("Being read from History."));
    } else if (model_->storing()) {
        toggle->setEnabled(false);
        toggle->setToolTip(writing);
    } else {
        toggle->setEnabled(true);
        toggle->setToolTip({});
    }
    trackRow->addWidget(toggle);
    sideColumn_->addLayout(trackRow);

    if (model_->tracking()) {
        sideColumn_->addWidget(
            wrappingLabel("When these captions are live on the store, mark the day. History then shows "
                          "rank for the phrases they carry, 14 days before and after.",
                          11.5, QFont::Normal, Vedor::inkFaint, side_));
        auto* live = new Pill("They went live today", QString("flag"), PillKind::quiet, std::nullopt, side_);
        // This button is new on each pass, so it needs no branch to enable it again. A missing
        // history comes first, since the other two reasons describe work on an open one.
        if (!model_->host().history) {
            live->setEnabled(false);
            live->setToolTip("History is not open, so nothing can be marked.");
        } else if (model_->readingHistory()) {
            live->setEnabled(false);
            live->setToolTip(QStringLiteral("Being read from History."));
        } else if (model_->storing()) {
            live->setEnabled(false);
            live->setToolTip(writing);
        }
        connect(live, &QAbstractButton::clicked, this, [this] { model_->markLive(); });
        auto* holder = new QHBoxLayout();
        holder->addWidget(live);
        holder->addStretch(1);
        sideColumn_->addLayout(holder);
        // A mark without a verdict yet is shown as "measuring".
        if (const auto& mark = model_->lastMarked()) {
            sideColumn_->addWidget(themedLabel(
                qs("Last marked " + mark->date + " \u00B7 " + mark->verdict.value_or("measuring")), 11.5,
                QFont::Medium, Vedor::inkSoft, side_));
        }
    }
    // Clearing the column removed the previous stretch as well, so it is added again to keep the
    // contents at the top.
    sideColumn_->addStretch(1);
}

}  // namespace quillmere
