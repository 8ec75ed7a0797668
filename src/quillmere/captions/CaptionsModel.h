#pragma once
// The model behind the captions page: built-in and AI caption ideas per
// shot, a fit verdict per idea (measured on a worker, one at a time, results
// posted back to the GUI thread and kept), the board phrase a caption
// carries, and the went-live marks in History. Lives on the GUI thread.
//
// It serves one screenshot set of one app. What it needs of the composer and
// of the app comes in through CaptionsHost: the host hands the current set
// and language in with setSet and setLocale, and hears of every caption or
// label the page writes through CaptionsHost::setChanged, so that it can
// publish the set and schedule its save.
#include <QImage>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/board/Board.h"
#include "stillbrook/captions/CaptionAI.h"
#include "stillbrook/captions/CaptionFit.h"
#include "stillbrook/captions/CaptionRules.h"
#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

// Caption measurements and AI caption runs in flight, for the snapshot mode,
// which waits until it is zero. GUI thread only.
namespace P2aLoads {
extern int pending;
}

namespace PreviewHooks {
// Set by the snapshot mode: an AI answer of caption ideas that a new captions
// page reads instead of asking an AI; none in every other run.
inline std::optional<std::string> aiAnswer;
}  // namespace PreviewHooks

// The chosen AI provider, its model, and whether it can be used now.
struct CaptionsAI {
    std::string provider;
    std::optional<std::string> model;
    bool ready = false;
};

struct CaptionsHost {
    stillbrook::TrackedApp app;  // id, name, brief and markets are read
    // The app's App Store board (hidden keywords left out); none when it could
    // not be built: then no phrases are offered.
    std::optional<stillbrook::Board> board;
    // Builds that board; called once, on a worker thread, when the model is
    // made, and its answer replaces `board` (none when it throws). Empty:
    // `board` stands.
    std::function<std::optional<stillbrook::Board>()> loadBoard;
    // The core that keeps the caption history; none: tracking reads as on
    // and nothing can be marked. It is read and written on workers only:
    // the tracking switch, "Mark live" and the last mark of a language.
    std::shared_ptr<stillbrook::Wrenlow> history;
    // The render context of the app (name, icon, screen files).
    stillbrook::ComposerContext context{"", std::nullopt, stillbrook::ScreenFiles(std::filesystem::path())};
    // The AI chosen in Settings now: asked at each use, so a change made in
    // Settings counts from the next request on. Empty: no AI.
    std::function<CaptionsAI()> ai;
    // Runs a prompt whose answer must be JSON through that provider and
    // model; called on a worker thread; throws with a plain sentence.
    std::function<nlohmann::json(const std::string& prompt, const CaptionsAI& ai)> runAI;
    // Measures one caption; called on a worker thread. Empty: the shared
    // renderer through CaptionFitter::measure with `context`.
    std::function<stillbrook::CaptionFit(const stillbrook::ShotSet&, const stillbrook::Shot&,
                                         const std::string& locale, const std::string& caption,
                                         const std::string& subline)>
        measure;
    // The page changed the set (a caption, subline or label): publish it and
    // schedule the save.
    std::function<void(const stillbrook::ShotSet&)> setChanged;
    // Start writing the set to the database now, with no wait for the
    // edit delay.
    std::function<void()> saveSoon;
    // A short sentence as the window's toast.
    std::function<void(const QString&)> flash;
    // The shot drawn at the required size in the language, 296 pixels wide;
    // none while it is not drawn yet.
    std::function<std::optional<QImage>(const stillbrook::ShotSet&, const stillbrook::Shot&,
                                        const std::string& locale)>
        picture;
    // A canned AI answer of caption ideas (snapshot mode); none in a normal run.
    std::optional<std::string> aiAnswer;
    // Today's day text, "yyyy-MM-dd".
    std::function<std::string()> today;
};

class CaptionsModel : public QObject {
    Q_OBJECT
public:
    explicit CaptionsModel(CaptionsHost host, QObject* parent = nullptr);
    ~CaptionsModel() override;

    const CaptionsHost& host() const { return host_; }
    const std::optional<stillbrook::ShotSet>& set() const { return set_; }
    const std::string& locale() const { return locale_; }
    // The host's current set and language. A new language re-reads its mark.
    void setSet(std::optional<stillbrook::ShotSet> set);
    void setLocale(const std::string& locale);

    // The storefront whose board column feeds the captions of a language.
    std::string storefront(const std::string& locale) const;
    stillbrook::CaptionPhrases::Tiers tiers(const std::string& locale) const;
    // Winning first, then close.
    std::vector<std::string> phraseTexts(const std::string& locale) const;

    // The host's AI choice as it stands now.
    CaptionsAI ai() const { return host_.ai ? host_.ai() : CaptionsAI{}; }
    bool aiReady() const { return ai().ready; }
    // The AI chosen in Settings may have changed: the views read it again.
    void aiChanged() { Q_EMIT changed(); }
    bool usingAI() const;
    // The provider whose ideas are shown in the current language: the one
    // asked then, which Settings may have changed since. Empty without them.
    std::string ideasProvider() const;
    bool aiBusy() const { return aiBusy_; }
    const std::optional<std::string>& aiNote() const { return aiNote_; }
    bool tracking() const { return tracking_; }
    // The tracking switch or a mark is being written.
    bool storing() const { return storing_; }
    // Whether a read of the tracking switch or of the language's last mark
    // is still on its way: nothing is written over what is not shown yet.
    bool readingHistory() const { return readingTracking_ || readingMark_; }
    const std::optional<stillbrook::ChangeEntry>& lastMarked() const { return lastMarked_; }

    std::vector<stillbrook::CaptionIdea> ideas(int index, const stillbrook::Shot& shot) const;
    void moreIdeas(const stillbrook::Shot& shot, int index);
    std::string fitKey(const stillbrook::Shot& shot, const stillbrook::CaptionIdea& idea) const;
    // The stored verdict, or checking while it is queued or measured (queued
    // on the first request; the measurement starts on the next turn).
    stillbrook::CaptionFit fit(const stillbrook::Shot& shot, const stillbrook::CaptionIdea& idea);
    void apply(const stillbrook::CaptionIdea& idea, const stillbrook::Shot& shot);
    bool isCurrent(const stillbrook::CaptionIdea& idea, const stillbrook::Shot& shot) const;
    std::optional<std::string> carried(const stillbrook::Shot& shot) const;
    // The shot's text in a language, empty when it has none.
    stillbrook::ShotText text(const stillbrook::Shot& shot, const std::string& locale) const;
    // The shot's label in the current language; empty text stores none.
    void setLabel(std::int64_t shotId, const std::string& label);

    void askAI();
    void setTracking(bool on);
    void markLive();
    void refreshMarked();

Q_SIGNALS:
    // Any published value changed (ideas, AI state, tracking, marks, the set
    // or the language).
    void changed();
    // A fit verdict came in. Only the rows that show it are drawn again:
    // verdicts come in one by one as rows scroll into view, and a page
    // rebuilt at each would take the control under the keys away.
    void measured();

private:
    struct Pending {
        std::string key;
        stillbrook::Shot shot;
        std::string caption;
        std::string subline;
        std::string locale;
    };
    void pump();
    void editText(std::int64_t shotId, const std::function<void(stillbrook::ShotText&)>& edit);
    void storeAIAnswer(const nlohmann::json& answer, const std::string& locale, int shots);

    CaptionsHost host_;
    std::optional<stillbrook::ShotSet> set_;
    std::string locale_ = "en-US";
    bool aiBusy_ = false;
    std::optional<std::string> aiNote_;
    std::map<std::string, std::map<int, std::vector<stillbrook::CaptionIdea>>> aiIdeas_;
    // Per language, the provider that wrote its ideas.
    std::map<std::string, std::string> aiAuthors_;
    std::map<std::int64_t, int> turns_;
    std::map<std::string, stillbrook::CaptionFit> fits_;
    bool tracking_ = true;
    bool storing_ = false;
    bool readingTracking_ = false;
    bool readingMark_ = false;
    std::optional<stillbrook::ChangeEntry> lastMarked_;
    // Counts the reads of the last mark: only the newest one is taken in.
    int markReads_ = 0;
    std::deque<Pending> queue_;
    bool measuring_ = false;
};

}  // namespace quillmere
