/*
 * Builds the control column: a row for every market of the app, up to six phrase rows for the
 * chosen country, and four two-way switches. Every press goes to the shared SearchPreviewModel,
 * and the widgets keep no choice of their own. The model's changed signal leads back to refresh(),
 * which swaps the phrase rows where needed and then sets switches and rows from the model. Rank
 * chips and highlights are read from the model at paint time, so a row that stays in place still
 * shows current figures.
 */
#include "quillmere/preview/PreviewControls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "quillmere/preview/PreviewPaint.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

// The unchecked test comes first, so a rank handed in together with checked == false is not shown.
// With checked true, 7 gives "#7" and an empty rank gives "200+".
QString rankChipText(std::optional<int> rank, bool checked) {
    if (!checked) return QStringLiteral("–");
    if (!rank) return QStringLiteral("200+");
    return QStringLiteral("#%1").arg(*rank);
}

double paintRankChip(QPainter& p, double right, double midY, std::optional<int> rank, bool checked,
                     bool lit) {
    // Ranks 1 to 3 take the accent colours; an empty rank does not count as top.
    const bool top = rank && *rank < 4;
    const QString text = rankChipText(rank, checked);
    const QFont font = Fonts::system(12, QFont::Bold, Fonts::Design::rounded);
    // The text gets 8 of padding on both sides. With right at 214 and a text 20 wide, the chip is
    // 36 wide and starts at 178; its corner radius of 11 is half the height, which makes it a
    // pill.
    const double width = QFontMetricsF(font).horizontalAdvance(text) + 16;
    const QRectF chip(right - width, midY - 11, width, 22);
    // Saved and restored so that the chip's font, pen and brush do not leak into the row that is
    // being painted around it.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(top ? Vedor::ping.alpha(0.16) : Vedor::glassHigh.now());
    p.drawRoundedRect(chip, 11, 11);
    p.setFont(font);
    p.setPen(top ? Vedor::ping.now() : (lit ? Vedor::ink.now() : Vedor::inkFaint.now()));
    p.drawText(chip, Qt::AlignCenter, text);
    p.restore();
    return width;
}

PreviewChoiceRow::PreviewChoiceRow(SearchPreviewModel& model, Kind kind, std::string code,
                                   std::int64_t keywordId, QString text, QWidget* parent)
    : PressButton(parent),
      model_(model),
      kind_(kind),
      code_(std::move(code)),
      keywordId_(keywordId),
      text_(std::move(text)) {
    setFixedHeight(31);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A country is announced by the name it shows, not by its code.
    const stillbrook::Storefront* market =
        kind_ == Kind::country ? stillbrook::Markets::find(code_) : nullptr;
    setAccessibleName(market ? qs(market->name) : text_);
    // One country (or phrase) of several: read as a choice, checked while
    // it is the one the preview shows.
    setCheckable(true);
    setAccessibleKind(this, AccessibleKind::choice);
    // Has to follow setCheckable(true), because QAbstractButton ignores setChecked() on a button
    // that is not checkable.
    showLit();
    // The press only asks the model. As nextCheckState() is empty, the click itself does not flip
    // the check mark; the row is checked when showLit() next finds it to be the model's choice.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (kind_ == Kind::country)
            model_.select(code_);
        else
            model_.selectKeyword(keywordId_);
    });
}

// Worked out from the model on every call, so there is no stored flag that could drift from what
// the preview shows. A phrase row compares the keyword id alone.
bool PreviewChoiceRow::lit() const {
    if (kind_ == Kind::country) return code_ == model_.country();
    return model_.keywordId() == keywordId_;
}

void PreviewChoiceRow::showLit() {
    setChecked(lit());
    // Repaints even when the checked state stays the same, since the rank in the chip may have
    // changed while the choice did not.
    update();
}

void PreviewChoiceRow::paintLabel(QPainter& p) {
    const bool on = lit();
    const QRectF box(0, 0, width(), height());
    p.setRenderHint(QPainter::Antialiasing);
    if (on) {
        const bool phrase = kind_ == Kind::phrase;
        p.setPen(QPen(phrase ? Vedor::ping.alpha(0.5) : Vedor::hairlineStrong.now(), 1));
        p.setBrush(phrase ? Vedor::ping.alpha(0.1) : Vedor::glassHigh.now());
        // Moved in by half a unit so that the 1-wide outline lies wholly inside the widget and is
        // not clipped at its edges.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
    const double mid = box.center().y();
    double chipWidth = 0;
    double left = 10;
    if (kind_ == Kind::country) {
        // The chip is painted before the name because its width depends on the rank text, and the
        // name gets what is left. In a row 224 wide with a chip of 36 and left at 33, that is 224
        // - 10 - 36 - 8 - 33 = 137.
        chipWidth = paintRankChip(p, box.right() - 10, mid, model_.rank(code_), model_.checked(code_), on);
        const stillbrook::Storefront* market = stillbrook::Markets::find(code_);
        if (market) left += paintFlag(p, left, mid, qs(market->flag()), 15) + 8;
        // A code that Markets does not know gets no flag and is shown in capitals, starting at 10.
        const QString name = market ? qs(market->name) : qs(code_).toUpper();
        const QFont font = Fonts::system(12.5, on ? QFont::DemiBold : QFont::Normal);
        p.setFont(font);
        p.setPen(on ? Vedor::ink.now() : Vedor::inkSoft.now());
        const double width = box.right() - 10 - chipWidth - 8 - left;
        p.drawText(QRectF(left, 0, width, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(name, font, width));
    } else {
        // Looked up again at each paint among the rows of the country now chosen, because
        // rebuildPhrases() may keep this button while its rank changes. If the id is not found the
        // rank stays empty, and the chip reads "200+" because checked is passed as true.
        std::optional<int> rank;
        for (const auto& row : model_.phrases(model_.country()))
            if (row.keywordId == keywordId_) rank = row.rank;
        chipWidth = paintRankChip(p, box.right() - 10, mid, rank, true, on);
        const QFont font = Fonts::system(12.5);
        p.setFont(font);
        p.setPen(on ? Vedor::ink.now() : Vedor::inkSoft.now());
        const double width = box.right() - 10 - chipWidth - 4 - left;
        p.drawText(QRectF(left, 0, width, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(text_, font, width));
    }
}

PreviewControls::PreviewControls(SearchPreviewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* glass = new GlassPanel(14, false, std::nullopt, this);
    outer->addWidget(glass);
    auto* glassLayout = new QVBoxLayout(glass);
    glassLayout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = clearScrollArea(glass);
    glassLayout->addWidget(scroll);
    // Made without a parent; setWidget() further down hands it to the scroll area, which owns it
    // from then on.
    auto* column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);

    const auto section = [&](const QString& text, int top, int bottom) {
        auto* label = new SectionLabel(text, column);
        label->setContentsMargins(4, top, 4, bottom);
        // Never lower than its text, in whatever face it is drawn.
        label->setSizePolicy(label->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        layout->addWidget(label);
    };
    section(QStringLiteral("Country"), 0, 4);
    // The country rows are made once, here. Later changes of the model only relight them, unlike
    // the phrase rows, which can be replaced.
    for (const auto& code : model_.state().app().markets) {
        // A country row does not use the keyword id, hence the 0. The code doubles as its text,
        // which serves as the accessible name when the market is unknown.
        auto* row = new PreviewChoiceRow(model_, PreviewChoiceRow::Kind::country, code, 0, qs(code), column);
        countries_.push_back(row);
        layout->addWidget(row);
    }
    section(QStringLiteral("Phrase · from your Board"), 10, 4);
    // The phrases have a box of their own, so rebuildPhrases() can empty and refill it without
    // working out where the rows belong in the column.
    phraseBox_ = new QWidget(column);
    auto* phraseLayout = new QVBoxLayout(phraseBox_);
    phraseLayout->setContentsMargins(0, 0, 0, 0);
    phraseLayout->setSpacing(4);
    layout->addWidget(phraseBox_);
    section(QStringLiteral("Show"), 10, 2);

    // One line of the block: its title, its two choices in display order with the value each one
    // sets, and the model flag they set. Display order is not value order: "Store now" stands
    // first and means true, "Light" stands first and means false.
    struct Switch {
        QString title;
        std::vector<std::pair<bool, QString>> options;
        bool SearchPreviewModel::Switches::*flag;
    };
    const std::vector<Switch> rows{
        {QStringLiteral("Shots"),
         {{true, "Store now"}, {false, "New set"}},
         &SearchPreviewModel::Switches::storeNow},
        {QStringLiteral("Look"), {{false, "Light"}, {true, "Dark"}}, &SearchPreviewModel::Switches::dark},
        {QStringLiteral("Ad slot"), {{true, "On"}, {false, "Off"}}, &SearchPreviewModel::Switches::adSlot},
        {QStringLiteral("Squint"), {{true, "On"}, {false, "Off"}}, &SearchPreviewModel::Switches::squint},
    };
    auto* block = new QWidget(column);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(4, 0, 4, 0);
    blockLayout->setSpacing(8);
    for (const auto& s : rows) {
        auto* line = new QWidget(block);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(themedLabel(s.title, 12.5, QFont::Normal, Vedor::inkSoft, line));
        h->addStretch(1);
        // The callback copies the model pointer and the member pointer instead of capturing s,
        // which refers into a local vector that is gone once the constructor returns.
        auto* segments = flagSwitch(
            s.title, s.options, model_.switches().*s.flag,
            [model = &model_, flag = s.flag](bool on) { model->setSwitch(flag, on); }, line);
        // Two rows read "On" and "Off": each choice says its row.
        nameChoicesWithin(segments, s.title);
        h->addWidget(segments);
        // The title is the key under which refresh() finds the switch again, so the titles here
        // and there must stay the same.
        switches_.emplace_back(s.title, segments);
        blockLayout->addWidget(line);
    }
    layout->addWidget(block);
    // Takes up spare height, so the rows stay together at the top of a tall column.
    layout->addStretch(1);
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);

    // Needs phraseBox_ and its layout to exist, and fills the phrases for the first time without
    // waiting for a change of the model.
    rebuildPhrases();
    connect(&model_, &SearchPreviewModel::changed, this, &PreviewControls::refresh);
}

Segments* PreviewControls::switchFor(const QString& title) const {
    // Compares the exact title. An unknown one yields null; refresh() asks just for the four
    // titles registered in the constructor.
    for (const auto& [name, segments] : switches_)
        if (name == title) return segments;
    return nullptr;
}

void PreviewControls::rebuildPhrases() {
    auto rows = model_.phrases(model_.country());
    if (rows.size() > static_cast<std::size_t>(maxPhrases)) {
        // The phrase shown stays among the rows, in the last one's place
        // when it stands further down: the picker shows which one it is.
        const auto shown = std::find_if(rows.begin(), rows.end(),
                                        [&](const auto& row) { return row.keywordId == model_.keywordId(); });
        // With six places, a shown phrase at index 8 trades places with the one at index 5 and
        // survives the cut, while the first five keep their order. At index 5 or lower nothing
        // moves.
        if (shown != rows.end() && shown - rows.begin() >= maxPhrases)
            std::iter_swap(shown, rows.begin() + maxPhrases - 1);
        rows.resize(maxPhrases);
    }
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.keywordId);
    // The same ids in the same order for the same country keep the existing buttons. The country
    // counts too, because every phrase row carries its code.
    if (ids == shownPhraseIds_ && model_.country() == shownCountry_) return;
    // Hidden at once, deleted once the event that may have come from one ends.
    for (auto* row : phrases_) {
        phraseBox_->layout()->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    phrases_.clear();
    for (const auto& row : rows) {
        auto* button = new PreviewChoiceRow(model_, PreviewChoiceRow::Kind::phrase, model_.country(),
                                            row.keywordId, qs(row.phrase), phraseBox_);
        phraseBox_->layout()->addWidget(button);
        phrases_.push_back(button);
    }
    shownPhraseIds_ = std::move(ids);
    shownCountry_ = model_.country();
}

void PreviewControls::refresh() {
    // Comes first, so that the showLit() loop below reaches the new phrase rows and not those
    // waiting to be deleted.
    rebuildPhrases();
    const std::vector<std::pair<QString, bool>> flags{{QStringLiteral("Shots"), model_.switches().storeNow},
                                                      {QStringLiteral("Look"), model_.switches().dark},
                                                      {QStringLiteral("Ad slot"), model_.switches().adSlot},
                                                      {QStringLiteral("Squint"), model_.switches().squint}};
    for (const auto& [title, on] : flags) showFlag(switchFor(title), on);
    for (auto* row : countries_) row->showLit();
    for (auto* row : phrases_) row->showLit();
}

}  // namespace quillmere
