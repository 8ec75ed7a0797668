#pragma once
// The board's grid: one scroll area that paints the header row, the listing
// section, the suggested group and the keyword rows itself, with the first
// column pinned while it scrolls sideways. It hit-tests its own clicks,
// shows its own tooltips and menus, answers six keys and Copy, keeps each
// cell's picture until the cell's inputs change, and runs a frame timer only
// while a landing ring is still growing.
#include <QAbstractScrollArea>
#include <QPixmap>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quillmere/board/BoardCellView.h"
#include "quillmere/boardrules/BoardLogic.h"

class QMenu;

namespace quillmere {

class AppModel;
class BoardState;

class BoardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // One line of the grid's content, top to bottom.
    struct Line {
        enum class Kind {
            listingHeading,
            listingField,
            listingClaims,
            suggestedHeader,
            keywordsHeading,
            noRows,
            keyword,
        };
        Kind kind;
        double y = 0;       // in content coordinates, below the header row
        double height = 0;  // the whole line, space above and below included
        double top = 0;     // where its drawn part starts within the line
        const stillbrook::BoardRow* row = nullptr;
        int field = 0;  // listing field index
    };
    // What lies under a point of the viewport.
    struct Hit {
        enum class Kind {
            none,
            summary,
            head,
            total,
            listingLabel,
            listingCell,
            claims,
            keyword,
            removeSuggestion,
            cell,
            pill
        };
        Kind kind = Kind::none;
        std::string market;
        const stillbrook::BoardRow* row = nullptr;
        int field = 0;
        QRectF rect;  // in viewport coordinates
    };

    BoardGrid(AppModel& model, BoardState& state, QWidget* parent = nullptr);
    ~BoardGrid() override;

    // Rebuilds the rows and lines from the model's board and the screen state.
    // When only the rows of `changedRows` changed (a check's readings came in)
    // and every line stays where it was, only those rows and the header row
    // are painted again.
    void rebuild(const std::vector<std::int64_t>* changedRows = nullptr);
    // How many times the whole viewport was asked to repaint (tests read it).
    int wholeRepaints() const { return wholeRepaints_; }
    const BoardRules::GridRows& rows() const { return rows_; }
    const std::vector<Line>& lines() const { return lines_; }
    // The cell's value as drawn now.
    BoardCellView cellView(const stillbrook::BoardRow& row, const std::string& market) const;
    // Viewport rectangle of a market cell; empty when the row is not shown.
    QRectF cellRect(std::int64_t keywordId, const std::string& market) const;
    QRectF listingCellRect(int field, const std::string& market) const;
    QRectF headRect(const std::string& market) const;
    Hit hitAt(const QPointF& point) const;
    // Scrolls by the least amount that shows the cell.
    void scrollToCell(const CellRef& cell);
    // The menu a right click at the point opens (tests read it); null when none.
    QMenu* menuAt(const QPointF& point);
    // The tooltip text at the point, empty for none.
    QString tooltipAt(const QPointF& point) const;
    QString accessibleName() const;
    // The cells inside the viewport, in row then column order.
    std::vector<CellRef> visibleCells() const;
    // The cell the arrows stand on, if any.
    std::optional<CellRef> cursorCell() const;
    // The markets whose row of searched-listing chips is inside the
    // viewport, left to right, with the row's viewport rectangle.
    std::vector<std::pair<std::string, QRectF>> visibleClaims() const;
    // What a market's row of chips says to assistive technologies:
    // "Searched listings: " and every chip's text.
    QString claimsAccessible(const std::string& market) const;
    bool frameTimerActive() const { return frame_.isActive(); }
    int cachedPictures() const { return int(cache_.size()); }
    int paintedPictures() const { return rendered_; }
    // Asked before a keyword and its readings are deleted; tests answer it.
    static std::function<bool(QWidget* parent, const QString& label)> confirmRemove;
    // Where the suggested group's header widget stands; null without one.
    QWidget* suggestedHeaderWidget() const { return suggestedHeader_; }

    // The market heads for the keyboard and assistive technologies. Tab
    // into the grid lands on the heads (one stop: the left and right arrows
    // go along them, Space or Return presses one, Down or Tab goes on to the
    // cells); Shift+Tab from the cells comes back to them.
    const std::optional<std::string>& focusedHead() const { return headFocus_; }
    // What the head says to assistive technologies, and its help text.
    QString headAccessible(const std::string& market) const;
    QString headHelp(const std::string& market) const;
    // The head's click: sorts by rank there, or back to the default order.
    void pressHead(const std::string& market);
    std::vector<std::string> markets() const;

    static constexpr double margin = 22;
    static constexpr double keywordColumn = 228;
    static constexpr double wideColumn = 242;
    static constexpr double column = 128;
    static constexpr double gap = 6;
    static constexpr double totalColumn = 70;
    static constexpr double headerHeight = 46;

signals:
    // The user opened a cell's inspector or chose "Show details".
    void cellActivated();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The lines and header parts that cross one exposed rectangle.
    void paintPart(QPainter& p, const QRect& exposed);
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Picture {
        BoardCellView view;
        bool dark = false;  // the look it was drawn in
        QPixmap pixmap;
        std::uint64_t used = 0;
    };
    double contentWidth() const;
    double contentHeight() const;
    double marketX(std::size_t index, bool header) const;  // content x of a market column
    double totalsX(bool header) const;
    double dx() const;
    double dy() const;
    void updateScrollBars();
    void paintHeader(QPainter& p);
    void paintLine(QPainter& p, const Line& line, double top);
    void paintKeywordRow(QPainter& p, const Line& line, double top);
    void paintListingRow(QPainter& p, const Line& line, double top);
    void paintPinned(QPainter& p, const QRectF& rect);
    const QPixmap& picture(std::uint64_t id, const BoardCellView& view);
    void trimPictures();
    const QPixmap& listingPicture(int fieldIndex, std::size_t columnIndex,
                                  const std::optional<std::string>& value, std::optional<std::int64_t> wasted,
                                  double boxHeight);
    const QPixmap& piece(const std::string& key, const std::string& signature, QSizeF size,
                         const std::function<void(QPainter&)>& paint);
    void copy();
    void act(BoardRules::MenuAction action, const stillbrook::BoardRow& row,
             const std::optional<std::string>& market);
    void runHint(BoardRules::HintAction action);
    void applyKey(const BoardRules::KeyOutcome& outcome);
    void tick();
    void placeSuggestedHeader();
    bool ringsLive() const;
    const Line* lineAt(double contentY) const;

    AppModel& model_;
    BoardState& state_;
    BoardRules::GridRows rows_;
    std::vector<Line> lines_;
    double height_ = 0;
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
    std::optional<CellRef> hover_;
    QTimer frame_;
    QWidget* suggestedHeader_ = nullptr;
    QMenu* menu_ = nullptr;
    bool startAtEnd_ = false;
    std::optional<std::string> headFocus_;
    // The head the keyboard was last on, where it comes back to.
    std::string lastHead_;

    // Asks for a repaint of the whole viewport.
    void repaintAll();
    // Asks for a repaint of what differs in a keyword's line from what was
    // painted of it: its cells whose view changed, and its totals and pinned
    // cell when what they show changed.
    void repaintRow(std::int64_t keywordId);
    // What a row's totals and pinned cell show, beside its cells.
    QString rowChrome(const stillbrook::BoardRow& row) const;
    // The chrome of each row as last painted, by keyword.
    std::unordered_map<std::int64_t, QString> chromeShown_;
    // Where each line stood at the last rebuild: its kind, place, height and
    // keyword (the rows themselves may be gone with the board they were in).
    struct LineKey {
        Line::Kind kind;
        double y;
        double height;
        std::int64_t keyword;
        bool operator==(const LineKey&) const = default;
    };
    std::vector<LineKey> lineKeys_;
    // The landed marks as last painted.
    std::map<CellRef, std::chrono::steady_clock::time_point> landedShown_;
    int wholeRepaints_ = 0;
    // The part of the viewport the paint under way covers.
    QRectF exposed_;
    // Landing rings by tint and size (a quarter point apart), each drawn once
    // and laid down with the ring's opacity: stroking the ring anew sixty
    // times a second was the costliest part of a check's frames.
    std::unordered_map<std::uint64_t, QPixmap> rings_;
    double ringsRatio_ = 0;
    void paintRing(QPainter& p, const QRectF& cellRect, const PingRing& ring, const QColor& tint);
    // Whether the paint under way reaches a section heading's words.
    bool headingReached(const QRectF& box) const;
    // A text's advance in one of the totals' fonts (by its index; for an
    // empty text, the line's height), kept for the next frame.
    double textWidth(int fontIndex, const QFont& font, const QString& text);
    std::unordered_map<QString, double> textWidths_;

    void setHeadFocus(std::optional<std::string> market);
    // Tells assistive technology which cell the arrows moved to.
    void announceCursor();
    bool headKey(QKeyEvent* event);
    void scrollToHead(const std::string& market);
};

}  // namespace quillmere
