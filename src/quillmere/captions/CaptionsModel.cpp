/*
 * Supplies caption ideas for each shot, the AI's where there are some and built-in ones from the
 * board's phrases otherwise, and measures them, writes them into the set and marks them live in
 * the history. Slow work goes through offThread with copies of what it needs; a callback on the
 * GUI thread then stores the result and emits changed() or measured(). The language may change
 * meanwhile, so AI answers are filed under the language they were asked for, and an outdated read
 * of the last mark is dropped. storing_, aiBusy_ and measuring_ allow one history write, one AI
 * run and one measurement at a time.
 */
#include "quillmere/captions/CaptionsModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "quillmere/model/WorkPool.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/composer/ComposerFetch.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace quillmere {

namespace P2aLoads {
// Besides measurements and AI runs this counts board building and history reads and writes. Each
// callback lowers it before testing whether the model still exists, so work that outlives its
// model is still counted down.
int pending = 0;
}

using namespace stillbrook;

namespace {

// Runs `work` on a worker and `done` with its result on the GUI thread.
template <typename Result>
void offThread(QObject* owner, std::function<Result()> work,
               std::function<void(CaptionsModel*, Result)> done) {
    // The work must not touch the owner, which may be destroyed while it runs; the guard is read
    // only back on the GUI thread, and `done` then gets null for a model that is gone.
    QPointer<QObject> guard(owner);
    workPool().start([work = std::move(work), done = std::move(done), guard] {
        Result result = work();
        // Posted to the application object and not to the model: Qt drops calls queued for a
        // destroyed receiver, and then `done` would never run and P2aLoads::pending would stay
        // raised.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [result = std::move(result), done, guard] {
                done(qobject_cast<CaptionsModel*>(guard.data()), result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

// A measurement already handed to the worker has left queue_, so it is not subtracted here; its
// own callback counts it down.
CaptionsModel::~CaptionsModel() {
    // Queued measurements never start once the model is gone.
    P2aLoads::pending -= int(queue_.size());
}

CaptionsModel::CaptionsModel(CaptionsHost host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    // Filled in before anything else, since markLive calls host_.today without testing it.
    if (!host_.today) host_.today = [] { return Clock::today(); };
    if (host_.history) {
        // Until the answer is back the switch shows on and cannot be moved.
        readingTracking_ = true;
        ++P2aLoads::pending;
        // The worker holds its own shared pointer to the core and a copy of the app's id, so the
        // read can finish even when the model is destroyed first.
        offThread<std::optional<bool>>(
            this,
            [core = host_.history, app = host_.app.id]() -> std::optional<bool> {
                try {
                    return CaptionHistory::isTracking(*core, app);
                } catch (...) {
                    Log::warn("captions: the tracking switch could not be read: " +
                              PlainError::describe(std::current_exception()));
                    return std::nullopt;
                }
            },
            [](CaptionsModel* self, std::optional<bool> tracking) {
                --P2aLoads::pending;
                if (!self) return;
                self->readingTracking_ = false;
                // An unread switch reads as on, as without a history.
                self->tracking_ = tracking.value_or(true);
                Q_EMIT self->changed();
            });
    }
    refreshMarked();
    if (host_.loadBoard) {
        ++P2aLoads::pending;
        offThread<std::optional<Board>>(
            this,
            [load = host_.loadBoard]() -> std::optional<Board> {
                try {
                    return load();
                } catch (...) {
                    // Without a board the page offers no phrases, as documented.
                    Log::warn("captions: the board was not built: " +
                              PlainError::describe(std::current_exception()));
                    return std::nullopt;
                }
            },
            [](CaptionsModel* model, std::optional<Board> board) {
                --P2aLoads::pending;
                if (!model) return;
                model->host_.board = std::move(board);
                Q_EMIT model->changed();
            });
    }
}

// The canned answer is read only for a language that has no entry in aiIdeas_ yet, so handing in
// the set again after an edit does not bring back ideas that moreIdeas has dropped.
void CaptionsModel::setSet(std::optional<ShotSet> set) {
    set_ = std::move(set);
    if (host_.aiAnswer) {
        // The snapshot mode's canned answer stands for the current language.
        if (auto value = AIRunner::extractJSON(*host_.aiAnswer); value && !aiIdeas_.count(locale_)) {
            storeAIAnswer(*value, locale_, set_ ? int(set_->shots.size()) : 0);
        }
    }
    Q_EMIT changed();
}

void CaptionsModel::setLocale(const std::string& locale) {
    if (locale == locale_) return;
    locale_ = locale;
    refreshMarked();
    Q_EMIT changed();
}

// A country found through the app's own markets wins, then the first storefront listed for the
// language, then "us", so the result is never without a storefront.
std::string CaptionsModel::storefront(const std::string& locale) const {
    if (auto country = ComposerFetch::country(locale, host_.app.markets)) return *country;
    auto served = Markets::storefronts(locale);
    return served.empty() ? "us" : served.front().code;
}

CaptionPhrases::Tiers CaptionsModel::tiers(const std::string& locale) const {
    if (!host_.board) return {};
    return CaptionPhrases::from(*host_.board, storefront(locale), 6);
}

std::vector<std::string> CaptionsModel::phraseTexts(const std::string& locale) const {
    auto t = tiers(locale);
    std::vector<std::string> out;
    for (const auto& p : t.winning) out.push_back(p.phrase);
    for (const auto& p : t.close) out.push_back(p.phrase);
    return out;
}

// Judged per language, not per shot: one shot with AI ideas is enough, while others may still show
// built-in ones. It turns false again once moreIdeas has erased the last shot's entry.
bool CaptionsModel::usingAI() const {
    auto found = aiIdeas_.find(locale_);
    return found != aiIdeas_.end() && !found->second.empty();
}

std::string CaptionsModel::ideasProvider() const {
    if (!usingAI()) return {};
    auto found = aiAuthors_.find(locale_);
    return found == aiAuthors_.end() ? ai().provider : found->second;
}

ShotText CaptionsModel::text(const Shot& shot, const std::string& locale) const {
    auto found = shot.texts.find(locale);
    return found == shot.texts.end() ? ShotText{} : found->second;
}

// A non-empty AI list for this shot's index in the current language is returned as it is.
// Otherwise the ideas are built from two board phrases, chosen by the shot's position and by how
// often moreIdeas was asked for it.
std::vector<CaptionIdea> CaptionsModel::ideas(int index, const Shot& shot) const {
    if (auto lang = aiIdeas_.find(locale_); lang != aiIdeas_.end()) {
        if (auto list = lang->second.find(index); list != lang->second.end() && !list->second.empty()) {
            return list->second;
        }
    }
    auto t = tiers(locale_);
    std::size_t n = (!set_ || set_->shots.size() <= 1) ? 1 : set_->shots.size();
    int turn = turns_.count(shot.id) ? turns_.at(shot.id) : 0;
    // At least 7, because n is never below 1, so the modulo below cannot divide by zero. The
    // indexing relies on assign returning c slots.
    std::size_t c = n + 6;
    auto phraseSlots = CaptionPhrases::assign(t.winning, t.close, c);
    // With 3 shots c is 9: index 2 at turn 0 takes slot 2, at turn 1 slot 3, and at turn 7 it
    // wraps round to slot 0.
    std::size_t start = static_cast<std::size_t>(index + turn);
    const auto& main = phraseSlots[start % c];
    std::optional<CaptionPhrase> alt;
    auto textOf = [](const std::optional<CaptionPhrase>& p) {
        return p ? std::optional(p->phrase) : std::nullopt;
    };
    // Walks once round the other slots for the first whose phrase differs from the main one, so
    // that the two are not the same phrase. When all slots agree, alt stays empty.
    for (std::size_t k = 1; k < c; ++k) {
        const auto& slot = phraseSlots[(start + k) % c];
        if (textOf(slot) != textOf(main)) {
            alt = slot;  // empty when the first slot that differs is empty
            break;
        }
    }
    ShotText shotText = text(shot, locale_);
    return CaptionRules::ideas(main, alt, shotText.label.value_or(""), shotText.figure, shotText.figureLabel,
                               static_cast<std::size_t>(index + 2 * turn), locale_);
}

// Dropping the AI list makes ideas() fall back to the built-in ones for this shot, and the raised
// turn moves them on to other slots. Other shots and languages keep their AI ideas; the turn
// belongs to the shot and so counts in every language.
void CaptionsModel::moreIdeas(const Shot& shot, int index) {
    if (auto lang = aiIdeas_.find(locale_); lang != aiIdeas_.end()) lang->second.erase(index);
    ++turns_[shot.id];
    Q_EMIT changed();
}

// The template is part of the key, so a shot moved to another template is measured anew instead of
// showing the old verdict. Without a set that part is empty.
std::string CaptionsModel::fitKey(const Shot& shot, const CaptionIdea& idea) const {
    std::string tpl = set_ ? set_->templateId(shot) : std::string();
    return locale_ + "|" + std::to_string(shot.id) + "|" + tpl + "|" + idea.caption + "|" + idea.subline;
}

CaptionFit CaptionsModel::fit(const Shot& shot, const CaptionIdea& idea) {
    std::string key = fitKey(shot, idea);
    if (auto found = fits_.find(key); found != fits_.end()) return found->second;
    // A request that already waits is not queued a second time, however often the row asks while
    // it is drawn.
    for (const auto& entry : queue_) {
        if (entry.key == key) return CaptionFit::checking();
    }
    queue_.push_back({key, shot, idea.caption, idea.subline, locale_});
    // Counted from the queue on, so that a waiting measurement counts too.
    ++P2aLoads::pending;
    // Deferred to the event loop so that fit() returns at once to its caller. With the model as
    // context, the timer does not fire after the model is destroyed.
    QTimer::singleShot(0, this, [this] { pump(); });
    return CaptionFit::checking();
}

// Takes the oldest request, and its callback calls pump again, so one timer shot can drain the
// whole queue. Without a set the requests stay queued.
void CaptionsModel::pump() {
    if (measuring_ || queue_.empty() || !set_) return;
    measuring_ = true;
    Pending entry = queue_.front();
    queue_.pop_front();
    auto measure = host_.measure;
    auto context = host_.context;
    // The worker measures against a copy, so edits made on the GUI thread meanwhile do not reach
    // it.
    ShotSet set = *set_;
    offThread<CaptionFit>(
        this,
        [measure, context, set, entry] {
            if (measure) return measure(set, entry.shot, entry.locale, entry.caption, entry.subline);
            return CaptionFitter::measure(set, entry.shot, entry.locale, entry.caption, entry.subline,
                                          context);
        },
        [key = entry.key](CaptionsModel* self, CaptionFit fit) {
            --P2aLoads::pending;
            if (!self) return;
            self->fits_[key] = fit;
            self->measuring_ = false;
            Q_EMIT self->measured();
            self->pump();
        });
}

// The one way captions and labels are written: the edit works on a copy of the current language's
// text, or on an empty one when the shot has none, and the result is stored back. The host hears
// of the new set before the views do. An unknown id or a missing set changes nothing.
void CaptionsModel::editText(std::int64_t shotId, const std::function<void(ShotText&)>& edit) {
    if (!set_) return;
    for (auto& shot : set_->shots) {
        if (shot.id != shotId) continue;
        ShotText text = shot.texts.count(locale_) ? shot.texts.at(locale_) : ShotText{};
        edit(text);
        shot.texts[locale_] = text;
        if (host_.setChanged) host_.setChanged(*set_);
        Q_EMIT changed();
        return;
    }
}

// Only the id of `shot` is used, since the shot edited is the one in set_. Label and figure keep
// their values.
void CaptionsModel::apply(const CaptionIdea& idea, const Shot& shot) {
    editText(shot.id, [&](ShotText& text) {
        text.caption = idea.caption;
        text.subcaption = idea.subline;
    });
}

void CaptionsModel::setLabel(std::int64_t shotId, const std::string& label) {
    editText(shotId,
             [&](ShotText& text) { text.label = label.empty() ? std::nullopt : std::optional(label); });
}

// Both texts must match exactly, so a caption edited by hand after apply no longer counts as the
// current idea.
bool CaptionsModel::isCurrent(const CaptionIdea& idea, const Shot& shot) const {
    auto found = shot.texts.find(locale_);
    if (found == shot.texts.end()) return false;
    return found->second.caption == idea.caption && found->second.subcaption == idea.subline;
}

std::optional<std::string> CaptionsModel::carried(const Shot& shot) const {
    ShotText t = text(shot, locale_);
    return CaptionTagger::carried(phraseTexts(locale_), t.caption, t.subcaption, locale_);
}

// An answer without usable ideas still leaves an entry for the language, which keeps setSet from
// reading the canned answer again.
void CaptionsModel::storeAIAnswer(const nlohmann::json& answer, const std::string& locale, int shots) {
    aiIdeas_[locale] = CaptionAI::parse(answer, phraseTexts(locale), locale, shots);
    aiAuthors_[locale] = ai().provider;
}

void CaptionsModel::askAI() {
    if (!set_ || aiBusy_) return;
    // Language, phrases, shot count and provider are fixed here, so the answer is parsed and filed
    // for what was asked even when the user switches language or provider during the run.
    std::string locale = locale_;
    auto t = tiers(locale);
    std::vector<CaptionPhrase> all = t.winning;
    all.insert(all.end(), t.close.begin(), t.close.end());
    // One slot per shot, so that phraseSlots[i] below belongs to shot i; a shot whose slot is
    // empty is briefed without a phrase.
    auto phraseSlots = CaptionPhrases::assign(t.winning, t.close, set_->shots.size());
    std::vector<CaptionAI::ShotBrief> briefs;
    for (std::size_t i = 0; i < set_->shots.size(); ++i) {
        ShotText st = text(set_->shots[i], locale);
        briefs.push_back({int(i), st.label.value_or(""), ComposerEngine::plainText(st.caption),
                          phraseSlots[i] ? std::optional(phraseSlots[i]->phrase) : std::nullopt});
    }
    std::string prompt = CaptionAI::prompt(host_.app.name, host_.app.brief, locale, briefs, all, false);
    std::vector<std::string> phrases = phraseTexts(locale);
    int shots = int(set_->shots.size());
    CaptionsAI choice = ai();
    std::string name = AIRunner::displayName(choice.provider);
    aiBusy_ = true;
    aiNote_.reset();
    ++P2aLoads::pending;
    Q_EMIT changed();

    struct Outcome {
        std::optional<nlohmann::json> answer;
        std::string error;
    };
    auto run = host_.runAI;
    offThread<Outcome>(
        this,
        [run, prompt, choice] {
            try {
                // Thrown inside the try, so a missing runner ends as a note on the page like any
                // failed run, and aiBusy_ is released the same way.
                if (!run) throw stillbrook::RefusalError("No AI is connected.");
                return Outcome{run(prompt, choice), {}};
            } catch (...) {
                return Outcome{std::nullopt, PlainError::describe(std::current_exception())};
            }
        },
        [locale, phrases, shots, name, provider = choice.provider](CaptionsModel* self, Outcome outcome) {
            --P2aLoads::pending;
            if (!self) return;
            if (outcome.answer) {
                auto ideas = CaptionAI::parse(*outcome.answer, phrases, locale, shots);
                bool none = ideas.empty();
                // Replaces the language's earlier ideas even when the new answer holds none, and
                // the built-in ideas then show. A failed run leaves the earlier ideas in place.
                self->aiIdeas_[locale] = std::move(ideas);
                self->aiAuthors_[locale] = provider;
                self->aiNote_ = none ? std::optional(name + " gave no usable ideas. The built-in ideas stay.")
                                     : std::nullopt;
            } else {
                self->aiNote_ = name + " could not write ideas: " + outcome.error;
            }
            self->aiBusy_ = false;
            Q_EMIT self->changed();
        });
}

// Ignored while another history write or read is under way. tracking_ changes only after the value
// is stored; after a refusal it keeps its old value, and the closing changed() lets the views show
// that again.
void CaptionsModel::setTracking(bool on) {
    if (!host_.history || storing_ || readingHistory()) return;
    storing_ = true;
    ++P2aLoads::pending;
    Q_EMIT changed();
    // What went wrong, in a sentence; none when stored.
    using Refusal = std::optional<std::string>;
    offThread<Refusal>(
        this,
        [core = host_.history, app = host_.app.id, on]() -> Refusal {
            try {
                CaptionHistory::setTracking(*core, app, on);
                return std::nullopt;
            } catch (...) {
                return PlainError::describe(std::current_exception());
            }
        },
        [on](CaptionsModel* self, Refusal refused) {
            --P2aLoads::pending;
            if (!self) return;
            self->storing_ = false;
            if (refused) {
                Log::warn("captions: the tracking switch could not be stored: " + *refused);
                if (self->host_.flash) self->host_.flash(qs(*refused));
            } else {
                self->tracking_ = on;
            }
            Q_EMIT self->changed();
        });
}

void CaptionsModel::markLive() {
    if (!set_ || !host_.history || storing_ || readingHistory()) return;
    if (host_.saveSoon) host_.saveSoon();
    // The text of the last known mark is handed on as the previous one. The readingHistory() test
    // above is needed for this: during a read lastMarked_ is empty and would pass for a language
    // never marked.
    std::optional<std::string> previous = lastMarked_ ? lastMarked_->new_ : std::nullopt;
    storing_ = true;
    ++P2aLoads::pending;
    Q_EMIT changed();
    struct Marked {
        std::optional<ChangeEntry> last;
        std::optional<std::string> refused;
    };
    offThread<Marked>(
        this,
        [core = host_.history, app = host_.app.id, set = *set_, locale = locale_, previous,
         today = host_.today()]() -> Marked {
            try {
                CaptionHistory::markLive(*core, app, set, locale, previous, today);
                // Read back after the write, so the page shows the entry the history holds and not
                // one assembled here.
                return Marked{CaptionHistory::lastMarked(*core, app, locale), std::nullopt};
            } catch (...) {
                return Marked{std::nullopt, PlainError::describe(std::current_exception())};
            }
        },
        [locale = locale_](CaptionsModel* self, Marked marked) {
            --P2aLoads::pending;
            if (!self) return;
            self->storing_ = false;
            if (marked.refused) {
                Log::warn("captions: the live captions could not be marked: " + *marked.refused);
                if (self->host_.flash) self->host_.flash(qs(*marked.refused));
                Q_EMIT self->changed();
                return;
            }
            // Another language chosen meanwhile has its own last mark; a
            // read of it on its way is older than this answer.
            if (self->locale_ == locale) {
                self->lastMarked_ = marked.last;
                // Raising the count makes a read still on its way fail its check in refreshMarked.
                // That read will then not clear readingMark_, so it is cleared here.
                ++self->markReads_;
                self->readingMark_ = false;
            }
            if (self->host_.flash)
                self->host_.flash(
                    "Marked in History. Rank for the carried phrases will show before and after.");
            Q_EMIT self->changed();
        });
}

void CaptionsModel::refreshMarked() {
    // Another language's mark is never shown for this one while it is read.
    lastMarked_.reset();
    const int read = ++markReads_;
    readingMark_ = false;
    if (!host_.history) return;
    readingMark_ = true;
    ++P2aLoads::pending;
    offThread<std::optional<ChangeEntry>>(
        this,
        [core = host_.history, app = host_.app.id, locale = locale_] {
            return CaptionHistory::lastMarked(*core, app, locale);
        },
        [read](CaptionsModel* self, std::optional<ChangeEntry> last) {
            --P2aLoads::pending;
            // If read 5 is for one language and a switch starts read 6, the answer to 5 is dropped
            // whichever arrives first. readingMark_ is left alone, because it now belongs to read
            // 6.
            if (!self || read != self->markReads_) return;
            self->readingMark_ = false;
            self->lastMarked_ = std::move(last);
            Q_EMIT self->changed();
        });
}

}  // namespace quillmere
