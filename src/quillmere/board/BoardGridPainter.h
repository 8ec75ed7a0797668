#pragma once
// The board grid's painting: the header row, the listing section, the
// section headings and the keyword rows with their pinned first column, each
// cell from a picture kept until the cell's inputs change, and the repaints
// a reading asks for, limited to what differs from what was painted.
#include <QPixmap>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "quillmere/board/BoardCellView.h"
#include "quillmere/board/BoardGridPlacement.h"

class QPaintEvent;
class QPainter;

namespace quillmere {

class BoardGrid;
class BoardModel;
class BoardState;
class ChecksModel;
class SelectionState;
class SettingsModel;
class ShownAppModel;

class BoardGridPainter {
public:
    using Line = BoardGridPlacement::Line;

    BoardGridPainter(ShownAppModel& shown, ChecksModel& checks, SettingsModel& settings, BoardModel& board,
                     SelectionState& selection, BoardGrid& grid, BoardState& state,
                     const BoardGridPlacement& placement);

    // Paints the parts of the viewport the event exposes.
    void paint(QPaintEvent* event);
    // The cell's value as drawn now.
    BoardCellView cellView(const stillbrook::BoardRow& row, const std::string& market) const;
    // Asks for a repaint of what differs in a keyword's line from what was
    // painted of it: its cells whose view changed, and its totals and pinned
    // cell when what they show changed.
    void repaintRow(std::int64_t keywordId);
    int cachedPictures() const { return int(cache_.size()); }
    int paintedPictures() const { return rendered_; }

private:
    struct Picture {
        BoardCellView view;
        bool dark = false;  // the look it was drawn in
        QPixmap pixmap;
        std::uint64_t used = 0;
    };
    // The lines and header parts that cross one exposed rectangle.
    void paintPart(QPainter& p, const QRect& exposed);
    void paintHeader(QPainter& p);
    void paintLine(QPainter& p, const Line& line, double top);
    void paintKeywordRow(QPainter& p, const Line& line, double top);
    void paintListingRow(QPainter& p, const Line& line, double top);
    void paintPinned(QPainter& p, const QRectF& rect);
    void paintRing(QPainter& p, const QRectF& cellRect, const PingRing& ring, const QColor& tint);
    const QPixmap& picture(std::uint64_t id, const BoardCellView& view);
    void trimPictures();
    const QPixmap& listingPicture(int fieldIndex, std::size_t columnIndex,
                                  const std::optional<std::string>& value, std::optional<std::int64_t> wasted,
                                  double boxHeight);
    const QPixmap& piece(const std::string& key, const std::string& signature, QSizeF size,
                         const std::function<void(QPainter&)>& paint);
    // Whether the paint under way reaches a section heading's words.
    bool headingReached(const QRectF& box) const;
    // A text's advance in one of the totals' fonts (by its index; for an
    // empty text, the line's height), kept for the next frame.
    double textWidth(int fontIndex, const QFont& font, const QString& text);
    // What a row's totals and pinned cell show, beside its cells.
    QString rowChrome(const stillbrook::BoardRow& row) const;

    BoardGrid& grid_;
    ShownAppModel& shown_;
    ChecksModel& checks_;
    SettingsModel& settings_;
    BoardModel& board_;
    SelectionState& selection_;

    BoardState& state_;
    const BoardGridPlacement& placement_;
    // Cell pictures by keyword id and market position.
    std::unordered_map<std::uint64_t, Picture> cache_;
    // The pinned column's backing, drawn once per size and look: seven
    // translucent fills a row made it the costliest part of a sideways scroll.
    std::unordered_map<std::string, QPixmap> pinnedBackings_;
    struct ListingPicture {
        std::string signature;
        QPixmap pixmap;
    };
    // Listing cells by field and column (3 x 52 at most), each with what it
    // was drawn from.
    struct ListingCell {
        std::optional<std::string> value;
        std::optional<std::int64_t> wasted;
        double boxHeight = 0;
        bool dark = false;
        double ratio = 0;
        QPixmap pixmap;
    };
    std::unordered_map<int, ListingCell> listingCache_;
    // Text-drawn pieces of the market columns (headers, claim chips), by
    // place; each redrawn only when its signature changes.
    std::unordered_map<std::string, ListingPicture> pieces_;
    std::uint64_t frameNumber_ = 0;
    int rendered_ = 0;
    // The chrome of each row as last painted, by keyword.
    std::unordered_map<std::int64_t, QString> chromeShown_;
    // The part of the viewport the paint under way covers.
    QRectF exposed_;
    // Landing rings by tint and size (a quarter point apart), each drawn once
    // and laid down with the ring's opacity: stroking the ring anew sixty
    // times a second was the costliest part of a check's frames.
    std::unordered_map<std::uint64_t, QPixmap> rings_;
    double ringsRatio_ = 0;
    std::unordered_map<QString, double> textWidths_;
};

}  // namespace quillmere
