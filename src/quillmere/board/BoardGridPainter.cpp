#include "quillmere/board/BoardGridPainter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardGridKeys.h"
#include "quillmere/board/BoardGridPointer.h"
#include "quillmere/board/BoardState.h"
#include "quillmere/board/CellPlate.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/ShownAppModel.h"

#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/parts/PlainText.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Vedor.h"

namespace quillmere {

using namespace BoardGridMetrics;
using stillbrook::BoardRow;
using Kind = BoardGridPlacement::Line::Kind;

namespace {

constexpr double pictureLimit = 900;  // kept cell pictures (about 30 kB each)

}  // namespace

BoardGridPainter::BoardGridPainter(ShownAppModel& shown, ChecksModel& checks, SettingsModel& settings,
                                   BoardModel& board, SelectionState& selection, BoardGrid& grid,
                                   BoardState& state, const BoardGridPlacement& placement)
    : grid_(grid),
      shown_(shown),
      checks_(checks),
      settings_(settings),
      board_(board),
      selection_(selection),
      state_(state),
      placement_(placement) {}

QString BoardGridPainter::rowChrome(const BoardRow& row) const {
    const auto& board = *shown_.board();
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

void BoardGridPainter::repaintRow(std::int64_t keywordId) {
    const auto& board = *shown_.board();
    const double width = grid_.viewport()->width();
    for (const auto& line : placement_.lines()) {
        if (line.kind != Kind::keyword || line.row->keyword.id != keywordId) continue;
        const BoardRow& row = *line.row;
        const double top = headerHeight + line.y - placement_.dy();
        // A cell whose picture matches its view now shows what it showed.
        for (std::size_t i = 0; i < board.markets.size(); ++i) {
            const double left = placement_.marketX(i, false) - placement_.dx();
            if (left > width || left + column < margin + keywordColumn - 12) continue;
            auto picture = cache_.find((std::uint64_t(row.keyword.id) << 8) | i);
            if (picture != cache_.end() && picture->second.view == cellView(row, board.markets[i])) continue;
            const QRectF rect(left, top + line.top, column, BoardCellView::height);
            grid_.viewport()->update(rect.adjusted(-reach, -reach, reach, reach).toAlignedRect());
        }
        auto chrome = chromeShown_.find(keywordId);
        if (chrome != chromeShown_.end() && chrome->second == rowChrome(row)) continue;
        const double tx = placement_.totalsX(false) - placement_.dx();
        grid_.viewport()->update(QRectF(tx, top, 3 * (totalColumn + gap), line.height).toAlignedRect());
        grid_.viewport()->update(QRectF(0, top, margin + keywordColumn, line.height).toAlignedRect());
    }
}

BoardCellView BoardGridPainter::cellView(const BoardRow& row, const std::string& market) const {
    BoardCellView view;
    if (auto it = row.cells.find(market); it != row.cells.end()) view.cell = it->second;
    view.label = row.keyword.label;
    view.metrics = settings_.shownSettings().boardMetrics;
    const CellRef ref{row.keyword.id, market};
    view.selected = shown_.selectedCell() == ref;
    view.cursor = state_.cursor() == ref && (state_.gridFocused() || !shown_.selectedCell());
    if (auto landed = shown_.landing().cells().find(ref); landed != shown_.landing().cells().end())
        view.landed = landed->second;
    view.market = market;
    view.play = selection_.store() == "play";
    return view;
}

void BoardGridPainter::paint(QPaintEvent* event) {
    ++frameNumber_;
    QPainter p(grid_.viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!shown_.board()) return;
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

void BoardGridPainter::paintPart(QPainter& p, const QRect& exposed) {
    // Only the lines the exposed part crosses (a landing ring repaints its
    // cell alone, sixty times a second).
    exposed_ = QRectF(exposed);
    const double view = grid_.viewport()->height();
    // A row's landing ring and cursor reach up to 8 points past its line:
    // a line that near the part is painted too (clipped to the part), as
    // the rectangle around every part would have.
    const double from = placement_.dy() + std::max(0.0, double(exposed.top()) - headerHeight - reach);
    const double to = placement_.dy() + std::min(view, double(exposed.bottom()) + 1 + reach) - headerHeight;
    auto first = std::upper_bound(placement_.lines().begin(), placement_.lines().end(), from,
                                  [](double y, const Line& line) { return y < line.y; });
    if (first != placement_.lines().begin()) --first;
    // The first line is painted even for a part of the header alone: the
    // line the header half covers shows through it, as on a whole repaint.
    for (auto it = first; it != placement_.lines().end() && (it->y < to || it == first); ++it)
        paintLine(p, *it, headerHeight + it->y - placement_.dy());
    if (exposed.top() < headerHeight) paintHeader(p);
}

void BoardGridPainter::paintPinned(QPainter& p, const QRectF& rect) {
    if (state_.hs().x() <= 0) return;
    // The backing reaches 22 points past the leading edge, 4 above and below,
    // with a hairline at its trailing edge and a shadow to the right.
    const QRectF back(rect.left() - 22, rect.top() - 4, rect.width() + 22, rect.height() + 8);
    constexpr double shadow = 1.5 * 5 + 4;
    const qreal ratio = grid_.viewport()->devicePixelRatioF();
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

void BoardGridPainter::paintHeader(QPainter& p) {
    const auto& board = *shown_.board();
    const double width = grid_.viewport()->width();
    p.fillRect(QRectF(0, 0, width, headerHeight), Vedor::deep.alpha(0.96));
    p.fillRect(QRectF(0, headerHeight - 1, width, 1), Vedor::hairline.now());
    // The heads' colours, the same for every column.
    const QColor ink = Vedor::ink.now(), amber = Vedor::amber.now(), faint = Vedor::inkFaint.now(),
                 soft = Vedor::inkSoft.now(), ping = Vedor::ping.now();
    const std::string look = std::to_string(ink.rgba()) + std::to_string(amber.rgba()) +
                             std::to_string(faint.rgba()) + std::to_string(soft.rgba()) +
                             std::to_string(ping.rgba()) + "|" + std::to_string(grid_.devicePixelRatioF());
    for (std::size_t i = 0; i < board.markets.size(); ++i) {
        const double left = placement_.marketX(i, true) - placement_.dx();
        if (left > width || left + column < margin + wideColumn) continue;
        const auto& market = board.markets[i];
        auto head = BoardRules::marketHead(board, market, state_.sort(),
                                           placement_.rows().ownListMarkets.count(market) > 0);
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
    const auto& headFocus = grid_.keys().focusedHead();
    if (headFocus && grid_.hasFocus() && FocusRing::keyboardInUse()) {
        const QRectF head = placement_.headRect(*headFocus);
        if (!head.isEmpty() && head.right() > margin + wideColumn) {
            p.save();
            p.setClipRect(QRectF(margin + wideColumn, 0, width, headerHeight));
            FocusRing::paint(p, roundedPath(head.adjusted(0, 3, 0, -3), 9));
            p.restore();
        }
    }
    const double totals = placement_.totalsX(true) - placement_.dx();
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
    const bool play = selection_.store() == "play";
    p.setFont(Fonts::system(11.5, QFont::DemiBold));
    p.setPen(Vedor::ink.now());
    p.drawText(QPointF(margin + 14, 20), BoardRules::summaryLine(placement_.rows().summary, play));
    p.setFont(Fonts::system(10.5));
    p.setPen(Vedor::inkFaint.now());
    p.drawText(QPointF(margin + 14, 35), BoardRules::summaryAverages(placement_.rows().summary));
}

void BoardGridPainter::paintLine(QPainter& p, const Line& line, double top) {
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
                SectionLabel::paint(p, QRectF(margin + 14, top + line.top, keywordColumn, 34),
                                    BoardRules::keywordsHeading(int(placement_.rows().tracked.size()),
                                                                placement_.rows().trackedTotal));
            break;
        case Kind::noRows: {
            // Its text and button are a widget over the line (BoardGrid);
            // the progress arc before them while the first run works is drawn here.
            const auto& board = *shown_.board();
            auto hint =
                BoardRules::noRowsLine(board, state_.search(),
                                       checks_.activeJob(board.app.id, std::string(BoardRules::firstRunKind)),
                                       board_.firstRunProblem());
            if (hint.progressArc)
                paintProgressArc(p, QRectF(margin + 14, top + 22 - 6.5, 13, 13), 0.3, Vedor::ping.now());
            break;
        }
        case Kind::keyword:
            paintKeywordRow(p, line, top);
            break;
    }
}

const QPixmap& BoardGridPainter::picture(std::uint64_t id, const BoardCellView& view) {
    auto& entry = cache_[id];
    entry.used = frameNumber_;
    const bool dark = Vedor::darkAppearance();
    if (!entry.pixmap.isNull() && entry.view == view && entry.dark == dark) return entry.pixmap;
    const double ratio = grid_.devicePixelRatioF();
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

void BoardGridPainter::trimPictures() {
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

void BoardGridPainter::paintKeywordRow(QPainter& p, const Line& line, double top) {
    const auto& board = *shown_.board();
    const BoardRow& row = *line.row;
    const double cellTop = top + line.top;
    const double width = grid_.viewport()->width();
    const auto now = BoardCellView::Clock::now();
    for (std::size_t i = 0; i < board.markets.size(); ++i) {
        const double left = placement_.marketX(i, false) - placement_.dx();
        if (left > width || left + column < margin + keywordColumn - 12) continue;
        const auto& market = board.markets[i];
        const QRectF rect(left, cellTop, column, BoardCellView::height);
        // A cell the repaint does not reach (its ring's reach included) is
        // left as it stands: a landing ring's frame paints its own cell.
        if (!rect.adjusted(-8, -8, 8, 8).intersects(exposed_)) continue;
        BoardCellView view = cellView(row, market);
        view.paintOutside(p, rect);
        const auto& hover = grid_.pointer().hover();
        const bool hovered = hover && hover->keywordId == row.keyword.id && hover->storefront == market;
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
    const double tx = placement_.totalsX(false) - placement_.dx();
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

bool BoardGridPainter::headingReached(const QRectF& box) const {
    // A heading's one line is centred in its box; the ring of the row below
    // reaches only the box's foot.
    const double line = QFontMetricsF(SectionLabel::textFont()).height();
    return QRectF(box.left(), box.center().y() - line / 2 - 1, box.width(), line + 2).intersects(exposed_);
}

double BoardGridPainter::textWidth(int fontIndex, const QFont& font, const QString& text) {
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

void BoardGridPainter::paintRing(QPainter& p, const QRectF& cellRect, const PingRing& ring,
                                 const QColor& tint) {
    if (ring.opacity <= 0) return;
    const double ratio = grid_.devicePixelRatioF();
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

void BoardGridPainter::paintListingRow(QPainter& p, const Line& line, double top) {
    const auto& board = *shown_.board();
    const double width = grid_.viewport()->width();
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
                     std::to_string(grid_.devicePixelRatioF());
    for (std::size_t i = 0; i < board.listingRows.size(); ++i) {
        const double left = placement_.marketX(i, true) - placement_.dx();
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

// ---- Kept pictures ---------------------------------------------------------------

const QPixmap& BoardGridPainter::piece(const std::string& key, const std::string& signature, QSizeF size,
                                       const std::function<void(QPainter&)>& paint) {
    auto& entry = pieces_[key];
    if (!entry.pixmap.isNull() && entry.signature == signature) return entry.pixmap;
    const double ratio = grid_.devicePixelRatioF();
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

const QPixmap& BoardGridPainter::listingPicture(int fieldIndex, std::size_t columnIndex,
                                                const std::optional<std::string>& value,
                                                std::optional<std::int64_t> wasted, double boxHeight) {
    // A listing cell's text is measured a character at a time to break its
    // keyword line: drawn once per text and look, not on every scroll frame.
    const bool dark = Vedor::darkAppearance();
    const double ratio = grid_.devicePixelRatioF();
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

}  // namespace quillmere
