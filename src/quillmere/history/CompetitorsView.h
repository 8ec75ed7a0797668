#pragma once
// The Competitors tab of an app: the store apps that rank above it on its
// tracked phrases, most phrases beaten first (at most 40 rows, the rest
// counted), and for the chosen one the phrases and markets where it wins. A
// competitor not followed yet can be tracked from its row.
#include <QBoxLayout>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/ScreenReads.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/model/Job.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace quillmere {

class ChecksModel;
class EmptyHint;
class Feedback;
class GlassPanel;
class Handover;
class SelectionState;
class ShownAppModel;
class WholeReload;

namespace CompetitorsLogic {
inline constexpr std::size_t shownRows = 40;
// A Google Play package whose store page has not been read.
bool unnamedPackage(const stillbrook::StoreApp& app);
// The chosen competitor's id, else the first one's.
std::optional<std::string> current(const std::optional<std::string>& focus,
                                   const std::vector<stillbrook::LosingTo>& losing);
// "a · b · c · d · +2".
std::string phrasesText(const std::vector<std::string>& phrases);
// The facts line of a Google Play app.
std::string playLine(const stillbrook::StoreApp& app);
// The ratings words of a row in the shown store.
std::string ratingsText(const stillbrook::StoreApp& app, const std::string& store);
// Up to six flags of known markets, and the names of all known ones.
std::string flagsText(const std::vector<std::string>& markets);
std::string flagsHelp(const std::vector<std::string>& markets);
// "1 more apps beat you on fewer phrases." past the 40th; none up to 40.
std::optional<std::string> moreLine(std::size_t count);
// Arrow-key travel over the first 40 ids: the new id, or none when the key
// is ignored (no rows, or the current id not among them).
std::optional<std::string> step(const std::vector<stillbrook::LosingTo>& losing,
                                const std::optional<std::string>& current, int step);
// Which empty state shows: "checking", "nobody" or "none".
std::string emptyKind(const std::optional<stillbrook::Job>& active, bool hasChecks);
bool hasChecks(const std::optional<stillbrook::Board>& board);
}  // namespace CompetitorsLogic

class CompetitorsView : public QWidget {
    Q_OBJECT
public:
    CompetitorsView(ShownAppModel& shown, ChecksModel& checks, SelectionState& selection, Feedback& feedback,
                    Handover& handover, WholeReload& reload, QWidget* parent = nullptr);

    std::optional<std::string> current() const;
    std::optional<std::string> focus() const { return focus_; }
    bool listFocused() const { return listFocused_; }
    bool showsList() const;
    EmptyHint* emptyHint() const { return empty_; }
    // The rows as built, in order, and the line after them.
    int rowCount() const;
    QString moreText() const;
    // The panel's rows for the selected competitor.
    const std::vector<stillbrook::Gap>& gaps() const { return gaps_; }
    QString gapsCount() const;
    // The "Where they win" panel.
    GlassPanel* gapsPanel() const { return panel_; }
    bool loading() const { return reads_.busy(); }
    // A click on the row of this competitor.
    void choose(const std::string& id);
    // An arrow key over the list: +1 down, -1 up; whether it was handled.
    bool step(int step);
    void track(const stillbrook::LosingTo& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The list and the panel of where the chosen rival wins side by side
    // where the list's rows fit beside the panel; else the panel under the
    // list, as wide as it, so that no row is cut or scrolls sideways.
    void arrange();
    void refresh();
    void rebuildList();
    void refreshSelection();
    void loadGaps();
    void rebuildPanel();

    ShownAppModel& shown_;
    ChecksModel& checks_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    WholeReload& reload_;
    std::optional<std::string> focus_;
    bool listFocused_ = false;
    QStackedLayout* stack_ = nullptr;
    EmptyHint* empty_ = nullptr;
    QWidget* emptyHost_ = nullptr;
    QWidget* list_ = nullptr;
    QBoxLayout* columns_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* more_ = nullptr;
    GlassPanel* panel_ = nullptr;
    std::vector<stillbrook::Gap> gaps_;
    std::map<std::string, std::vector<stillbrook::Gap>> gapCache_;
    std::vector<stillbrook::LosingTo> built_;
    std::string builtStore_;
    std::string emptyShown_;
    ScreenReads reads_;
};

}  // namespace quillmere
