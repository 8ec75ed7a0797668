// Turning the listing audit of one app into a publish plan. Only reads.
#include <algorithm>

#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/Holdout.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/asc/VersionMath.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Similarity.h"

namespace stillbrook::Publisher {

namespace {

using Localizations = std::vector<ASCLocalization>;

// A setting that is present and not empty; an empty one counts as not set.
std::optional<std::string> setting(const std::optional<std::string>& value) {
    return value && !value->empty() ? value : std::nullopt;
}

// Makes a state readable in a gate message: "WAITING_FOR_REVIEW" becomes "waiting for review".
std::string stateWords(std::string state) {
    std::replace(state.begin(), state.end(), '_', ' ');
    return TextTools::asciiLower(state);
}

// Reads one optional attribute through a record that may be null, so a missing localization and a
// missing attribute both come out as absent.
template <typename T, typename Member>
std::optional<std::string> field(const T* record, Member member) {
    return record ? record->*member : std::nullopt;
}

// What planning knows while it walks the proposals.
struct Work {
    // Held by reference, so the context must outlive the Work; plan() keeps both within one call.
    const Context& ctx;
    PublishPlan plan;
    Localizations current;        // today's text
    // Filled only when an editable version exists. Otherwise it stays empty and planLocale() has
    // to decide what the write is compared with.
    Localizations versionTarget;  // the localizations of the version written into
    Localizations appInfo;        // the chosen app info's localizations
};

// Three outcomes, tried in this order: write into an editable version, block because one is in
// review, or plan a new version. Nothing is created here; createVersion only tells execute() to do
// it.
void chooseVersion(Work& w, const ASCClient& client, const std::optional<std::string>& requested,
                   std::stop_token stop) {
    const auto versions = client.versions(w.plan.ascAppId, stop);
    if (auto editable = editableVersion(versions)) {
        w.plan.versionId = editable->id;
        w.plan.versionString = editable->versionString;
        w.plan.gates.push_back({"info", "Writes into the editable version " + editable->versionString + " (" +
                                            editable->state + "). It will not be submitted."});
        w.current = client.versionLocalizations(editable->id, stop);
        // With an editable version, the text shown as old and the text written over are the same,
        // so one read serves both.
        w.versionTarget = w.current;
        return;
    }
    for (const auto& v : versions) {
        // Returns with neither versionId nor createVersion set. The block gate is what keeps
        // execute() from going further with such a plan.
        if (!ASCClient::inReviewStates().contains(v.state)) continue;
        w.plan.versionString = v.versionString;
        w.plan.gates.push_back(
            {"block", "Version " + v.versionString + " is " + stateWords(v.state) +
                          ". Apple opens no new version until it is released or pulled back "
                          "from review in App Store Connect."});
        return;
    }
    // Looks for the highest version number in the list, without relying on its order. The number
    // only matters when no version was requested, as the next one is derived from it.
    std::string base = versions.empty() ? "1.0" : versions.front().versionString;
    for (const auto& v : versions)
        if (VersionMath::compare(base, v.versionString)) base = v.versionString;
    // An empty requested number is no request.
    w.plan.versionString = requested && !requested->empty() ? *requested : VersionMath::next(base);
    w.plan.createVersion = true;
    w.plan.gates.push_back({"info", "No editable version. A new version " + w.plan.versionString +
                                        " will be created and left unsubmitted."});
    // The live version supplies the old values for the new one. versionTarget stays empty, because
    // the new version doesn't exist yet and has no localizations to read.
    if (auto live = liveVersion(versions)) w.current = client.versionLocalizations(live->id, stop);
}

// Prefers an app info that can be edited and otherwise takes the first one, with a warning.
// execute() looks again for an editable one, since the choice made here may no longer hold once a
// new version exists.
void chooseAppInfo(Work& w, const ASCClient& client, std::stop_token stop) {
    const auto infos = client.appInfos(w.plan.ascAppId, stop);
    // This check also protects infos.front() below, which must not be called on an empty list.
    if (infos.empty()) {
        w.plan.gates.push_back(
            {"block", "App Store Connect returned no app info to hold the name and subtitle."});
        return;
    }
    const auto editable = std::find_if(infos.begin(), infos.end(), [](const ASCClient::AppInfo& i) {
        return ASCClient::appInfoEditableStates().contains(i.state);
    });
    const auto& chosen = editable != infos.end() ? *editable : infos.front();
    w.plan.appInfoId = chosen.id;
    w.appInfo = client.appInfoLocalizations(chosen.id, stop);
    if (editable == infos.end())
        w.plan.gates.push_back(
            {"warn", "App info is " + chosen.state +
                         "; name and subtitle may be read-only until a new version opens it."});
}

// Compares the proposal with the app info localization, which is null for a new locale. An empty
// proposed name or subtitle means no proposal and never clears an existing one.
std::vector<FieldChange> appInfoChanges(Work& w, const std::string& locale, const ListingFields& f,
                                        const ASCLocalization* info) {
    std::vector<FieldChange> changes;
    const auto oldName = field(info, &ASCLocalization::name);
    // An absent old name differs from any proposed one, so a new localization gets its name
    // written.
    if (!f.name.empty() && f.name != oldName) changes.push_back({"name", oldName, f.name});
    const auto oldSubtitle = field(info, &ASCLocalization::subtitle);
    if (!f.subtitle.empty() && f.subtitle != oldSubtitle.value_or(""))
        changes.push_back({"subtitle", oldSubtitle, f.subtitle});
    const auto oldPrivacy = field(info, &ASCLocalization::privacyPolicyUrl);
    // A privacy address already in App Store Connect is left alone, even when the app's setting
    // differs. The setting only fills a gap, and with neither present the plan is blocked.
    if (info && setting(oldPrivacy)) return changes;
    if (auto privacy = setting(w.ctx.app.privacyURL))
        changes.push_back({"privacyPolicyUrl", oldPrivacy, *privacy});
    else
        w.plan.gates.push_back(
            {"block",
             locale + ": needs a privacy policy URL (set it on the app) or Apple's submit screen stops."});
    return changes;
}

// Text for a localization that doesn't exist yet: the proposed description, else today's text in
// the app's primary locale, else nothing. The legal links are then added where they are missing.
std::string newDescription(const Work& w, const ListingFields& f) {
    std::string text;
    if (f.description) {
        text = *f.description;
    } else if (const auto* primary = findLocalization(w.current, w.ctx.app.primaryLocale);
               primary && primary->description) {
        text = *primary->description;
    }
    return ensureLegalLinks(text, setting(w.ctx.app.termsURL), setting(w.ctx.app.privacyURL));
}

// Takes two records because they answer different questions: current gives the old values to show,
// target tells whether the localization already exists. For a new version, target may be the live
// localization, as planLocale() arranges.
std::vector<FieldChange> versionChanges(Work& w, const std::string& locale, const ListingFields& f,
                                        const ASCLocalization* current, const ASCLocalization* target) {
    std::vector<FieldChange> changes;
    const std::string cleaned = TextTools::cleanKeywordField(f.keywords);
    const auto oldKeywords = field(current, &ASCLocalization::keywords);
    // Both sides are cleaned before comparing, so differences that cleaning removes don't cause a
    // write. The old value is still recorded uncleaned, as it stands in App Store Connect.
    if (!cleaned.empty() && cleaned != TextTools::cleanKeywordField(oldKeywords.value_or("")))
        changes.push_back({"keywords", oldKeywords, cleaned});
    const auto oldPromo = field(current, &ASCLocalization::promotionalText);
    if (f.promo && !f.promo->empty() && f.promo != oldPromo)
        changes.push_back({"promotionalText", oldPromo, *f.promo});
    // A localization that has to be created needs a description and a support address from the
    // start, so a missing support address blocks the plan.
    if (!target) {
        changes.push_back({"description", std::nullopt, newDescription(w, f)});
        if (auto support = setting(w.ctx.app.supportURL))
            changes.push_back({"supportUrl", std::nullopt, *support});
        else
            w.plan.gates.push_back(
                {"block", locale + ": a new localization needs a support URL (set it on the app)."});
    } else if (f.description && f.description != target->description) {
        changes.push_back({"description", target->description, *f.description});
    }
    return changes;
}

// Checks the description as it would stand after publishing: the changed text if there is one,
// otherwise the text already there. So an untouched description without legal links blocks the
// plan as well.
void checkDescription(Work& w, const std::string& locale, const std::vector<FieldChange>& changes,
                      const ASCLocalization* target) {
    std::string description;
    auto changed = std::find_if(changes.begin(), changes.end(),
                                [](const FieldChange& c) { return c.field == "description"; });
    if (changed != changes.end())
        description = changed->new_;
    else if (target && target->description)
        description = *target->description;
    const auto& app = w.ctx.app;
    if (!description.empty() && !hasLegalLinks(description, setting(app.termsURL), setting(app.privacyURL)))
        w.plan.gates.push_back(
            {"block",
             locale + ": the description must end with the Terms and Privacy links (guideline 3.1.2(c))."});
    // Exactly 4000 characters pass. The count is taken after newDescription() added the links, so
    // they can push a text over the limit.
    if (const auto n = TextTools::limitCount(description); n >= 4001)
        w.plan.gates.push_back({"block", locale + ": the description is " + std::to_string(n) +
                                             " characters with the legal links; Apple's limit is 4000."});
}

// Plans both writes of one locale. The record pointers refer into the lists in w, which must not
// change while this runs.
void planLocale(Work& w, const std::string& locale, const ListingFields& f) {
    const auto* current = findLocalization(w.current, locale);
    const auto* info = findLocalization(w.appInfo, locale);
    const auto* target = findLocalization(w.versionTarget, locale);
    // A new version takes over the live localizations, so a locale that is live counts as
    // existing. Without this step it would be treated as new and get a description and support
    // address it already has.
    if (!target && w.plan.createVersion) target = current;

    auto infoChanges = appInfoChanges(w, locale, f, info);
    if (!infoChanges.empty())
        w.plan.writes.push_back({PlannedWrite::Target::appInfoLocalization, locale,
                                 info ? std::optional(info->id) : std::nullopt, std::move(infoChanges),
                                 false});
    auto changes = versionChanges(w, locale, f, current, target);
    // For a new version the id is left out, because the live localization's id belongs to the live
    // version. The changes are copied rather than moved, since checkDescription() still reads them
    // below.
    if (!changes.empty())
        w.plan.writes.push_back({PlannedWrite::Target::versionLocalization, locale,
                                 target && !w.plan.createVersion ? std::optional(target->id) : std::nullopt,
                                 changes, false});
    for (auto& gate : fieldGates(locale, f, w.ctx.brandWords)) w.plan.gates.push_back(std::move(gate));
    checkDescription(w, locale, changes, target);
}

// Chooses the locales left unchanged as a control group. It needs the finished list of writes and
// the final version number, so it runs after all locales are planned.
void holdOut(Work& w) {
    if (!w.ctx.holdout) return;
    std::vector<std::string> locales;
    for (const auto& write : w.plan.writes) locales.push_back(write.locale);
    // A locale can have two writes, one for app info and one for the version. Sorting brings equal
    // codes together so that unique() can drop the repeats: de, fr, de becomes de, fr.
    std::sort(locales.begin(), locales.end());
    locales.erase(std::unique(locales.begin(), locales.end()), locales.end());
    auto drawn =
        Holdout::draw(locales, w.ctx.audit.mainLocale, w.plan.ascAppId + "-" + w.plan.versionString, 0.2);
    if (drawn.empty()) {
        w.plan.gates.push_back({"info",
                                "Fewer than 5 eligible localizations change, so nothing is held out; the "
                                "verdict will be before-and-after."});
        return;
    }
    std::string joined;
    for (const auto& l : drawn) joined += (joined.empty() ? "" : ", ") + l;
    w.plan.gates.push_back({"info", "Held out as control (unchanged): " + joined + "."});
    // Marks both writes of a drawn locale, so that no part of its listing changes. The writes stay
    // in the plan to be shown, but execute() skips them and changeCount() leaves them out.
    for (auto& write : w.plan.writes)
        if (std::find(drawn.begin(), drawn.end(), write.locale) != drawn.end()) write.heldOut = true;
    w.plan.holdoutLocales = std::move(drawn);
}

}  // namespace

// Refuses an unlinked app before any request. The version and app info are chosen first because
// planLocale() compares each proposal with the localizations they load.
PublishPlan plan(const ASCClient& client, const Context& ctx,
                 const std::optional<std::string>& requestedVersion, std::stop_token stop) {
    if (!ctx.app.ascAppId) throw RefusalError("This app is not linked to App Store Connect");
    Work w{ctx, {}, {}, {}, {}};
    w.plan.ascAppId = *ctx.app.ascAppId;
    chooseVersion(w, client, requestedVersion, stop);
    chooseAppInfo(w, client, stop);
    const auto proposed = proposals(ctx.audit);
    for (const auto& [locale, fields] : proposed) planLocale(w, locale, fields);
    // Marks version writes whose locale the new version will receive from the live one. A locale
    // not found there keeps an absent id, which stands for create. The marker is only information
    // for the reader of the plan; execute() looks up real ids.
    if (w.plan.createVersion)
        for (auto& write : w.plan.writes)
            if (write.target == PlannedWrite::Target::versionLocalization &&
                findLocalization(w.current, write.locale))
                write.existingId = "copy";
    // Compares only the main locale's proposal with the other apps' listings. A close match warns
    // but doesn't block.
    if (auto main = proposed.find(ctx.audit.mainLocale); main != proposed.end()) {
        for (const auto& [name, listing] : ctx.otherListings) {
            const auto report = Similarity::compare(main->second, listing);
            if (report.alarming())
                w.plan.gates.push_back({"warn", "Looks like " + name + ": " + report.summary() +
                                                    ". Apple rejected three apps under 4.3 for this."});
        }
    }
    holdOut(w);
    w.plan.appId = ctx.app.id;
    w.plan.appName = ctx.app.name;
    w.plan.preview = false;
    // The explicit move is needed because a member of a local object isn't moved on return by
    // itself; without it the whole plan would be copied.
    return std::move(w.plan);
}

}  // namespace stillbrook::Publisher
