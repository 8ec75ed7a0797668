// Step 2 of the optimize workflow: one proposed listing per locale that the
// app's markets search, adapted by the AI from the chosen main listing, with
// the keyword fields of all locales shared out first; and the edits of one
// locale's proposal afterwards.
#include <algorithm>
#include <set>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/audits/AuditAnswers.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/audits/private/AuditSupport.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/markets/StorefrontIndex.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextLists.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Allocator.h"

namespace stillbrook {

namespace {

constexpr std::int64_t keywordLimit = 100;
// Shown when the commit in auditLocalize finds another chosen listing or main locale than the run
// started from.
constexpr std::string_view mainChanged =
    "The main listing changed while Step 2 ran, so its proposals were not saved. Run Step 2 again.";

void appendOnce(std::vector<std::string>& list, const std::string& code) {
    TextTools::addOnce(list, code);
}

// What Step 2 plans before its first AI call.
struct LocalePlan {
    // The locales besides the main one that share the keywords, whether or not this run writes a
    // proposal for them.
    std::vector<std::string> localeList;
    // The locales the AI is asked about in this run, in order. They are all of localeList, or just
    // the named ones.
    std::vector<std::string> targets;
    std::vector<Allocator::Candidate> candidates;
    // Keyed by locale and worked out over the main locale and the whole localeList, so a run for
    // one locale still respects the others' shares.
    std::map<std::string, Allocator::Field> allocation;
};

// Lists the locales that take part besides the main one. The order matters, because a full run
// asks the AI in this order and later locales see the words of earlier ones.
std::vector<std::string> localeList(const TrackedApp& app, const Audit& start,
                                    const std::optional<std::vector<std::string>>& named) {
    auto list = StorefrontIndexMap::locales(app.markets);
    appendOnce(list, "en-GB");
    // The App Store's US storefront also indexes the Spanish (Mexico) listing, so that locale is
    // worth a proposal when the app sells there.
    if (std::find(app.markets.begin(), app.markets.end(), "us") != app.markets.end())
        appendOnce(list, "es-MX");
    // A run for named locales also counts those that already have a proposal, so the keywords are
    // shared out with them in mind. A full run leaves out a stored locale that the markets no
    // longer call for.
    if (named) {
        for (const auto& code : *named) appendOnce(list, code);
        for (const auto& [code, proposal] : start.locales) appendOnce(list, code);
    }
    // This comes last because any step above may have added the main locale, which is the source
    // of the proposals and not a target.
    std::erase(list, start.mainLocale);
    return list;
}

// Gathers the measured phrases to share out: the latest check of each keyword in each storefront,
// then the audit's own measures. Nothing is merged here, so a phrase found in both sources appears
// twice.
std::vector<Allocator::Candidate> candidates(
    const Audit& start, const std::map<std::int64_t, std::map<std::string, CheckRecord>>& checks,
    const std::vector<Keyword>& keywords) {
    std::map<std::int64_t, const Keyword*> byId;
    // The map points into the caller's keywords, which must outlive it; it isn't used beyond this
    // function.
    for (const auto& k : keywords) byId[k.id] = &k;
    std::vector<Allocator::Candidate> out;
    for (const auto& [keywordId, byFront] : checks) {
        for (const auto& [front, check] : byFront) {
            std::optional<bool> english;
            auto k = byId.find(keywordId);
            // Decides whether a reading is for an English phrase. It is when the storefront was
            // checked with the keyword's own label and the keyword isn't local. Otherwise a
            // storefront whose first locale is, say, "de-DE" gives false, and one starting with
            // "en-GB" leaves it open.
            if (k != byId.end() && k->second->scope != "local" &&
                TextTools::norm(check.term) == k->second->label) {
                english = true;
            } else if (const Storefront* s = Markets::find(front)) {
                // A storefront without locales counts as English here, which leaves the answer
                // open instead of claiming false.
                const std::string first = s->locales.empty() ? "en-US" : s->locales.front();
                if (!first.starts_with("en")) english = false;
            }
            // Missing demand stays unset, so it can be told from a measured 0. Missing difficulty
            // becomes 50.
            out.push_back({check.term, front,
                           check.demand ? std::optional<std::int64_t>(*check.demand) : std::nullopt,
                           check.difficulty.value_or(50), english});
        }
    }
    // These measures aren't matched to a keyword, so their language is left open.
    for (const auto& [key, m] : start.measures)
        out.push_back({m.phrase, m.storefront,
                       m.demand ? std::optional<std::int64_t>(*m.demand) : std::nullopt, m.difficulty,
                       std::nullopt});
    return out;
}

// Works out the whole run from data already read, without calling the AI or writing anything. The
// caller must have made sure that start.chosen is set, since it is dereferenced here.
LocalePlan plan(const TrackedApp& app, const Audit& start,
                const std::optional<std::vector<std::string>>& named,
                const std::map<std::string, Listing>& listings,
                const std::map<std::int64_t, std::map<std::string, CheckRecord>>& checks,
                const std::vector<Keyword>& keywords, const std::vector<ProbeReading>& probes) {
    LocalePlan p;
    p.localeList = localeList(app, start, named);
    if (named) {
        // The main locale is dropped from the named ones. Naming only that locale leaves no
        // targets, and the run then makes no AI call.
        for (const auto& code : *named)
            if (code != start.mainLocale) p.targets.push_back(code);
    } else {
        p.targets = p.localeList;
    }
    p.candidates = candidates(start, checks, keywords);
    std::map<std::string, Allocator::Visible> visible;
    visible[start.mainLocale] = {start.chosen->name, start.chosen->subtitle};
    for (const auto& code : p.localeList) {
        auto it = listings.find(code);
        const Listing* l = it == listings.end() ? nullptr : &it->second;
        // A locale without a listing of its own is taken to show the main listing's name and an
        // empty subtitle.
        visible[code] = {l && l->name ? *l->name : start.chosen->name, l && l->subtitle ? *l->subtitle : ""};
    }
    // The main locale is put back for the allocation, because its keyword field shares the same
    // storefronts.
    std::vector<std::string> locales{start.mainLocale};
    locales.insert(locales.end(), p.localeList.begin(), p.localeList.end());
    p.allocation = Allocator::allocate(app.markets, locales, app.primaryLocale, visible, p.candidates, probes,
                                       keywordLimit);
    return p;
}

// The words that the storefronts serving a locale already index from the
// main listing or another locale's proposal.
std::vector<std::string> reservedWords(const std::string& locale, const std::vector<std::string>& served,
                                       const LocalePlan& p, const TrackedApp& app, const Audit& start,
                                       const std::map<std::string, LocaleProposal>& made) {
    std::vector<std::string> appLocales{start.mainLocale};
    appLocales.insert(appLocales.end(), p.localeList.begin(), p.localeList.end());
    // A set, because several storefronts can read the same locale and would otherwise repeat its
    // words.
    std::set<std::string> out;
    auto add = [&out](const ListingFields& f) {
        for (auto& w : f.indexedWords()) out.insert(std::move(w));
    };
    for (const auto& front : served) {
        for (const auto& claim : StorefrontIndexMap::reads(front, appLocales, app.primaryLocale, {})) {
            // Only a refuted claim is ignored; one of any other status still reserves its words.
            // The locale's own words are skipped, since they are what is being rewritten.
            if (claim.status == IndexClaim::Status::refuted || claim.locale == locale) continue;
            // The newest text wins: a proposal from this run comes before the one stored when the
            // run began. If fr-FR was done first and shares a storefront with en-GB, en-GB gets
            // the new fr-FR words as reserved. A locale with neither reserves nothing.
            if (claim.locale == start.mainLocale)
                add(*start.chosen);
            else if (auto m = made.find(claim.locale); m != made.end())
                add(m->second.fields);
            else if (auto s = start.locales.find(claim.locale); s != start.locales.end())
                add(s->second.fields);
        }
    }
    return {out.begin(), out.end()};
}

}  // namespace

// Runs in three phases: read everything and plan, ask the AI locale by locale, then commit in one
// transaction. The audit read at the start serves as the snapshot against which the commit detects
// edits made meanwhile. One failed locale doesn't end the run.
Audit AuditWork::auditLocalize(std::int64_t appId, const std::optional<std::vector<std::string>>& locales,
                               const std::optional<std::string>& request,
                               const std::optional<nlohmann::json>& ai, std::optional<std::int64_t> jobId,
                               std::stop_token stop) {
    // Unknown codes are refused before anything is read or any AI call is paid for.
    if (locales) KnownCodes::requireLocales(*locales);
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    const Audit start = auditRows_.audit(appId);
    if (!start.chosen) throw RefusalError("Choose the main listing first");
    const auto listings = listingRows_.listings(appId);
    const auto checks = readingRows_.latestChecks(appId, "ios");
    const auto keywords = keywordRows_.keywords(appId, true);
    const auto probes = listingRows_.probes(appId);
    // An empty list means the same as no list: a full run. From here on, named alone tells the two
    // kinds of run apart.
    const std::optional<std::vector<std::string>> named =
        locales && !locales->empty() ? locales : std::optional<std::vector<std::string>>();
    const LocalePlan p = plan(*app, start, named, listings, checks, keywords, probes);
    const auto [provider, model] = aiConfig(ai);

    std::map<std::string, LocaleProposal> made;
    std::vector<std::string> failures;
    bool madeAny = false;
    const int total = static_cast<int>(p.targets.size());
    for (int i = 0; i < total; ++i) {
        const std::string& locale = p.targets[static_cast<std::size_t>(i)];
        if (stop.stop_requested()) break;  // the facade is closing: keep what was made
        if (jobId) {
            // A stop leaves the loop instead of throwing, so the proposals made so far still reach
            // the commit. Locales not yet reached aren't recorded as failures.
            if (jobRows_.stopRequested(*jobId)) break;
            auditsupport::reportItem(jobRows_, *jobId, i, total, Locales::languageName(locale));
        }
        auto allocated = p.allocation.find(locale);
        // A target can be without a share. It then has no served storefronts, so no tested phrases
        // or reserved words go into the prompt, but the AI is still asked.
        const Allocator::Field* field = allocated == p.allocation.end() ? nullptr : &allocated->second;
        const std::vector<std::string> served = field ? field->servedStorefronts : std::vector<std::string>{};
        const auto reserved = reservedWords(locale, served, p, *app, start, made);
        std::vector<PhraseMeasure> tested;
        bool englishRead = false;
        for (const auto& c : p.candidates) {
            // Only readings from storefronts that serve this locale are passed on, as demand
            // elsewhere says nothing about it.
            if (std::find(served.begin(), served.end(), c.storefront) == served.end()) continue;
            tested.push_back(
                PhraseMeasure{c.phrase, c.storefront, std::nullopt,
                              c.demand ? std::optional<int>(static_cast<int>(*c.demand)) : std::nullopt, "",
                              static_cast<int>(c.difficulty), ""});
            // This takes a phrase known to be English with demand above zero. An open language or
            // an unmeasured demand doesn't count.
            if (c.isEnglish == true && c.demand && *c.demand > 0) englishRead = true;
        }
        // The request is added to a copy, so it affects this run and isn't saved with the app.
        std::string brief = app->brief;
        if (request) brief += "\nOwner request: " + *request;
        std::optional<Listing> current;
        if (auto it = listings.find(locale); it != listings.end()) current = it->second;
        const std::string prompt =
            Prompts::localizeListing(app->name, brief, *start.chosen, locale, served, tested,
                                     start.chosen->indexedWords(), reserved, current, englishRead);
        // Locales run one after another, with no lock held while the AI works.
        nlohmann::json answer;
        try {
            answer = ai_->runJSON(prompt, provider, model, jobId, stop);
        } catch (const std::exception&) {
            // The run names the failed locales at its end and goes on with the others.
            failures.push_back(locale);
            continue;
        }
        // Valid JSON of the wrong shape, such as a list, counts as a failure too, and an earlier
        // proposal stays in place.
        if (!answer.is_object()) {
            failures.push_back(locale);
            continue;
        }
        // Unset parts of the live listing become empty text, while a locale without a live listing
        // passes no fields at all.
        std::optional<ListingFields> currentFields;
        if (current)
            currentFields = ListingFields{current->name.value_or(""), current->subtitle.value_or(""),
                                          current->keywords.value_or(""), std::nullopt, std::nullopt};
        // Storing the proposal here also makes its words visible to reservedWords for the locales
        // that follow.
        made[locale] =
            AuditAnswers::localeProposal(locale, answer, *start.chosen, field, reserved, currentFields);
        madeAny = true;
    }

    return db_->transaction([&] {
        // The audit is read afresh because it could be edited while the AI worked. If the main
        // listing differs, the exception leaves before saveAudit and the run's proposals are
        // dropped, as they were adapted from text no longer chosen.
        Audit stored = auditRows_.audit(appId);
        if (!stored.chosen || *stored.chosen != *start.chosen || stored.mainLocale != start.mainLocale)
            throw RefusalError(std::string(mainChanged));
        for (const auto& [locale, fresh] : made) {
            auto s = stored.locales.find(locale);
            auto e = start.locales.find(locale);
            // A new proposal is stored only if the locale is as it was at the start: absent both
            // times, or present and equal. If de-DE had no proposal at first and auditLocaleSet
            // added one during the run, the edit is kept and the AI's version dropped.
            const bool sPresent = s != stored.locales.end(), ePresent = e != start.locales.end();
            if ((!sPresent && !ePresent) || (sPresent && ePresent && s->second == e->second))
                stored.locales[locale] = fresh;
        }
        // A named run merges its results and leaves the allocation and failures of other locales
        // alone. A target that got no share loses its old entry, so no outdated phrases remain.
        if (named) {
            auto allocation = stored.allocation.value_or(std::map<std::string, std::vector<std::string>>{});
            for (const auto& t : p.targets) {
                if (auto a = p.allocation.find(t); a != p.allocation.end())
                    allocation[t] = a->second.phrases;
                else
                    allocation.erase(t);
            }
            stored.allocation = allocation;
            auto failed = stored.localizeFailed.value_or(std::vector<std::string>{});
            // Earlier failures of the targets are cleared before the new ones are added. With
            // de-DE and fr-FR failed, a good rerun of de-DE leaves just fr-FR, and a locale
            // failing again isn't listed twice.
            std::erase_if(failed, [&](const std::string& c) {
                return std::find(p.targets.begin(), p.targets.end(), c) != p.targets.end();
            });
            failed.insert(failed.end(), failures.begin(), failures.end());
            stored.localizeFailed = failed.empty() ? std::nullopt : std::optional(failed);
        } else {
            // A full run replaces the allocation and the failures as a whole, so entries of
            // locales that no longer take part disappear.
            std::map<std::string, std::vector<std::string>> allocation;
            for (const auto& [code, f] : p.allocation) allocation[code] = f.phrases;
            stored.allocation = allocation;
            stored.localizeFailed = failures.empty() ? std::nullopt : std::optional(failures);
        }
        // One proposal is enough to reach the localized stage. So is a run without failures from
        // the chosen stage, as when there are no targets. If every locale fails, the stage stays
        // and Step 2 remains open.
        if (madeAny || (failures.empty() && stored.stage == Audit::Stage::chosen))
            stored.stage = Audit::Stage::localized;
        auditRows_.saveAudit(appId, stored);
        return stored;
    });
}

// Stores a hand-made edit of one locale's listing, checked as given and then cleaned. For the main
// locale it changes the chosen listing itself, which makes a Step 2 run in progress refuse to save
// if the text differs from its snapshot.
Audit AuditWork::auditLocaleSet(std::int64_t appId, const std::string& locale, const ListingFields& fields) {
    KnownCodes::requireLocale(locale);
    ShownText::requireListing(fields);
    const ListingFields cleaned = ShownText::cleanListing(fields);
    return auditRows_.updateAudit(appId, [&](Audit& audit) {
        if (locale == audit.mainLocale) {
            audit.chosen = cleaned;
        } else {
            // An existing proposal keeps its picks and has just its fields replaced; a new one
            // must be given its locale code first.
            auto [it, added] = audit.locales.try_emplace(locale);
            if (added) it->second.locale = locale;
            it->second.fields = cleaned;
        }
        return audit;
    });
}

// Swaps one phrase of a locale's picks for another and has the AI rebuild that locale around the
// full list. The locale must already have a proposal.
Audit AuditWork::auditLocalePick(std::int64_t appId, const std::string& locale,
                                 const std::string& givenKeyword, const std::string& givenText,
                                 std::stop_token stop) {
    KnownCodes::requireLocale(locale);
    ShownText::requireEach({givenKeyword, givenText}, ShownText::corePhrase);
    // Both phrases are cleaned before the comparison below, so stray formatting in the input
    // doesn't prevent a match.
    const std::string keyword = TextTools::cleanText(givenKeyword);
    const std::string text = TextTools::cleanText(givenText);
    auto picks = auditRows_.updateAudit(appId, [&](Audit& audit) {
        auto it = audit.locales.find(locale);
        if (it == audit.locales.end()) throw RefusalError("No proposal for " + locale);
        auto& list = it->second.picks;
        // With picks "rain" and "sleep", swapping "sleep" for "nap" gives "rain, nap". If the old
        // phrase isn't there, the new one is appended, and one already listed isn't appended
        // again.
        std::replace(list.begin(), list.end(), keyword, text);
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
        // The list is returned as a copy, so the request can be built after the update has ended.
        return list;
    });
    std::string request = "Build this locale around: ";
    for (std::size_t i = 0; i < picks.size(); ++i) request += (i ? ", " : "") + picks[i];
    // The swapped picks are committed before the AI runs.
    return auditLocalize(appId, std::vector<std::string>{locale}, request, std::nullopt, std::nullopt, stop);
}

}  // namespace stillbrook
