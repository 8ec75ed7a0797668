/*
 * Shows the reading of the selected board cell as three text labels, rebuilt from the model each
 * time. The constructor ties two model signals, a change of selection and a change of board, to
 * the same refresh(), which finds the keyword's row and writes the title, market and fact lines.
 * The panel keeps no copy of the selection: the close button clears it in the model, and the
 * signal brings the panel up to date.
 */
#include "quillmere/map/InspectorPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include "quillmere/board/BoardLogic.h"
#include "quillmere/board/PlainText.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

namespace {

class CloseButton : public PressButton {
public:
    // The button paints a glyph and has no text, so the accessible name is what a screen reader
    // has to read out.
    explicit CloseButton(QWidget* parent) : PressButton(parent) {
        setFixedSize(26, 26);
        setAccessibleName(QStringLiteral("Close"));
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::glassHigh.now());
        p.drawEllipse(QRectF(rect()));
        Icons::paint(p, QStringLiteral("xmark"), QRectF(rect()).adjusted(8, 8, -8, -8), Vedor::ink.now());
    }
};

}  // namespace

InspectorPanel::InspectorPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    title_ = themedLabel({}, 18, QFont::Bold, Vedor::ink, this);
    // Plain text format keeps a keyword that contains markup characters from being rendered as
    // rich text; the other two labels need it for the same reason.
    title_->setTextFormat(Qt::PlainText);
    market_ = themedLabel({}, 11, QFont::Normal, Vedor::inkSoft, this);
    market_->setTextFormat(Qt::PlainText);
    names->addWidget(title_);
    names->addWidget(market_);
    header->addLayout(names, 1);
    auto* close = new CloseButton(this);
    connect(close, &QAbstractButton::clicked, this, [this] { model_.setSelectedCell(std::nullopt); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    facts_ = themedLabel({}, 12.5, QFont::Normal, Vedor::ink, this);
    facts_->setTextFormat(Qt::PlainText);
    facts_->setWordWrap(true);
    column->addWidget(facts_);
    column->addStretch(1);
    connect(&model_, &AppModel::selectedCellChanged, this, &InspectorPanel::refresh);
    connect(&model_, &AppModel::boardChanged, this, &InspectorPanel::refresh);
    // No signal has reached the panel yet, so this first call picks up a selection made before it
    // was built.
    refresh();
}

QString InspectorPanel::title() const {
    return title_->text();
}

QString InspectorPanel::facts() const {
    return facts_->text();
}

void InspectorPanel::refresh() {
    auto ref = model_.selectedCell();
    const auto& board = model_.board();
    const stillbrook::BoardRow* row = nullptr;
    // The pointer refers into the model's board and is used only within this call. The loop does
    // not stop at a match, so with a repeated id the last row would win.
    if (ref && board)
        for (const auto& each : board->rows)
            if (each.keyword.id == ref->keywordId) row = &each;
    // A selection whose keyword is no longer on the board counts as no selection and empties the
    // labels.
    if (!ref || !row) {
        title_->clear();
        market_->clear();
        facts_->clear();
        return;
    }
    title_->setText(elidePlain(BoardRules::qs(row->keyword.label), 280));
    market_->setText(BoardRules::marketName(ref->storefront));
    QStringList lines;
    auto cell = row->cells.find(ref->storefront);
    // The cell has three stages: without a phrase only the reason or "Not tracked" is shown, with
    // a phrase but no check the phrase and "Not checked", and with a check the full reading.
    if (cell == row->cells.end() || !cell->second.phrase) {
        lines << (cell != row->cells.end() && cell->second.emptyReason ? BoardRules::qs(*cell->second.emptyReason)
                                                                        : QStringLiteral("Not tracked"));
    } else if (!cell->second.check) {
        lines << elidePlain(BoardRules::qs(*cell->second.phrase), 300) << QStringLiteral("Not checked");
    } else {
        const auto& r = *cell->second.check;
        lines << elidePlain(BoardRules::qs(*cell->second.phrase), 300);
        lines << (r.rank ? QStringLiteral("Rank #%1").arg(*r.rank)
                         : BoardRules::qs(RankWords::detail(r, model_.store() == "play")));
        // The test is for presence, not size: a measured demand of 0 reads "Demand 0", while an
        // absent one reads "Demand not measured".
        lines << QStringLiteral("Demand ") + (r.demand ? QString::number(*r.demand) : QStringLiteral("not measured"));
        lines << QStringLiteral("Difficulty ") + (r.difficulty ? QString::number(*r.difficulty) : QStringLiteral("—"));
        if (r.verdict) lines << BoardRules::verdictTitle(*r.verdict);
        if (r.reason) lines << BoardRules::qs(*r.reason);
    }
    facts_->setText(lines.join('\n'));
}

void InspectorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -1), 16, true, std::nullopt);
}

}  // namespace quillmere
