#pragma once
// The plot of the opportunity map: the field, the trails, one mark per
// keyword, the labels and the hovered node's tooltip, painted back to front
// in one paintEvent by its painter (MapPlotPainter); the ambient glow as a
// transparent child above the field; the best-opening card in its corner. It
// follows the pointer, answers the arrow keys, Return and Escape, and moves
// its nodes with one animation clock that runs only while something moves.
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmere/map/MapPlotPainter.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/map/LabelLayout.h"
#include "stillbrook/map/MapDomain.h"
#include "stillbrook/map/MapNode.h"

namespace quillmere {

class BestOpeningCard;
class MapAmbient;
class MapModel;
class ShownAppModel;

class MapPlotArea : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        stillbrook::Board board;
        std::vector<stillbrook::MapNode> nodes;
        stillbrook::MapDomain domain;
        double reach = 30;
        double threshold = 40;
        std::int64_t ratings = 0;
        bool running = false;
        bool hasSuggested = false;
        std::string cardMarket = "us";
        bool reducedMotion = false;
        bool keyboardMode = false;
        std::optional<std::string> market;  // the picked market; none for all
    };

    MapPlotArea(ShownAppModel& shown, MapModel& map, std::set<std::int64_t>& bestCardClosed,
                QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    stillbrook::MapPlot plot() const;
    // Where each node rests (node order), in widget coordinates.
    std::vector<std::pair<std::int64_t, stillbrook::MapPoint>> positions() const;
    // Where a node is drawn now (moving nodes between their places).
    QPointF shownPoint(std::int64_t id) const;
    // The nearest node within 26 points.
    std::optional<std::int64_t> nodeAt(QPointF point) const;
    // The node the keys' cursor is on while the plot has the keys.
    std::optional<std::int64_t> keyboardNode() const;
    // The tooltip's centre for the hovered node (or the keys' cursor): its
    // card, 280 wide, stands beside the node or above or below it, inside
    // the part of the plot no panel covers, where it hides the fewest other
    // nodes (to its right when that hides no more).
    QPointF tooltipCentre(const stillbrook::MapNode& node) const;
    // How high the node's tooltip card is drawn.
    double tooltipHeight(const stillbrook::MapNode& node) const;
    static constexpr double tooltipWidth = 280;
    // A panel over the right side of `host` (an ancestor), `width` wide from
    // its right edge (the open inspector; 0 for none): the tooltip keeps out
    // of it, wherever the layout has put the plot since.
    void setCover(QWidget* host, int width);
    // The plot's x from which the panel covers it; its width without one.
    int coveredFrom() const;
    const stillbrook::MapNode* node(std::int64_t id) const;

    // Arrow-key travel with the unit step (dx, dy); false only without nodes.
    bool travel(double dx, double dy);
    void open(const stillbrook::MapNode& node);

    bool clockRunning() const { return clock_.isActive(); }
    // Drops the kept still frame, so the next paint draws every layer again.
    void invalidate() {
        stillValid_ = false;
        update();
    }
    MapAmbient* ambient() const { return ambient_; }
    BestOpeningCard* card() const { return card_; }
    // The labels as last placed (none before the first paint).
    const std::map<std::int64_t, stillbrook::LabelLayout::Placed>* labels() const {
        return painter_.labels();
    }
    bool keyboardMode() const { return inputs_.keyboardMode || hasFocus(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    // The painter reads the motion's state: the glides, when each layer
    // came or went, the hover's change and the card's room.
    friend class MapPlotPainter;
    struct Glide {
        QPointF from;
        QPointF to;
        double start = 0;  // seconds on the clock
        bool rising = false;
    };
    void placeCard();
    // Where the best-opening card of that size stands.
    QRect cardPlace(QSize size) const;
    void placeAmbient();
    void tick();
    // Starts the clock when something moves, stops it when nothing does.
    void wake();
    bool moving() const;
    double now() const;
    void setHover(std::optional<std::int64_t> id);

    ShownAppModel& shown_;
    MapModel& map_;

    std::set<std::int64_t>& bestCardClosed_;
    Inputs inputs_;
    std::map<std::int64_t, Glide> glides_;
    double labelsShownAt_ = -10;
    double trailsShownAt_ = -10;
    double hoverAt_ = -10;
    std::optional<std::int64_t> hoverNow_;
    std::optional<std::int64_t> hoverBefore_;
    double leavingAt_ = -10;
    QTimer clock_;
    QElapsedTimer elapsed_;
    MapAmbient* ambient_ = nullptr;
    BestOpeningCard* card_ = nullptr;
    std::optional<QRect> cardSpace_;  // the room the labels leave for the card
    bool keepHover_ = false;          // while Escape on the map closes the details
    // The still frame: every layer but the moving ones, kept while nothing
    // changes so that the ambient child's repaints only copy it.
    QPixmap still_;
    MapPlotPainter painter_{*this};
    QPointer<QWidget> coverHost_;
    int coverWidth_ = 0;
    bool stillValid_ = false;
    bool stillDark_ = false;
};

}  // namespace quillmere
