#pragma once
// The screen of a brainstorm entry, below its header: the best starting
// point and the next five, the Board/Map switch with the More-ideas pill, and
// the entry's board or map below. It keeps nothing but the switch: all it
// shows is the window's models', redrawn when the jobs, the board or the
// opportunities change.
#include <QWidget>
#include <cstdint>
#include <functional>

#include "quillmere/board/BrainstormState.h"

class QBoxLayout;
class QVBoxLayout;

namespace quillmere {

class ChecksModel;
class Feedback;
class Handover;
class Pill;
class Segments;
class ShownAppModel;

class BrainstormView : public QWidget {
    Q_OBJECT
public:
    // Builds the lower pane for "board" or "map"; null when that screen is
    // not available, which the pane then says.
    using PaneFactory = std::function<QWidget*(const QString& view, QWidget* parent)>;

    BrainstormView(ShownAppModel& shown, ChecksModel& checks, Feedback& feedback, Handover& handover,
                   std::int64_t appId, PaneFactory panes, QWidget* parent = nullptr);

    // "board" or "map".
    QString view() const { return view_; }
    void setView(const QString& view);
    BrainstormState state() const;
    Pill* moreIdeas() const { return pill_; }
    Segments* viewSwitch() const { return switch_; }
    QWidget* bestCard() const { return best_; }
    QWidget* runnersUpPanel() const { return runners_; }
    QWidget* lowerPane() const { return pane_; }

    // The More-ideas action: starts a brainstorm of 20 phrases unless one of
    // the entry runs (as last drawn) or a start is on its way.
    void moreIdeasClicked();
    // Selects the opportunity's cell; the inspector below opens on it.
    void open(const stillbrook::Opportunity& opportunity);

    static constexpr int ideaCount = 20;

private:
    void refresh();
    void rebuildCards(const BrainstormState& state);
    QWidget* makeBestCard(const BrainstormState& state);
    QWidget* makeRunnersUp(const BrainstormState& state);
    void showPane();

    ShownAppModel& shownApp_;
    ChecksModel& checks_;
    Feedback& feedback_;
    Handover& handover_;

    std::int64_t appId_;
    PaneFactory panes_;
    QString view_ = QStringLiteral("board");
    QBoxLayout* cardsRow_ = nullptr;
    QVBoxLayout* paneBox_ = nullptr;
    QWidget* best_ = nullptr;
    QWidget* runners_ = nullptr;
    QWidget* pane_ = nullptr;
    Pill* pill_ = nullptr;
    Segments* switch_ = nullptr;
    bool starting_ = false;
    // What the cards were built from, so an unrelated change rebuilds nothing.
    std::optional<BrainstormState> shown_;
};

}  // namespace quillmere
