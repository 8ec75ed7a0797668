#include "quillmere/board/BoardGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "quillmere/board/BoardAccessible.h"
#include "quillmere/board/BoardState.h"
#include "quillmere/board/CellPlate.h"
#include "quillmere/board/SuggestedHeader.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/parts/PlainText.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/SlimScrollBars.h"
#include "quillmere/theme/Vedor.h"

namespace quillmere {

using stillbrook::BoardRow;
using Kind = BoardGrid::Line::Kind;

std::function<bool(QWidget*, const QString&)> BoardGrid::confirmRemove = [](QWidget* parent,
                                                                            const QString& label) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Remove keyword"),
                    QStringLiteral("Remove “") + elidePlain(label, 320) +
                        QStringLiteral("” and every reading of it? This cannot be undone."),
                    QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* remove = box.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == remove;
};

namespace {

constexpr double rowHeight = 3 + BoardCellView::height + 3;
constexpr double pictureLimit = 900;  // kept cell pictures (about 30 kB each)
// How far past its cell a landing ring (or the keyboard cursor) draws.
constexpr double reach = 8;

double fieldHeight(int field) {
    return 2 + (field == 2 ? 62 : 46) + 2;
}

}  // namespace

BoardGrid::BoardGrid(AppModel& model, BoardState& state, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), state_(state) {
    installBoardAccessibility();
    setObjectName(QStringLiteral("BoardGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SlimScrollBars::apply(this);
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, &BoardGrid::tick);
    startAtEnd_ = model_.boardModel().boardStartAtEnd;
    auto redraw = [this] { repaintAll(); };
    connect(&model_.shown(), &ShownAppModel::selectedCellChanged, this, redraw);
    connect(&model_, &AppModel::settingsChanged, this, redraw);
    connect(&model_, &AppModel::storeChanged, this, redraw);
    connect(&state_, &BoardState::cursorChanged, this, redraw);
    connect(&state_, &BoardState::cursorChanged, this, &BoardGrid::announceCursor);
    connect(&state_, &BoardState::listingSelChanged, this, redraw);
    connect(&state_, &BoardState::gridFocusChanged, this, redraw);
    // A mark that came or went repaints its cell (and the ring's reach
    // beyond it) alone.
    connect(&model_.shown().landedState(), &LandedState::cellsChanged, this, [this] {
        if (ringsLive() && !frame_.isActive()) frame_.start();
        const auto& now = model_.shown().landed();
        auto repaint = [&](const CellRef& cell) {
            const QRectF rect = cellRect(cell.keywordId, cell.storefront);
            if (!rect.isEmpty())
                viewport()->update(rect.adjusted(-reach, -reach, reach, reach).toAlignedRect());
        };
        for (const auto& [cell, when] : now) {
            auto shown = landedShown_.find(cell);
            if (shown == landedShown_.end() || shown->second != when) repaint(cell);
        }
        for (const auto& [cell, when] : landedShown_)
            if (!now.contains(cell)) repaint(cell);
        landedShown_ = now;
    });
    // The job list moves the suggested header and the no-rows line only.
    connect(&model_.status(), &StatusState::jobsChanged, this, [this] {
        placeSuggestedHeader();
        for (const auto& line : lines_)
            if (line.kind == Kind::noRows)
                viewport()->update(QRectF(0, headerHeight + line.y - dy(), viewport()->width(), line.height)
                                       .toAlignedRect());
    });
    connect(&state_.hs(), &HScroll::changed, this, [this] { repaintAll(); });
    rebuild();
}

BoardGrid::~BoardGrid() = default;

void BoardGrid::repaintAll() {
    ++wholeRepaints_;
    viewport()->update();
}

QString BoardGrid::rowChrome(const BoardRow& row) const {
    const auto& board = *model_.shown().board();
    const auto totals = BoardRules::totals(row);
    QString chrome = totals.top10 + QLatin1Char('|') + totals.demand + QLatin1Char('|') + totals.difficulty +
                     (totals.top10Lit ? QStringLiteral("|lit|") : QStringLiteral("|")) +
                     QString::number(row.bestVerdict ? int(*row.bestVerdict) : -1) +
                     (row.keyword.hidden ? QStringLiteral("|h|") : QStringLiteral("|")) +
                     qs(row.keyword.label) + QLatin1Char('|') + qs(row.keyword.section);
    for (const auto& badge : BoardRules::badges(row, board.app.kind != stillbrook::AppKind::brainstorm))
        chrome += QLatin1Char('|') + badge.text + (badge.listing ? QStringLiteral("l") : QString()) +
                  (badge.push ? QStringLiteral("p") : QString());
    return chrome;
}

void BoardGrid::repaintRow(std::int64_t keywordId) {
    const auto& board = *model_.shown().board();
    const double width = viewport()->width();
    for (const auto& line : lines_) {
        if (line.kind != Kind::keyword || line.row->keyword.id != keywordId) continue;
        const BoardRow& row = *line.row;
        const double top = headerHeight + line.y - dy();
        // A cell whose picture matches its view now shows what it showed.
        for (std::size_t i = 0; i < board.markets.size(); ++i) {
            const double left = marketX(i, false) - dx();
            if (left > width || left + column < margin + keywordColumn - 12) continue;
            auto picture = cache_.find((std::uint64_t(row.keyword.id) << 8) | i);
            if (picture != cache_.end() && picture->second.view == cellView(row, board.markets[i])) continue;
            const QRectF rect(left, top + line.top, column, BoardCellView::height);
            viewport()->update(rect.adjusted(-reach, -reach, reach, reach).toAlignedRect());
        }
        auto chrome = chromeShown_.find(keywordId);
        if (chrome != chromeShown_.end() && chrome->second == rowChrome(row)) continue;
        const double tx = totalsX(false) - dx();
        viewport()->update(QRectF(tx, top, 3 * (totalColumn + gap), line.height).toAlignedRect());
        viewport()->update(QRectF(0, top, margin + keywordColumn, line.height).toAlignedRect());
    }
}

void BoardGrid::rebuild(const std::vector<std::int64_t>* changedRows) {
    const auto& board = model_.shown().board();
    lines_.clear();
    landedShown_ = model_.shown().landed();
    if (!board) {
        rows_ = {};
        height_ = 0;
        lineKeys_.clear();
        updateScrollBars();
        repaintAll();
        return;
    }
    const auto& overview = model_.shown().boardOverview();
    rows_ = BoardRules::gridRows(*board, state_.search(), model_.boardModel().boardFilter(), state_.sort(),
                                 overview ? &*overview : nullptr);
    double y = 0;
    auto add = [&](Kind kind, double height, double top, const BoardRow* row = nullptr, int field = 0) {
        lines_.push_back({kind, y, height, top, row, field});
        y += height;
    };
    if (board->app.kind != stillbrook::AppKind::brainstorm) {
        add(Kind::listingHeading, 6 + 30, 6);
        for (int f = 0; f < 3; ++f) add(Kind::listingField, fieldHeight(f), 2, nullptr, f);
        add(Kind::listingClaims, 4 + 18 + 4, 4);
    }
    if (!rows_.suggested.empty()) {
        add(Kind::suggestedHeader, 8 + 40, 8);
        for (const BoardRow* row : rows_.suggested) add(Kind::keyword, rowHeight, 3, row);
    }
    if (rows_.suggested.empty() || !rows_.tracked.empty()) add(Kind::keywordsHeading, 8 + 34, 8);
    if (rows_.ordered.empty()) add(Kind::noRows, 44, 0);
    for (const BoardRow* row : rows_.tracked) add(Kind::keyword, rowHeight, 3, row);
    y += 40;
    height_ = y;
    updateScrollBars();
    if (startAtEnd_) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
        startAtEnd_ = false;
    }
    placeSuggestedHeader();
    if (ringsLive() && !frame_.isActive()) frame_.start();
    std::vector<LineKey> keys;
    keys.reserve(lines_.size());
    for (const auto& line : lines_)
        keys.push_back({line.kind, line.y, line.height, line.row ? line.row->keyword.id : 0});
    if (changedRows && keys == lineKeys_) {
        // Every line stands where it stood: the changed rows and the header
        // row (its summary and heads count the readings) are all that moved.
        viewport()->update(QRect(0, 0, viewport()->width(), int(std::ceil(headerHeight))));
        for (std::int64_t keyword : *changedRows) repaintRow(keyword);
    } else {
        repaintAll();
    }
    lineKeys_ = std::move(keys);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

double BoardGrid::marketX(std::size_t index, bool header) const {
    return margin + (header ? wideColumn : keywordColumn) + gap + double(index) * (column + gap);
}

double BoardGrid::totalsX(bool header) const {
    const auto& board = model_.shown().board();
    return marketX(board ? board->markets.size() : 0, header);
}

double BoardGrid::contentWidth() const {
    return totalsX(true) + 3 * (totalColumn + gap) - gap + margin;
}

double BoardGrid::contentHeight() const {
    return headerHeight + height_;
}

double BoardGrid::dx() const {
    return horizontalScrollBar()->value();
}

double BoardGrid::dy() const {
    return verticalScrollBar()->value();
}

void BoardGrid::updateScrollBars() {
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth())) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight())) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(24);
    state_.hs().setX(dx());
}

void BoardGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeSuggestedHeader();
}

void BoardGrid::scrollContentsBy(int, int) {
    state_.hs().setX(dx());
    placeSuggestedHeader();
    repaintAll();
}

const BoardGrid::Line* BoardGrid::lineAt(double contentY) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), contentY,
                               [](double y, const Line& line) { return y < line.y; });
    if (it == lines_.begin()) return nullptr;
    --it;
    return contentY < it->y + it->height ? &*it : nullptr;
}

BoardCellView BoardGrid::cellView(const BoardRow& row, const std::string& market) const {
    BoardCellView view;
    if (auto it = row.cells.find(market); it != row.cells.end()) view.cell = it->second;
    view.label = row.keyword.label;
    view.metrics = model_.settings().boardMetrics;
    const CellRef ref{row.keyword.id, market};
    view.selected = model_.shown().selectedCell() == ref;
    view.cursor = state_.cursor() == ref && (state_.gridFocused() || !model_.shown().selectedCell());
    if (auto landed = model_.shown().landed().find(ref); landed != model_.shown().landed().end())
        view.landed = landed->second;
    view.market = market;
    view.play = model_.store() == "play";
    return view;
}

QRectF BoardGrid::cellRect(std::int64_t keywordId, const std::string& market) const {
    const auto& board = model_.shown().board();
    if (!board) return {};
    auto found = std::find(board->markets.begin(), board->markets.end(), market);
    if (found == board->markets.end()) return {};
    for (const auto& line : lines_) {
        if (line.kind != Kind::keyword || line.row->keyword.id != keywordId) continue;
        return {marketX(std::size_t(found - board->markets.begin()), false) - dx(),
                headerHeight + line.y + line.top - dy(), column, BoardCellView::height};
    }
    return {};
}

QRectF BoardGrid::listingCellRect(int field, const std::string& market) const {
    const auto& board = model_.shown().board();
    if (!board) return {};
    for (std::size_t i = 0; i < board->listingRows.size(); ++i) {
        if (board->listingRows[i].storefront != market) continue;
        for (const auto& line : lines_)
            if (line.kind == Kind::listingField && line.field == field)
                return {marketX(i, true) - dx(), headerHeight + line.y + line.top - dy(), column,
                        line.height - 4};
    }
    return {};
}

QRectF BoardGrid::headRect(const std::string& market) const {
    const auto& board = model_.shown().board();
    if (!board) return {};
    auto it = std::find(board->markets.begin(), board->markets.end(), market);
    if (it == board->markets.end()) return {};
    return {marketX(std::size_t(it - board->markets.begin()), true) - dx(), 0, column, headerHeight};
}

BoardGrid::Hit BoardGrid::hitAt(const QPointF& point) const {
    Hit hit;
    const auto& board = model_.shown().board();
    if (!board) return hit;
    const double x = point.x(), y = point.y();
    const double cx = x + dx();
    auto marketAt = [&](bool header, std::optional<QRectF>& rect) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < board->markets.size(); ++i) {
            const double left = marketX(i, header) - dx();
            if (x >= left && x < left + column) {
                rect = QRectF(left, 0, column, 0);
                return i;
            }
        }
        return std::nullopt;
    };
    std::optional<QRectF> rect;
    if (y < headerHeight) {
        if (x >= margin && x < margin + wideColumn)
            return {Hit::Kind::summary, {}, nullptr, 0, {margin, 0, wideColumn, headerHeight}};
        if (auto i = marketAt(true, rect))
            return {Hit::Kind::head, board->markets[*i], nullptr, 0, headRect(board->markets[*i])};
        return hit;
    }
    const Line* line = lineAt(y - headerHeight + dy());
    if (!line) return hit;
    const double top = headerHeight + line->y - dy();
    const bool pinned =
        x >= margin && x < margin + (line->kind == Kind::keyword ? keywordColumn : wideColumn);
    switch (line->kind) {
        case Kind::listingField:
        case Kind::listingClaims: {
            if (pinned) return {Hit::Kind::listingLabel, {}, nullptr, line->field, {}};
            for (std::size_t i = 0; i < board->listingRows.size(); ++i) {
                const double left = marketX(i, true) - dx();
                if (x < left || x >= left + column) continue;
                const QRectF box(left, top + line->top, column, line->height - 2 * line->top);
                if (!box.contains(point)) return hit;
                return {line->kind == Kind::listingField ? Hit::Kind::listingCell : Hit::Kind::claims,
                        board->listingRows[i].storefront, nullptr, line->field, box};
            }
            return hit;
        }
        case Kind::noRows: {
            // The pill sits after the text; the whole line's right part takes it.
            return x >= margin + 14 ? Hit{Hit::Kind::pill, {}, nullptr, 0, {}} : hit;
        }
        case Kind::keyword: {
            const QRectF rowBox(margin, top + line->top, keywordColumn, BoardCellView::height);
            if (pinned) {
                if (line->row->keyword.section == BoardRules::suggestedSection) {
                    const QRectF remove(margin + keywordColumn - 8 - 20, rowBox.center().y() - 10, 20, 20);
                    if (remove.contains(point))
                        return {Hit::Kind::removeSuggestion, {}, line->row, 0, remove};
                }
                return {Hit::Kind::keyword, {}, line->row, 0, rowBox};
            }
            if (auto i = marketAt(false, rect)) {
                const QRectF box(rect->left(), top + line->top, column, BoardCellView::height);
                if (box.contains(point)) return {Hit::Kind::cell, board->markets[*i], line->row, 0, box};
                return hit;
            }
            const double totals = totalsX(false) - dx();
            if (cx >= totalsX(false) && x < totals + 3 * (totalColumn + gap))
                return {Hit::Kind::total, {}, line->row, int((x - totals) / (totalColumn + gap)), {}};
            return hit;
        }
        default:
            return hit;
    }
}

// ---- Painting ---------------------------------------------------------------

void BoardGrid::paintEvent(QPaintEvent* event) {
    ++frameNumber_;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!model_.shown().board()) return;
    // A reading repaints the header row and a few rectangles of its row; the
    // rectangle around them all would lay out every line in between. Each
    // part is painted on its own, clipped to itself (the parts do not
    // overlap, so nothing translucent is drawn twice). Past a handful of
    // parts their outline costs more than the lines it spares.
    const QRegion& region = event->region();
    if (region.rectCount() > 1 && region.rectCount() <= 12) {
        for (const QRect& part : region) {
            p.save();
            p.setClipRect(part);
            paintPart(p, part);
            p.restore();
        }
    } else {
        paintPart(p, event->rect());
    }
    trimPictures();
}

void BoardGrid::paintPart(QPainter& p, const QRect& exposed) {
    // Only the lines the exposed part crosses (a landing ring repaints its
    // cell alone, sixty times a second).
    exposed_ = QRectF(exposed);
    const double view = viewport()->height();
    // A row's landing ring and cursor reach up to 8 points past its line:
    // a line that near the part is painted too (clipped to the part), as
    // the rectangle around every part would have.
    const double from = dy() + std::max(0.0, double(exposed.top()) - headerHeight - reach);
    const double to = dy() + std::min(view, double(exposed.bottom()) + 1 + reach) - headerHeight;
    auto first = std::upper_bound(lines_.begin(), lines_.end(), from,
                                  [](double y, const Line& line) { return y < line.y; });
    if (first != lines_.begin()) --first;
    // The first line is painted even for a part of the header alone: the
    // line the header half covers shows through it, as on a whole repaint.
    for (auto it = first; it != lines_.end() && (it->y < to || it == first); ++it)
        paintLine(p, *it, headerHeight + it->y - dy());
    if (exposed.top() < headerHeight) paintHeader(p);
}

void BoardGrid::paintPinned(QPainter& p, const QRectF& rect) {
    if (state_.hs().x() <= 0) return;
    // The backing reaches 22 points past the leading edge, 4 above and below,
    // with a hairline at its trailing edge and a shadow to the right.
    const QRectF back(rect.left() - 22, rect.top() - 4, rect.width() + 22, rect.height() + 8);
    constexpr double shadow = 1.5 * 5 + 4;
    const qreal ratio = viewport()->devicePixelRatioF();
    const QColor deep = Vedor::deep.now(), hairline = Vedor::hairlineStrong.now();
    const std::string key = QStringLiteral("%1x%2@%3:%4:%5")
                                .arg(back.width())
                                .arg(back.height())
                                .arg(ratio)
                                .arg(deep.rgba(), 0, 16)
                                .arg(hairline.rgba(), 0, 16)
                                .toStdString();
    auto found = pinnedBackings_.find(key);
    if (found == pinnedBackings_.end()) {
        // A handful of row heights in one look; a change of look starts over.
        if (pinnedBackings_.size() > 16) pinnedBackings_.clear();
        const QSizeF size(back.width() + shadow, back.height());
        QPixmap backing((size * ratio).toSize());
        backing.setDevicePixelRatio(ratio);
        backing.fill(Qt::transparent);
        QPainter b(&backing);
        const QRectF local(0, 0, back.width(), back.height());
        for (int i = 1; i <= 5; ++i) {
            QColor shade(2, 5, 12);
            shade.setAlphaF(0.45 * (1.0 - i / 6.0) / 3);
            b.fillRect(QRectF(local.right(), 0, 1.5 * i + 4, local.height()), shade);
        }
        b.fillRect(local, deep);
        b.fillRect(QRectF(local.right() - 1, 0, 1, local.height()), hairline);
        b.end();
        found = pinnedBackings_.emplace(key, std::move(backing)).first;
    }
    p.drawPixmap(back.topLeft(), found->second);
}

void BoardGrid::paintHeader(QPainter& p) {
    const auto& board = *model_.shown().board();
    const double width = viewport()->width();
    p.fillRect(QRectF(0, 0, width, headerHeight), Vedor::deep.alpha(0.96));
    p.fillRect(QRectF(0, headerHeight - 1, width, 1), Vedor::hairline.now());
    // The heads' colours, the same for every column.
    const QColor ink = Vedor::ink.now(), amber = Vedor::amber.now(), faint = Vedor::inkFaint.now(),
                 soft = Vedor::inkSoft.now(), ping = Vedor::ping.now();
    const std::string look = std::to_string(ink.rgba()) + std::to_string(amber.rgba()) +
                             std::to_string(faint.rgba()) + std::to_string(soft.rgba()) +
                             std::to_string(ping.rgba()) + "|" + std::to_string(devicePixelRatioF());
    for (std::size_t i = 0; i < board.markets.size(); ++i) {
        const double left = marketX(i, true) - dx();
        if (left > width || left + column < margin + wideColumn) continue;
        const auto& market = board.markets[i];
        auto head =
            BoardRules::marketHead(board, market, state_.sort(), rows_.ownListMarkets.count(market) > 0);
        const QColor& note = head.amber ? amber : faint;
        const std::string signature =
            (head.flag + QLatin1Char('|') + head.code + QLatin1Char('|') + head.sizeLine).toStdString() +
            (head.sorted ? "|s" : "|") + (head.ownList ? "o" : "") + "|" + (head.amber ? "a" : "f") + look;
        p.drawPixmap(
            QPointF(left, 0),
            piece("head:" + market, signature, QSizeF(column, headerHeight), [&](QPainter& q) {
                double x = 4;
                const double mid = headerHeight / 2;
                if (!head.flag.isEmpty()) {
                    q.setPen(ink);
                    x += paintFlag(q, x, mid, head.flag, 13) + 6;
                }
                QFont code = Fonts::system(12, QFont::Bold);
                code.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
                const int lines = head.ownList ? 3 : 2;
                double y = mid - lines * 6.5 + 11;
                q.setFont(code);
                q.setPen(ink);
                q.drawText(QPointF(x, y), head.code);
                if (head.sorted)
                    Icons::paint(
                        q, QStringLiteral("arrow.down"),
                        QRectF(x + QFontMetricsF(code).horizontalAdvance(head.code) + 3, y - 9, 9, 9), ping);
                q.setFont(Fonts::system(9.5));
                q.setPen(note);
                q.drawText(QPointF(x, y + 12),
                           QFontMetricsF(q.font()).elidedText(head.sizeLine, Qt::ElideRight, column - x));
                if (head.ownList) {
                    q.setFont(Fonts::system(9.5, QFont::Medium));
                    q.setPen(soft);
                    q.drawText(QPointF(x, y + 24), QStringLiteral("Own phrase list"));
                }
            }));
    }
    if (headFocus_ && hasFocus() && FocusRing::keyboardInUse()) {
        const QRectF head = headRect(*headFocus_);
        if (!head.isEmpty() && head.right() > margin + wideColumn) {
            p.save();
            p.setClipRect(QRectF(margin + wideColumn, 0, width, headerHeight));
            FocusRing::paint(p, roundedPath(head.adjusted(0, 3, 0, -3), 9));
            p.restore();
        }
    }
    const double totals = totalsX(true) - dx();
    if (totals <= width && totals + 3 * (totalColumn + gap) >= margin + wideColumn) {
        // The titles never change but with the look: drawn once, laid down
        // on each repaint of the header (every reading of a check).
        const QSizeF size(3 * (totalColumn + gap), headerHeight);
        p.drawPixmap(QPointF(totals, 0),
                     piece("totals", std::to_string(soft.rgba()) + look, size, [&](QPainter& q) {
                         const char* titles[] = {"Top 10", "Demand", "Difficulty"};
                         q.setFont(Fonts::system(10.5, QFont::DemiBold));
                         q.setPen(soft);
                         for (int i = 0; i < 3; ++i)
                             q.drawText(QRectF(i * (totalColumn + gap), 0, totalColumn, headerHeight),
                                        Qt::AlignCenter, titles[i]);
                     }));
    }
    // The pinned summary cell.
    const QRectF summary(margin, 0, wideColumn, headerHeight);
    if (state_.hs().x() > 0) {
        paintPinned(p, summary.adjusted(0, 4, 0, -5));
    } else {
        p.fillRect(QRectF(0, 0, margin + wideColumn, headerHeight - 1), Vedor::deep.alpha(0.96));
    }
    const bool play = model_.store() == "play";
    p.setFont(Fonts::system(11.5, QFont::DemiBold));
    p.setPen(Vedor::ink.now());
    p.drawText(QPointF(margin + 14, 20), BoardRules::summaryLine(rows_.summary, play));
    p.setFont(Fonts::system(10.5));
    p.setPen(Vedor::inkFaint.now());
    p.drawText(QPointF(margin + 14, 35), BoardRules::summaryAverages(rows_.summary));
}

void BoardGrid::paintLine(QPainter& p, const Line& line, double top) {
    switch (line.kind) {
        case Kind::listingHeading:
            if (headingReached(QRectF(margin + 14, top + line.top, 200, 30)))
                SectionLabel::paint(p, QRectF(margin + 14, top + line.top, 200, 30),
                                    QStringLiteral("Listing"));
            break;
        case Kind::listingField:
        case Kind::listingClaims:
            paintListingRow(p, line, top);
            break;
        case Kind::suggestedHeader:
            // The header itself is the first-run cards' widget, placed over this line.
            break;
        case Kind::keywordsHeading:
            if (headingReached(QRectF(margin + 14, top + line.top, keywordColumn, 34)))
                SectionLabel::paint(
                    p, QRectF(margin + 14, top + line.top, keywordColumn, 34),
                    BoardRules::keywordsHeading(int(rows_.tracked.size()), rows_.trackedTotal));
            break;
        case Kind::noRows: {
            const auto& board = *model_.shown().board();
            auto app = board.app.id;
            auto hint = BoardRules::noRowsLine(
                board, state_.search(), model_.checks().activeJob(app, std::string(BoardRules::firstRunKind)),
                model_.boardModel().firstRunProblem());
            double x = margin + 14;
            const double mid = top + 22;
            if (hint.progressArc) {
                paintProgressArc(p, QRectF(x, mid - 6.5, 13, 13), 0.3, Vedor::ping.now());
                x += 13 + 10;
            }
            QFont font = Fonts::system(12.5);
            p.setFont(font);
            p.setPen(Vedor::inkSoft.now());
            const double room = std::max(80.0, viewport()->width() - x - 200);
            const QString text = QFontMetricsF(font).elidedText(hint.text, Qt::ElideRight, room);
            p.drawText(QRectF(x, top, room, 44), Qt::AlignVCenter | Qt::AlignLeft, text);
            x += QFontMetricsF(font).horizontalAdvance(text) + 10;
            if (hint.action != BoardRules::HintAction::none) {
                Pill pill(BoardRules::actionTitle(hint.action),
                          BoardRules::actionIcon(hint.action).isEmpty()
                              ? std::nullopt
                              : std::optional(BoardRules::actionIcon(hint.action)),
                          hint.action == BoardRules::HintAction::showAll    ? PillKind::ghost
                          : hint.action == BoardRules::HintAction::watchMap ? PillKind::quiet
                                                                            : PillKind::primary);
                pill.resize(pill.sizeHint());
                p.save();
                p.translate(x, mid - pill.height() / 2.0);
                pill.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
                p.restore();
            }
            break;
        }
        case Kind::keyword:
            paintKeywordRow(p, line, top);
            break;
    }
}

const QPixmap& BoardGrid::picture(std::uint64_t id, const BoardCellView& view) {
    auto& entry = cache_[id];
    entry.used = frameNumber_;
    const bool dark = Vedor::darkAppearance();
    if (!entry.pixmap.isNull() && entry.view == view && entry.dark == dark) return entry.pixmap;
    const double ratio = devicePixelRatioF();
    QPixmap pixmap(int(std::ceil(BoardCellView::width * ratio)),
                   int(std::ceil(BoardCellView::height * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        view.paint(p, false);
    }
    ++rendered_;
    entry.view = view;
    entry.dark = dark;
    entry.pixmap = std::move(pixmap);
    return entry.pixmap;
}

void BoardGrid::trimPictures() {
    if (cache_.size() <= pictureLimit) return;
    // Keeps the pictures of this frame and the most recently used others.
    std::vector<std::uint64_t> used;
    used.reserve(cache_.size());
    for (const auto& [id, entry] : cache_) used.push_back(entry.used);
    std::nth_element(used.begin(), used.begin() + std::ptrdiff_t(used.size() - pictureLimit / 2), used.end());
    const std::uint64_t keepFrom = std::min(frameNumber_, used[used.size() - std::size_t(pictureLimit / 2)]);
    for (auto it = cache_.begin(); it != cache_.end();)
        it = it->second.used < keepFrom ? cache_.erase(it) : std::next(it);
}

void BoardGrid::paintKeywordRow(QPainter& p, const Line& line, double top) {
    const auto& board = *model_.shown().board();
    const BoardRow& row = *line.row;
    const double cellTop = top + line.top;
    const double width = viewport()->width();
    const auto now = BoardCellView::Clock::now();
    for (std::size_t i = 0; i < board.markets.size(); ++i) {
        const double left = marketX(i, false) - dx();
        if (left > width || left + column < margin + keywordColumn - 12) continue;
        const auto& market = board.markets[i];
        const QRectF rect(left, cellTop, column, BoardCellView::height);
        // A cell the repaint does not reach (its ring's reach included) is
        // left as it stands: a landing ring's frame paints its own cell.
        if (!rect.adjusted(-8, -8, 8, 8).intersects(exposed_)) continue;
        BoardCellView view = cellView(row, market);
        view.paintOutside(p, rect);
        const bool hovered = hover_ && hover_->keywordId == row.keyword.id && hover_->storefront == market;
        if (hovered) {
            p.save();
            p.translate(rect.topLeft());
            view.paint(p, true);
            p.restore();
        } else {
            // Keyed by numbers: a text key per cell and frame cost more than the blit.
            p.drawPixmap(rect.topLeft(), picture((std::uint64_t(row.keyword.id) << 8) | i, view));
        }
        if (view.landed) {
            const double seconds = std::chrono::duration<double>(now - *view.landed).count();
            paintRing(p, rect, pingRing(seconds, Motion::reduced()), view.tint());
        }
    }
    // The three totals, when in view: laying out their words off screen costs
    // as much as drawing them.
    const double tx = totalsX(false) - dx();
    const bool totalsInView = tx <= width && tx + 3 * (totalColumn + gap) >= margin + keywordColumn - 12;
    const bool totalsExposed = QRectF(tx, top, 3 * (totalColumn + gap), line.height).intersects(exposed_);
    if (totalsInView && totalsExposed) {
        std::optional<BoardRules::Totals> totals;
        for (int i = 0; i < 3; ++i) {
            // Each total is clipped to its box, its words centred in it: one
            // whose words the repaint misses (a landing ring beside it) is
            // not laid out.
            const QRectF box(tx + i * (totalColumn + gap), cellTop, totalColumn, BoardCellView::height);
            if (!box.intersects(exposed_)) continue;
            if (!totals) totals = BoardRules::totals(row);
            const QString& text = i == 0 ? totals->top10 : i == 1 ? totals->demand : totals->difficulty;
            const QFont font =
                Fonts::system(13, i == 0 ? QFont::Bold : QFont::DemiBold, Fonts::Design::rounded);
            if (!exposed_.contains(box)) {
                const double half = std::min(box.width(), textWidth(i, font, text) + 2) / 2;
                const double tall = textWidth(i, font, {});
                const QRectF ink(box.center().x() - half, box.center().y() - tall / 2, 2 * half, tall);
                if (!ink.intersects(exposed_)) continue;
            }
            p.setFont(font);
            p.setPen(i == 0 && totals->top10Lit ? Vedor::ping.now() : Vedor::inkSoft.now());
            p.drawText(box, Qt::AlignCenter, text);
        }
    }
    // The pinned keyword cell, with its backing's shadow over the cells
    // that pass under it.
    if (!QRectF(0, top - 4, margin + keywordColumn + 12, line.height + 8).intersects(exposed_)) return;
    const QRectF pin(margin, cellTop, keywordColumn, BoardCellView::height);
    if (state_.hs().x() > 0) {
        paintPinned(p, pin);
    } else {
        p.fillRect(QRectF(0, top, margin + keywordColumn, line.height), Vedor::deep.now());
    }
    // The words, dot and button end 4 points inside the column: a repaint
    // that starts past them (the first market's landing ring) needs only
    // the backing under them.
    if (exposed_.left() >= margin + keywordColumn - 2) return;
    if (totalsExposed || !totalsInView) chromeShown_[row.keyword.id] = rowChrome(row);
    double x = margin + 14;
    p.setPen(Qt::NoPen);
    p.setBrush(Vedor::verdict(row.bestVerdict).now());
    p.drawEllipse(QRectF(x, pin.center().y() - 3, 6, 6));
    x += 6 + 7;
    const bool suggested = row.keyword.section == BoardRules::suggestedSection;
    const double right = margin + keywordColumn - (suggested ? 8 + 20 + 4 : 4);
    const QFont labelFont = Fonts::system(13, QFont::DemiBold);
    const QFont badgeFont = Fonts::system(9.5);
    const QFont badgeStrong = Fonts::system(9.5, QFont::DemiBold);
    const double labelHeight = QFontMetricsF(labelFont).height();
    const double badgeHeight = QFontMetricsF(badgeFont).height();
    const double y0 = pin.center().y() - (labelHeight + 2 + badgeHeight) / 2;
    p.setFont(labelFont);
    p.setPen(row.keyword.hidden ? Vedor::inkFaint.now() : Vedor::ink.now());
    p.drawText(QPointF(x, y0 + QFontMetricsF(labelFont).ascent()),
               QFontMetricsF(labelFont).elidedText(qs(row.keyword.label), Qt::ElideRight, right - x));
    double bx = x;
    for (const auto& badge : BoardRules::badges(row, board.app.kind != stillbrook::AppKind::brainstorm)) {
        const QFont& font = badge.listing ? badgeStrong : badgeFont;
        p.setFont(font);
        p.setPen(badge.push ? Vedor::push.now() : Vedor::inkFaint.now());
        const QString text =
            QFontMetricsF(font).elidedText(badge.text, Qt::ElideRight, std::max(0.0, right - bx));
        p.drawText(QPointF(bx, y0 + labelHeight + 2 + QFontMetricsF(font).ascent()), text);
        bx += QFontMetricsF(font).horizontalAdvance(text) + 5;
        if (bx >= right) break;
    }
    if (suggested) {
        const QRectF button(margin + keywordColumn - 8 - 20, pin.center().y() - 10, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::glassHigh.alpha(0.8));
        p.drawEllipse(button);
        Icons::paint(p, QStringLiteral("xmark"), button.adjusted(6, 6, -6, -6), Vedor::inkSoft.now());
    }
}

bool BoardGrid::headingReached(const QRectF& box) const {
    // A heading's one line is centred in its box; the ring of the row below
    // reaches only the box's foot.
    const double line = QFontMetricsF(SectionLabel::textFont()).height();
    return QRectF(box.left(), box.center().y() - line / 2 - 1, box.width(), line + 2).intersects(exposed_);
}

double BoardGrid::textWidth(int fontIndex, const QFont& font, const QString& text) {
    // The totals' few words (and, for no text, the line's height), measured
    // once: a ring's frames ask for them sixty times a second.
    if (textWidths_.size() > 1024) textWidths_.clear();
    QString key;
    key.reserve(text.size() + 1);
    key += QChar(char16_t(u'0' + fontIndex));
    key += text;
    auto found = textWidths_.find(key);
    if (found == textWidths_.end()) {
        const QFontMetricsF metrics(font);
        found = textWidths_.emplace(key, text.isEmpty() ? metrics.height() : metrics.horizontalAdvance(text))
                    .first;
    }
    return found->second;
}

void BoardGrid::paintRing(QPainter& p, const QRectF& cellRect, const PingRing& ring, const QColor& tint) {
    if (ring.opacity <= 0) return;
    const double ratio = devicePixelRatioF();
    if (ratio != ringsRatio_ || rings_.size() > 256) {
        rings_.clear();
        ringsRatio_ = ratio;
    }
    const auto quarter = [](double v) { return std::uint64_t(std::clamp(std::lround(v * 4), 0L, 255L)); };
    const std::uint64_t key =
        (std::uint64_t(tint.rgba()) << 16) | (quarter(ring.outset) << 8) | quarter(ring.radius);
    auto found = rings_.find(key);
    if (found == rings_.end()) {
        const QSizeF size(BoardCellView::width + 2 * reach, BoardCellView::height + 2 * reach);
        QPixmap picture((size * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter q(&picture);
            paintPing(q, QRectF(reach, reach, BoardCellView::width, BoardCellView::height),
                      {double(quarter(ring.outset)) / 4, double(quarter(ring.radius)) / 4, 1.0}, tint);
        }
        found = rings_.emplace(key, std::move(picture)).first;
    }
    p.save();
    p.setOpacity(p.opacity() * ring.opacity);
    p.drawPixmap(cellRect.topLeft() - QPointF(reach, reach), found->second);
    p.restore();
}

void BoardGrid::paintListingRow(QPainter& p, const Line& line, double top) {
    const auto& board = *model_.shown().board();
    const double width = viewport()->width();
    const double boxTop = top + line.top;
    const double boxHeight = line.height - 2 * line.top;
    const auto fields = BoardRules::listingFields();
    // The claim chips' colours, the same for every column.
    const QColor ink = Vedor::ink.now(), soft = Vedor::inkSoft.now(), faint = Vedor::inkFaint.now(),
                 lit = Vedor::ping.alpha(0.14), plain = Vedor::glassHigh.now();
    std::string claimsLook;
    if (line.kind == Kind::listingClaims)
        claimsLook = std::to_string(ink.rgba()) + std::to_string(soft.rgba()) + std::to_string(faint.rgba()) +
                     std::to_string(lit.rgba()) + std::to_string(plain.rgba()) + "|" +
                     std::to_string(devicePixelRatioF());
    for (std::size_t i = 0; i < board.listingRows.size(); ++i) {
        const double left = marketX(i, true) - dx();
        if (left > width || left + column < margin + wideColumn - 12) continue;
        const auto& row = board.listingRows[i];
        if (line.kind == Kind::listingClaims) {
            auto chips = BoardRules::claimChips(row);
            std::string signature = claimsLook;
            for (const auto& [text, on] : chips) signature += (on ? "|+" : "|-") + text.toStdString();
            // The chips may run past the column into the gap, as they did
            // when drawn straight onto the grid.
            const QSizeF size(column + 48, 17);
            p.drawPixmap(
                QPointF(left, boxTop), piece("claims:" + row.storefront, signature, size, [&](QPainter& q) {
                    double x = 0;
                    const QFont font = Fonts::system(9.5, QFont::DemiBold, Fonts::Design::monospaced);
                    for (std::size_t c = 0; c < chips.size() && c < 3; ++c) {
                        const double w = QFontMetricsF(font).horizontalAdvance(chips[c].first) + 10;
                        QPainterPath chip;
                        chip.addRoundedRect(QRectF(x, 0, w, 17), 4, 4);
                        q.fillPath(chip, chips[c].second ? lit : plain);
                        q.setFont(font);
                        q.setPen(chips[c].second ? ink : soft);
                        q.drawText(QRectF(x, 0, w, 17), Qt::AlignCenter, chips[c].first);
                        x += w + 3;
                    }
                    if (chips.size() > 3) {
                        q.setFont(Fonts::system(9.5));
                        q.setPen(faint);
                        q.drawText(QRectF(x, 0, 40, 17), Qt::AlignVCenter | Qt::AlignLeft,
                                   QStringLiteral("+%1").arg(chips.size() - 3));
                    }
                }));
            continue;
        }
        const auto& field = fields[std::size_t(line.field)];
        const auto& value = row.*(field.value);
        const bool keywordField = line.field == 2;
        const QRectF box(left, boxTop, column, boxHeight);
        const std::optional<std::int64_t> wasted =
            value && keywordField ? BoardRules::waste(board, row.locale) : std::nullopt;
        p.drawPixmap(box.topLeft(), listingPicture(line.field, i, value, wasted, boxHeight));
        if (state_.listingSel() == ListingRef{field.title, row.storefront}) {
            QPainterPath edge;
            edge.addRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 7.3, 7.3);
            p.strokePath(edge, QPen(Vedor::ink.alpha(0.7), 1.4));
        }
    }
    // The pinned label.
    const QRectF pin(margin, boxTop, wideColumn, boxHeight);
    if (state_.hs().x() > 0) {
        paintPinned(p, pin);
    } else {
        p.fillRect(QRectF(0, top, margin + wideColumn, line.height), Vedor::deep.now());
    }
    p.setFont(Fonts::system(12, QFont::Medium));
    p.setPen(Vedor::inkSoft.now());
    const QString title = line.kind == Kind::listingClaims
                              ? QStringLiteral("Searched listings")
                              : QString::fromUtf8(fields[std::size_t(line.field)].title);
    p.drawText(QRectF(margin + 14, boxTop, keywordColumn, line.kind == Kind::listingClaims ? 17 : boxHeight),
               Qt::AlignVCenter | Qt::AlignLeft, title);
}

// ---- The suggested header's widget --------------------------------------------

const QPixmap& BoardGrid::piece(const std::string& key, const std::string& signature, QSizeF size,
                                const std::function<void(QPainter&)>& paint) {
    auto& entry = pieces_[key];
    if (!entry.pixmap.isNull() && entry.signature == signature) return entry.pixmap;
    const double ratio = devicePixelRatioF();
    QPixmap pixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter q(&pixmap);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        paint(q);
    }
    entry.signature = signature;
    entry.pixmap = std::move(pixmap);
    return entry.pixmap;
}

const QPixmap& BoardGrid::listingPicture(int fieldIndex, std::size_t columnIndex,
                                         const std::optional<std::string>& value,
                                         std::optional<std::int64_t> wasted, double boxHeight) {
    // A listing cell's text is measured a character at a time to break its
    // keyword line: drawn once per text and look, not on every scroll frame.
    const bool dark = Vedor::darkAppearance();
    const double ratio = devicePixelRatioF();
    auto& entry = listingCache_[fieldIndex * 1024 + int(columnIndex)];
    if (!entry.pixmap.isNull() && entry.value == value && entry.wasted == wasted &&
        entry.boxHeight == boxHeight && entry.dark == dark && entry.ratio == ratio)
        return entry.pixmap;
    const auto fields = BoardRules::listingFields();
    const auto& field = fields[std::size_t(fieldIndex)];
    const bool keywordField = fieldIndex == 2;
    QPixmap pixmap(int(std::ceil(column * ratio)), int(std::ceil(boxHeight * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    CellPlate plate{column, boxHeight, 8};
    plate.glass = Vedor::glass.alpha(0.7).rgba();
    plate.ratio = ratio;
    p.drawPixmap(QPointF(0, 0), plate.picture());
    const QFont font = value && keywordField ? Fonts::system(10, QFont::Medium, Fonts::Design::monospaced)
                                             : Fonts::system(11.5);
    p.setFont(font);
    p.setPen(value && !value->empty() ? Vedor::ink.now() : Vedor::inkFaint.now());
    const QRectF textBox(8, 8, column - 16, boxHeight - 16);
    const QString text = BoardRules::listingCellText(value, keywordField);
    QFontMetricsF m(font);
    if (keywordField) {
        // Two lines at most, broken after a comma where one fits; the
        // second line is elided.
        int cut = 0;
        double run = 0;
        while (cut < text.size() && run + m.horizontalAdvance(text.at(cut)) <= textBox.width())
            run += m.horizontalAdvance(text.at(cut++));
        int comma = text.lastIndexOf(QLatin1Char(','), cut - 1);
        if (comma <= 0) comma = text.lastIndexOf(QLatin1Char(' '), cut - 1);
        if (cut < text.size() && comma > 0) cut = comma + 1;
        p.drawText(QPointF(textBox.left(), textBox.top() + m.ascent()), text.left(cut));
        if (cut < text.size())
            p.drawText(QPointF(textBox.left(), textBox.top() + m.lineSpacing() + m.ascent()),
                       m.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, textBox.width()));
    } else {
        p.drawText(QPointF(textBox.left(), textBox.top() + m.ascent()),
                   m.elidedText(text, Qt::ElideRight, textBox.width()));
    }
    if (value) {
        CharCounter counter(countedLength(qs(*value)), field.limit);
        const QSize size = counter.sizeHint();
        counter.paint(p, QRectF(8, boxHeight - 8 - size.height(), size.width(), size.height()));
        if (wasted && *wasted > 0) {
            p.setFont(Fonts::system(10, QFont::Bold, Fonts::Design::rounded));
            p.setPen(Vedor::amber.now());
            p.drawText(QRectF(8, boxHeight - 8 - size.height(), column - 16, size.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("−%1").arg(*wasted));
        }
    }
    p.end();
    entry = ListingCell{value, wasted, boxHeight, dark, ratio, std::move(pixmap)};
    return entry.pixmap;
}

void BoardGrid::placeSuggestedHeader() {
    const Line* header = nullptr;
    for (const auto& line : lines_)
        if (line.kind == Kind::suggestedHeader) header = &line;
    const auto& board = model_.shown().board();
    const bool running =
        board && model_.checks().activeJob(board->app.id, std::string(BoardRules::firstRunKind)).has_value();
    const int count = int(rows_.suggested.size());
    const QVariant key = QStringLiteral("%1|%2").arg(count).arg(running);
    // "Keep all" keeps the keys when its line is made anew for another
    // count; when the line goes with the last suggested phrase, the grid
    // that held it takes them, instead of the keys being dropped with it.
    QWidget* focused = window()->focusWidget();
    const bool hadKeys = suggestedHeader_ && focused && suggestedHeader_->isAncestorOf(focused);
    if (!header) {
        if (hadKeys) setFocus(Qt::OtherFocusReason);
        delete suggestedHeader_;
        suggestedHeader_ = nullptr;
        return;
    }
    if (!suggestedHeader_ || suggestedHeader_->property("key") != key) {
        if (hadKeys) setFocus(Qt::OtherFocusReason);
        delete suggestedHeader_;
        suggestedHeader_ = new SuggestedHeader(
            count, running, [this] { model_.boardModel().keepSuggested(); }, viewport());
        suggestedHeader_->setProperty("key", key);
        suggestedHeader_->show();
        if (hadKeys)
            static_cast<SuggestedHeader*>(suggestedHeader_)->keepAll()->setFocus(Qt::OtherFocusReason);
    }
    const double top = headerHeight + header->y + header->top - dy();
    const QSize size = suggestedHeader_->sizeHint();
    suggestedHeader_->setGeometry(int(margin + 14), int(top + (40 - size.height()) / 2), size.width(),
                                  size.height());
    // Under the pinned header row it is hidden, not drawn over.
    suggestedHeader_->setVisible(top + 40 > headerHeight && top < viewport()->height());
}

// ---- Keys, copy, clicks, menus -------------------------------------------------

bool BoardGrid::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// ---- The heads by the keyboard -----------------------------------------------------------

std::vector<std::string> BoardGrid::markets() const {
    const auto& board = model_.shown().board();
    return board ? board->markets : std::vector<std::string>{};
}

QString BoardGrid::headAccessible(const std::string& market) const {
    const auto& board = model_.shown().board();
    if (!board) return {};
    return BoardRules::marketHead(*board, market, state_.sort(), rows_.ownListMarkets.count(market) > 0)
        .accessible;
}

QString BoardGrid::headHelp(const std::string& market) const {
    const auto& board = model_.shown().board();
    if (!board) return {};
    return BoardRules::marketHead(*board, market, state_.sort(), rows_.ownListMarkets.count(market) > 0).help;
}

void BoardGrid::pressHead(const std::string& market) {
    state_.setSort(BoardRules::headClick(state_.sort(), market));
}

void BoardGrid::setHeadFocus(std::optional<std::string> market) {
    if (market == headFocus_) return;
    headFocus_ = std::move(market);
    if (headFocus_) {
        lastHead_ = *headFocus_;
        scrollToHead(*headFocus_);
    }
    repaintAll();
    if (QAccessible::isActive() && hasFocus()) {
        // Assistive technologies follow the keyboard to the head or back to the grid.
        const auto all = markets();
        QAccessibleEvent moved(this, QAccessible::Focus);
        if (headFocus_) moved.setChild(int(std::find(all.begin(), all.end(), *headFocus_) - all.begin()));
        QAccessible::updateAccessibility(&moved);
    }
}

std::optional<CellRef> BoardGrid::cursorCell() const {
    return state_.cursor();
}

void BoardGrid::announceCursor() {
    const auto cursor = state_.cursor();
    if (!QAccessible::isActive() || !hasFocus() || !cursor) return;
    // A screen reader reads the cell the arrows moved to, as it reads a head.
    const auto cells = visibleCells();
    const auto at = std::find(cells.begin(), cells.end(), *cursor);
    if (at == cells.end()) return;
    QAccessibleEvent moved(this, QAccessible::Focus);
    moved.setChild(int(markets().size()) + int(at - cells.begin()));
    QAccessible::updateAccessibility(&moved);
}

void BoardGrid::scrollToHead(const std::string& market) {
    const QRectF rect = headRect(market);
    if (rect.isEmpty()) return;
    const double left = margin + wideColumn, right = viewport()->width();
    if (rect.left() < left) {
        horizontalScrollBar()->setValue(int(dx() - (left - rect.left()) - 4));
    } else if (rect.right() > right) {
        horizontalScrollBar()->setValue(int(std::ceil(dx() + rect.right() - right + 4)));
    }
}

bool BoardGrid::headKey(QKeyEvent* event) {
    const auto all = markets();
    auto at = std::find(all.begin(), all.end(), *headFocus_);
    if (at == all.end()) {
        setHeadFocus(std::nullopt);
        return false;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            if (at != all.begin()) setHeadFocus(*(at - 1));
            return true;
        case Qt::Key_Right:
            if (at + 1 != all.end()) setHeadFocus(*(at + 1));
            return true;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat()) pressHead(*headFocus_);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Escape:
            // On to the cells, where the arrows move the cursor.
            setHeadFocus(std::nullopt);
            return true;
        default:
            return false;
    }
}

bool BoardGrid::focusNextPrevChild(bool next) {
    // Inside the grid the heads come before the cells.
    if (hasFocus() && next && headFocus_) {
        setHeadFocus(std::nullopt);
        return true;
    }
    if (hasFocus() && !next && !headFocus_ && !markets().empty()) {
        const auto all = markets();
        setHeadFocus(std::find(all.begin(), all.end(), lastHead_) != all.end() ? lastHead_ : all.front());
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void BoardGrid::keyPressEvent(QKeyEvent* event) {
    if (headFocus_ && !(event->modifiers() & ~Qt::KeypadModifier) && headKey(event)) {
        event->accept();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    std::optional<BoardRules::GridKey> key;
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        event->ignore();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            key = BoardRules::GridKey::up;
            break;
        case Qt::Key_Down:
            key = BoardRules::GridKey::down;
            break;
        case Qt::Key_Left:
            key = BoardRules::GridKey::left;
            break;
        case Qt::Key_Right:
            key = BoardRules::GridKey::right;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = BoardRules::GridKey::enter;
            break;
        case Qt::Key_Escape:
            key = BoardRules::GridKey::escape;
            break;
        default:
            break;
    }
    if (!key || !model_.shown().board()) {
        event->ignore();
        return;
    }
    auto outcome = BoardRules::handleKey(*key, rows_.ordered, model_.shown().board()->markets,
                                         state_.cursor(), model_.shown().selectedCell(), state_.listingSel());
    if (!outcome.handled) {
        event->ignore();
        return;
    }
    applyKey(outcome);
    event->accept();
}

void BoardGrid::applyKey(const BoardRules::KeyOutcome& outcome) {
    state_.setCursor(outcome.cursor);
    state_.setListingSel(outcome.listing);
    if (outcome.selected != model_.shown().selectedCell()) model_.shown().setSelectedCell(outcome.selected);
    if (outcome.scrollTo) scrollToCell(*outcome.scrollTo);
}

void BoardGrid::scrollToCell(const CellRef& cell) {
    QRectF rect = cellRect(cell.keywordId, cell.storefront);
    if (rect.isEmpty()) return;
    const double left = margin + keywordColumn, top = headerHeight;
    const double right = viewport()->width(), bottom = viewport()->height();
    if (rect.left() < left) {
        horizontalScrollBar()->setValue(int(dx() - (left - rect.left()) - 4));
    } else if (rect.right() > right) {
        horizontalScrollBar()->setValue(int(std::ceil(dx() + rect.right() - right + 4)));
    }
    if (rect.top() < top) {
        verticalScrollBar()->setValue(int(dy() - (top - rect.top()) - 4));
    } else if (rect.bottom() > bottom) {
        verticalScrollBar()->setValue(int(std::ceil(dy() + rect.bottom() - bottom + 4)));
    }
}

void BoardGrid::copy() {
    auto text = BoardRules::copyText(rows_.ordered, state_.cursor(), model_.shown().selectedCell());
    if (!text) return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(qs(*text));
}

void BoardGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Hit hit = hitAt(event->position());
    setHeadFocus(std::nullopt);
    switch (hit.kind) {
        case Hit::Kind::head:
            pressHead(hit.market);
            break;
        case Hit::Kind::listingCell: {
            const ListingRef ref{BoardRules::listingFields()[std::size_t(hit.field)].title, hit.market};
            model_.shown().setSelectedCell(std::nullopt);
            state_.setListingSel(state_.listingSel() == ref ? std::nullopt : std::optional(ref));
            break;
        }
        case Hit::Kind::cell: {
            const CellRef ref{hit.row->keyword.id, hit.market};
            state_.setCursor(ref);
            setFocus(Qt::MouseFocusReason);
            state_.setListingSel(std::nullopt);
            model_.shown().setSelectedCell(model_.shown().selectedCell() == ref ? std::nullopt
                                                                                : std::optional(ref));
            emit cellActivated();
            break;
        }
        case Hit::Kind::removeSuggestion:
            model_.boardModel().removeSuggested(hit.row->keyword.id);
            break;
        case Hit::Kind::pill: {
            const auto& board = *model_.shown().board();
            runHint(BoardRules::noRowsLine(
                        board, state_.search(),
                        model_.checks().activeJob(board.app.id, std::string(BoardRules::firstRunKind)),
                        model_.boardModel().firstRunProblem())
                        .action);
            break;
        }
        default:
            break;
    }
    event->accept();
}

void BoardGrid::runHint(BoardRules::HintAction action) {
    switch (action) {
        case BoardRules::HintAction::showAll:
            state_.setSearch("");
            model_.boardModel().setBoardFilter(std::nullopt);
            break;
        case BoardRules::HintAction::watchMap:
            model_.setTab(MainTab::map);
            break;
        case BoardRules::HintAction::tryAgain:
        case BoardRules::HintAction::findKeywords:
            model_.boardModel().startFirstRun();
            break;
        case BoardRules::HintAction::none:
            break;
    }
}

void BoardGrid::mouseMoveEvent(QMouseEvent* event) {
    const Hit hit = hitAt(event->position());
    std::optional<CellRef> over;
    if (hit.kind == Hit::Kind::cell) over = CellRef{hit.row->keyword.id, hit.market};
    if (over != hover_) {
        hover_ = over;
        repaintAll();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void BoardGrid::leaveEvent(QEvent* event) {
    if (hover_) {
        hover_.reset();
        repaintAll();
    }
    QAbstractScrollArea::leaveEvent(event);
}

QString BoardGrid::tooltipAt(const QPointF& point) const {
    const Hit hit = hitAt(point);
    const auto& board = model_.shown().board();
    if (!board) return {};
    switch (hit.kind) {
        case Hit::Kind::summary:
            return BoardRules::summaryHelp(model_.store() == "play");
        case Hit::Kind::head:
            return BoardRules::marketHead(*board, hit.market, state_.sort(),
                                          rows_.ownListMarkets.count(hit.market) > 0)
                .help;
        case Hit::Kind::keyword:
            return BoardRules::keywordTooltip(*hit.row);
        case Hit::Kind::removeSuggestion:
            return QStringLiteral("Remove this suggestion");
        case Hit::Kind::cell:
            return cellView(*hit.row, hit.market).helpText();
        case Hit::Kind::listingLabel:
            return hit.field == 0 && lineAt(point.y() - headerHeight + dy())->kind == Kind::listingClaims
                       ? QStringLiteral(
                             "The listings Apple searches in each market. Lit: yours, read whole. Plain: "
                             "read, but "
                             "a word found there ranks deeper.")
                       : QString();
        case Hit::Kind::listingCell:
        case Hit::Kind::claims: {
            for (const auto& row : board->listingRows) {
                if (row.storefront != hit.market) continue;
                if (hit.kind == Hit::Kind::claims) return BoardRules::claimsHelp(row);
                const auto& field = BoardRules::listingFields()[std::size_t(hit.field)];
                return BoardRules::listingHelp(*board, row, field.title, row.*(field.value));
            }
            return {};
        }
        default:
            return {};
    }
}

bool BoardGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), plainTooltip(tip), viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

QMenu* BoardGrid::menuAt(const QPointF& point) {
    delete menu_;
    menu_ = nullptr;
    const Hit hit = hitAt(point);
    const auto& board = model_.shown().board();
    if (!board) return nullptr;
    if (hit.kind == Hit::Kind::keyword || hit.kind == Hit::Kind::cell) {
        const BoardRow* row = hit.row;
        const std::optional<std::string> market =
            hit.kind == Hit::Kind::cell ? std::optional(hit.market) : std::nullopt;
        menu_ = new QMenu(this);
        const std::int64_t id = row->keyword.id;
        for (const auto& entry : BoardRules::keywordMenu(*row, market, model_.currentApp().has_value())) {
            if (entry.action == BoardRules::MenuAction::divider) {
                menu_->addSeparator();
                continue;
            }
            QAction* action = menu_->addAction(elidePlain(entry.title, 420));
            action->setData(int(entry.action));
            auto what = entry.action;
            connect(action, &QAction::triggered, this, [this, what, id, market] {
                // The row may have gone with a reload; find it again.
                const auto& now = model_.shown().board();
                if (!now) return;
                for (const auto& row : now->rows)
                    if (row.keyword.id == id) return act(what, row, market);
            });
        }
        return menu_;
    }
    if (hit.kind == Hit::Kind::listingCell) {
        for (const auto& row : board->listingRows) {
            if (row.storefront != hit.market) continue;
            const auto& field = BoardRules::listingFields()[std::size_t(hit.field)];
            const auto value = row.*(field.value);
            const ListingRef ref{field.title, row.storefront};
            menu_ = new QMenu(this);
            if (value && !value->empty()) {
                QAction* copy =
                    menu_->addAction(QStringLiteral("Copy ") + QString::fromUtf8(field.title).toLower());
                const std::string title = field.title, storefront = row.storefront, text = *value;
                connect(copy, &QAction::triggered, this, [this, title, storefront, text] {
                    QApplication::clipboard()->clear();
                    QApplication::clipboard()->setText(qs(text));
                    model_.flash(BoardRules::listingCopiedToast(title, storefront).toStdString());
                });
            }
            QAction* details = menu_->addAction(QStringLiteral("Show details"));
            connect(details, &QAction::triggered, this, [this, ref] {
                model_.shown().setSelectedCell(std::nullopt);
                state_.setListingSel(ref);
            });
            return menu_;
        }
    }
    return nullptr;
}

void BoardGrid::act(BoardRules::MenuAction action, const BoardRow& row,
                    const std::optional<std::string>& market) {
    using BoardRules::MenuAction;
    const std::int64_t id = row.keyword.id;
    switch (action) {
        case MenuAction::showDetails:
            state_.setCursor(CellRef{id, *market});
            model_.shown().setSelectedCell(CellRef{id, *market});
            emit cellActivated();
            break;
        case MenuAction::copyPhrase:
        case MenuAction::copyLabel: {
            std::string text = row.keyword.label;
            if (action == MenuAction::copyPhrase) {
                // The cell or its phrase may have gone with a reload since
                // the menu opened; then there is nothing to copy.
                if (!market) return;
                const auto cell = row.cells.find(*market);
                if (cell == row.cells.end() || !cell->second.phrase) return;
                text = *cell->second.phrase;
            }
            QApplication::clipboard()->clear();
            QApplication::clipboard()->setText(qs(text));
            break;
        }
        case MenuAction::checkNow:
            model_.boardModel().checkCell(id, *market);
            break;
        case MenuAction::localize:
            model_.boardModel().localize(id);
            break;
        case MenuAction::toggleHidden:
            model_.boardModel().setKeywordHidden(id, !row.keyword.hidden);
            break;
        case MenuAction::toggleSection:
            model_.boardModel().setKeywordSection(id, row.keyword.section == "listing" ? "idea" : "listing");
            break;
        case MenuAction::remove:
            // A keyword goes with every reading of it: the user confirms first.
            if (confirmRemove(this, qs(row.keyword.label))) model_.boardModel().removeKeyword(id);
            break;
        case MenuAction::divider:
            break;
    }
}

void BoardGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = menuAt(viewport()->mapFrom(this, event->pos()))) menu->popup(event->globalPos());
}

void BoardGrid::focusInEvent(QFocusEvent* event) {
    // Tab comes to the heads first, Shift+Tab from below to the cells; a
    // click goes where it lands.
    if (event->reason() == Qt::TabFocusReason && !markets().empty()) {
        const auto all = markets();
        setHeadFocus(std::find(all.begin(), all.end(), lastHead_) != all.end() ? lastHead_ : all.front());
    } else {
        setHeadFocus(std::nullopt);
    }
    state_.setGridFocused(true);
    QAbstractScrollArea::focusInEvent(event);
}

void BoardGrid::focusOutEvent(QFocusEvent* event) {
    state_.setGridFocused(false);
    QAbstractScrollArea::focusOutEvent(event);
    repaintAll();
}

// ---- Landing rings --------------------------------------------------------------

bool BoardGrid::ringsLive() const {
    if (Motion::reduced()) return false;
    const auto now = BoardCellView::Clock::now();
    for (const auto& [cell, landed] : model_.shown().landed())
        if (std::chrono::duration<double>(now - landed).count() < pingSeconds) return true;
    return false;
}

void BoardGrid::tick() {
    // Only the rings move: their cells (and the ring's reach beyond them)
    // are painted again, one frame past each ring's end to clear it.
    const auto now = BoardCellView::Clock::now();
    for (const auto& [cell, landed] : model_.shown().landed()) {
        if (std::chrono::duration<double>(now - landed).count() >= pingSeconds + 0.1) continue;
        const QRectF rect = cellRect(cell.keywordId, cell.storefront);
        if (!rect.isEmpty()) viewport()->update(rect.adjusted(-reach, -reach, reach, reach).toAlignedRect());
    }
    if (!ringsLive()) frame_.stop();
}

QString BoardGrid::accessibleName() const {
    const auto& board = model_.shown().board();
    return BoardRules::gridAccessibleName(rows_.ordered.size(), board ? board->markets.size() : 0);
}

std::vector<std::pair<std::string, QRectF>> BoardGrid::visibleClaims() const {
    std::vector<std::pair<std::string, QRectF>> shown;
    const auto& board = model_.shown().board();
    if (!board) return shown;
    const QRectF view(margin + wideColumn, headerHeight, viewport()->width(),
                      viewport()->height() - headerHeight);
    for (const auto& line : lines_) {
        if (line.kind != Kind::listingClaims) continue;
        const double top = headerHeight + line.y + line.top - dy();
        const QRectF band(0, top, viewport()->width(), line.height - 2 * line.top);
        if (!band.intersects(view)) continue;
        for (std::size_t i = 0; i < board->listingRows.size(); ++i) {
            const QRectF box(marketX(i, true) - dx(), band.top(), column, band.height());
            if (box.right() <= view.left() || box.left() >= view.right()) continue;
            // A market without a chip draws nothing there, and says nothing.
            if (BoardRules::claimChips(board->listingRows[i]).empty()) continue;
            shown.emplace_back(board->listingRows[i].storefront, box);
        }
    }
    return shown;
}

QString BoardGrid::claimsAccessible(const std::string& market) const {
    const auto& board = model_.shown().board();
    if (!board) return {};
    for (const auto& row : board->listingRows)
        if (row.storefront == market) return BoardRules::flowChipsLabel(BoardRules::claimChips(row));
    return {};
}

std::vector<CellRef> BoardGrid::visibleCells() const {
    std::vector<CellRef> cells;
    const auto& board = model_.shown().board();
    if (!board) return cells;
    const QRectF view(margin + keywordColumn, headerHeight, viewport()->width(),
                      viewport()->height() - headerHeight);
    for (const auto& line : lines_) {
        if (line.kind != Kind::keyword) continue;
        const double top = headerHeight + line.y + line.top - dy();
        if (top + BoardCellView::height <= view.top() || top >= view.bottom()) continue;
        for (std::size_t i = 0; i < board->markets.size(); ++i) {
            const double left = marketX(i, false) - dx();
            if (left + column <= view.left() || left >= view.right()) continue;
            cells.push_back({line.row->keyword.id, board->markets[i]});
        }
    }
    return cells;
}

}  // namespace quillmere
