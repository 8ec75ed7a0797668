/*
 * Fills two glass panels from the shown board, rebuilding their rows from nothing each time the
 * board changes. Each panel keeps its rows in a named child widget, and both the refill and the
 * row texts handed out find the rows through that name. No copy of the data is kept: what the card
 * reports is read back from the labels on screen.
 */
#include "quillmere/optimize/CoverageCard.h"

#include "quillmere/model/ShownAppModel.h"
#include "quillmere/optimize/OptimizeParts.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "quillmere/theme/Labels.h"

namespace quillmere {

using namespace OptimizeParts;

namespace {

// The rows get a container of their own, so that clear() can empty it and leave the title
// standing. The stretch below keeps a short list at the top.
QWidget* panel(const QString& title, QWidget* parent) {
    auto* glass = new GlassPanel(14, false, std::nullopt, parent);
    auto* column = new QVBoxLayout(glass);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(label(title, 13.5, QFont::DemiBold, Vedor::ink, glass, 1));
    auto* rows = new QWidget(glass);
    rows->setObjectName(QStringLiteral("rows"));
    bare<QVBoxLayout>(rows, 8);
    column->addWidget(rows);
    column->addStretch(1);
    return glass;
}

// Finds the container by the object name panel() gave it; the two names must stay the same, or
// this returns null and the callers dereference it.
QWidget* rowsOf(QWidget* glass) {
    return glass->findChild<QWidget*>(QStringLiteral("rows"));
}

// takeAt() hands over the layout item but not its widget, so both are deleted; it returns null
// once the layout is empty, which ends the loop.
void clear(QWidget* rows) {
    while (auto* item = rows->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// A row that is itself a label is the sentence shown for an empty list. Other rows join their
// direct child labels with spaces, so a waste row reads as locale, kind, detail and count, such as
// "en-US kind detail 12".
QStringList texts(QWidget* rows) {
    QStringList out;
    for (int i = 0; i < rows->layout()->count(); ++i) {
        QWidget* item = rows->layout()->itemAt(i)->widget();
        if (auto* single = qobject_cast<QLabel*>(item)) {
            out << single->text();
            continue;
        }
        QStringList parts;
        for (auto* l : rows->layout()->itemAt(i)->widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            parts << l->text();
        out << parts.join(QLatin1Char(' '));
    }
    return out;
}

}  // namespace

CoverageCard::CoverageCard(ShownAppModel& shown, QWidget* parent) : QWidget(parent), shown_(shown) {
    auto* row = bare<QHBoxLayout>(this, 14);
    left_ = panel(QStringLiteral("Phrases with demand your listing does not hold whole"), this);
    right_ = panel(QStringLiteral("Wasted characters"), this);
    row->addWidget(left_, 1, Qt::AlignTop);
    row->addWidget(right_, 1, Qt::AlignTop);
    // The signal tells only of later changes, so the first fill is made by hand, once both panels
    // exist.
    connect(&shown_, &ShownAppModel::boardChanged, this, &CoverageCard::refresh);
    refresh();
}

void CoverageCard::refresh() {
    const auto& board = shown_.board();
    setVisible(board.has_value());
    QWidget* uncoveredRows = rowsOf(left_);
    QWidget* wasteRows = rowsOf(right_);
    // Emptied before the test for a board, so that a hidden card reports no rows left over from
    // the last one.
    clear(uncoveredRows);
    clear(wasteRows);
    if (!board) return;
    auto items = OptimizeRules::uncovered(*board);
    if (items.empty())
        uncoveredRows->layout()->addWidget(label(QStringLiteral("Every phrase with demand is covered."), 11.5,
                                                 QFont::Normal, Vedor::inkSoft, uncoveredRows, 1));
    for (const auto& item : items) {
        auto* line = new QWidget(uncoveredRows);
        auto* h = bare<QHBoxLayout>(line, 6);
        h->addWidget(label(qs(item.phrase), 12, QFont::Normal, Vedor::ink, line, 1), 1);
        h->addWidget(label(qs(item.storefront).toUpper(), 10, QFont::DemiBold, Vedor::inkFaint, line, 1));
        h->addStretch(0);
        // The check and its demand are read here without a test: uncovered() has to give only
        // items that hold both.
        h->addWidget(new InstrumentGlyph(item.cell.check->demandSource, line));
        auto* demand =
            label(QString::number(*item.cell.check->demand), 12, QFont::Bold, Vedor::ping, line, 1);
        // The number is kept from being shortened; the phrase, which has the stretch, takes up the
        // change in width instead.
        demand->setElided(false);
        demand->setFont(Fonts::system(12, QFont::Bold, Fonts::Design::rounded));
        h->addWidget(demand);
        uncoveredRows->layout()->addWidget(line);
    }
    if (board->waste.empty())
        wasteRows->layout()->addWidget(label(QStringLiteral("Nothing wasted in the fields read so far."),
                                             11.5, QFont::Normal, Vedor::inkSoft, wasteRows, 1));
    // At most the first eight entries get a row, in the board's order: of 11, the last three are
    // left out without a word.
    for (std::size_t i = 0; i < board->waste.size() && i < 8; ++i) {
        const auto& waste = board->waste[i];
        auto* line = new QWidget(wasteRows);
        auto* h = bare<QHBoxLayout>(line, 6);
        auto* locale = label(qs(waste.locale), 10.5, QFont::Medium, Vedor::inkFaint, line, 1);
        locale->setFont(Fonts::system(10.5, QFont::Medium, Fonts::Design::monospaced));
        locale->setFixedWidth(46);
        h->addWidget(locale);
        h->addWidget(label(qs(waste.kind), 11.5, QFont::Normal, Vedor::ink, line, 1));
        h->addWidget(label(qs(waste.detail), 11.5, QFont::DemiBold, Vedor::amber, line, 1), 1);
        auto* chars = label(QString::number(waste.chars), 11, QFont::DemiBold, Vedor::inkSoft, line, 1);
        chars->setElided(false);
        h->addWidget(chars);
        wasteRows->layout()->addWidget(line);
    }
}

QStringList CoverageCard::uncoveredRows() const {
    return texts(rowsOf(left_));
}

QStringList CoverageCard::wasteRows() const {
    return texts(rowsOf(right_));
}

}  // namespace quillmere
