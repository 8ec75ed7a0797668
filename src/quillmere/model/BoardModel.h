#pragma once
// The Board's part of the window's model: the keyword writes of its menus,
// rows and add field, the first run's start and the check of one cell, the
// board's filter and the change strip. The shown board itself, the selected
// cell and the landed marks are the shown app's model's (ShownAppModel.h): the map,
// the inspector and the history read them too.
//
// Built from the work hand-over, the feedback, the selection and the shown
// app's model; a job it starts is told by jobStarted. Lives on the GUI thread.
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "quillmere/model/ScreenWork.h"
#include "stillbrook/model/Enums.h"

namespace quillmere {

class Feedback;
class Handover;
class SelectionState;
class ShownAppModel;

class BoardModel : public QObject {
    Q_OBJECT
public:
    BoardModel(Handover& work, Feedback& feedback, SelectionState& selection, ShownAppModel& shown);

    // ---- Screen state ----
    std::optional<stillbrook::Verdict> boardFilter() const { return boardFilter_; }
    void setBoardFilter(std::optional<stillbrook::Verdict> verdict);
    bool changesOpen() const { return changesOpen_; }
    void setChangesOpen(bool open);
    // Keys of the change digests the user dismissed.
    std::set<std::string> dismissedDigests;
    // The board grid opens scrolled to its end (snapshot mode sets it).
    bool boardStartAtEnd = false;

    // ---- Keyword actions ----
    // Adds the phrase (as given) to the current app and checks it in every
    // market; a phrase of only spaces and tabs does nothing. `added`, when
    // given, is called on the GUI thread once the keyword is stored (a
    // refused add says why and never calls it).
    void addKeyword(const std::string& phrase, const std::string& scope, std::function<void()> added = {});
    // Starts a job that finds the keyword's local phrases and checks them.
    void localize(std::int64_t keywordId);
    // Keyword writes reload the shown app either way; a refused write shows
    // its plain sentence.
    void setKeywordHidden(std::int64_t keywordId, bool hidden);
    void setKeywordSection(std::int64_t keywordId, const std::string& section);
    void removeKeyword(std::int64_t keywordId);
    // Moves every suggested phrase of the board to "idea"; says "Kept every
    // suggested phrase" only when every one moved. Nothing without a board.
    void keepSuggested();
    // Removes a suggestion and closes its inspector.
    void removeSuggested(std::int64_t keywordId);
    // Starts the current app's first run and polls; a refusal is one toast.
    void startFirstRun();
    // Checks one keyword in one market again (today's reading not reused).
    void checkCell(std::int64_t keywordId, const std::string& storefront);
    // The sentence of the current app's newest first run when it failed.
    std::optional<std::string> firstRunProblem() const;
    // The change strip shows: a digest with changes of the shown app and
    // store, open or neither seen nor dismissed.
    bool showsChanges() const;
    // Closes the change strip until the next check: at once for this run of
    // the application and, outside snapshot mode, through the stored mark.
    void dismissChanges();

    // ---- The keyword panel's work (model/BoardModelWork.cpp) ----
    // Each is handed by the panel to the pool, which runs it on a worker.
    static ScreenWork<bool> renameKeyword(std::int64_t appId, std::int64_t keywordId,
                                          const std::string& label);
    // Stores `phrase` as the keyword's own phrase in the market named
    // `marketName`; an empty `typed` removes the market's own phrase, so
    // that it searches `label` again. Gives what to say, and whether
    // anything changed (nothing when there was no own phrase to remove).
    static ScreenWork<std::pair<std::string, bool>> setLocalPhrase(
        std::int64_t keywordId, const std::string& label, const std::string& storefront,
        const std::string& typed, const std::string& marketName, const std::string& phrase);

Q_SIGNALS:
    void boardFilterChanged();
    void changesOpenChanged();
    // A job this model started (a check, a first run, a localizing), to watch.
    void jobStarted(std::int64_t jobId);

private:
    Handover& work_;
    Feedback& feedback_;
    SelectionState& selection_;
    ShownAppModel& shown_;
    std::optional<stillbrook::Verdict> boardFilter_;
    bool changesOpen_ = false;
};

}  // namespace quillmere
