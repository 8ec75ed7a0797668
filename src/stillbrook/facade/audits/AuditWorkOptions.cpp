// Step 1 of the optimize workflow: AI listing options, hand-made options and
// the choice of the main listing.
#include <algorithm>

#include "stillbrook/ai/AIError.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/audits/AuditAnswers.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/audits/private/AuditSupport.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace auditsupport {

// Turns AI answers and hand-typed listings into the options of one stored audit, then records
// which listing was chosen. The AI path reads a snapshot, measures and prompts with it, and
// touches the stored audit only after usable drafts are back; the manual paths check their input
// first and then edit. Edits run inside the callback of auditRows_.updateAudit. Option ids must be
// unique within the audit, because updating, removing and choosing find an option by id alone.
// When options are added or edited, recomputeReach runs before the audit is returned, so the
// figures match the texts.
std::string freshOptionId(const Audit& audit) {
    for (;;) {
        const std::string id = TextTools::asciiLower(AIText::newUUID().substr(0, 8));
        bool taken = std::any_of(audit.options.begin(), audit.options.end(),
                                 [&](const auto& o) { return o.id == id; });
        if (!taken) return id;
    }
}

void reportItem(JobRows& jobs, std::int64_t jobId, int progress, int total, const std::string& message) {
    try {
        jobs.setJobProgress(jobId, progress);
        jobs.setJobTotal(jobId, total);
        jobs.setJobMessage(jobId, message);
    } catch (const std::exception&) {
        // Progress is a courtesy; the work goes on without it.
    }
}

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace auditsupport

namespace {

using auditsupport::text;

// Thrown only when the drafts were to replace the old options; it can say that nothing was changed
// because the throw comes before updateAudit.
constexpr std::string_view noOptions = "The AI answered, but gave no listing options. Nothing was changed.";

// The values fill AuditOption by position, so their order here must follow that type. The id is
// checked against the options the audit holds at this moment, so push each new option before
// building the next. Reach and covered phrases are not worked out here: callers run recomputeReach
// after adding.
AuditOption newOption(const Audit& audit, std::string title, std::string why,
                      std::optional<std::string> explain, ListingFields fields, std::string source) {
    return AuditOption{auditsupport::freshOptionId(audit),
                       std::move(title),
                       std::move(why),
                       std::move(explain),
                       std::move(fields),
                       std::move(source),
                       std::nullopt,
                       std::nullopt};
}

}  // namespace

// Settles provider and model separately. A value in the call's JSON wins, then the stored
// settings; the model may stay empty when neither names one.
std::pair<std::string, std::optional<std::string>> AuditWork::aiConfig(
    const std::optional<nlohmann::json>& ai) {
    auto settings = settingRows_.settings();
    const auto named = ai ? text(*ai, "provider") : std::nullopt;
    std::string provider = named.value_or(settings.aiProvider);
    std::optional<std::string> model = ai ? text(*ai, "model") : std::nullopt;
    if (!model) {
        // The lookup uses the provider just settled, not the one in the settings. A call that
        // names only another provider therefore gets the model stored for that provider, never one
        // belonging to the default.
        if (auto it = settings.aiModels.find(provider); it != settings.aiModels.end()) model = it->second;
    }
    return {provider, model};
}

// Works on the audit in memory and saves nothing itself, so call it inside an update, after the
// last change to the options.
void AuditWork::recomputeReach(Audit& audit) {
    for (auto& option : audit.options) {
        auto [total, covered] = audit.reach(option);
        option.reach = total;
        option.covered = std::move(covered);
    }
}

// Asks the AI for listing options in the main locale. With keepExisting the drafts join the
// present options; without it they replace those that were there when the run began. An absent
// locale falls back to the app's primary one.
Audit AuditWork::auditEnglish(std::int64_t appId, const std::optional<std::string>& locale,
                              const std::optional<std::string>& request, int count,
                              const std::optional<nlohmann::json>& ai, std::optional<std::int64_t> jobId,
                              bool keepExisting, std::stop_token stop) {
    if (locale) KnownCodes::requireLocale(*locale, "The main locale");
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    Audit start = auditRows_.audit(appId);
    const std::string mainLocale = locale.value_or(app->primaryLocale);
    // An absent request keeps the stored one, while an empty text given by the caller replaces it.
    const std::optional<std::string> effectiveRequest = request ? request : start.request;
    auto listings = listingRows_.listings(appId);
    // Measuring must see the new locale and request, but nothing may be stored before the AI has
    // answered, so they go into a copy.
    Audit asked = start;
    asked.mainLocale = mainLocale;
    asked.request = effectiveRequest;
    auto measured = measuredForAudit(appId, asked);
    auto [provider, model] = aiConfig(ai);
    // Stays empty when the app has no listing in the main locale; the prompt is then built without
    // a current text.
    std::optional<Listing> current;
    if (auto it = listings.find(mainLocale); it != listings.end()) current = it->second;
    // Earlier options go into the prompt as "name | subtitle" lines, and only when they are kept.
    // A replacing run passes an empty list.
    std::vector<std::string> earlier;
    if (keepExisting)
        for (const auto& o : start.options) earlier.push_back(o.fields.name + " | " + o.fields.subtitle);
    // Out-of-range counts are pulled in rather than refused: 0 becomes 1 and 9 becomes 5.
    const int n = std::clamp(count, 1, 5);

    // The AI may take minutes: no lock is held while it works.
    const std::string prompt = Prompts::listingOptions(app->name, app->brief, current, measured, n,
                                                       effectiveRequest, mainLocale, earlier);
    nlohmann::json answer = ai_->runJSON(prompt, provider, model, jobId, stop);

    const auto blocked =
        AuditAnswers::blockedBrands(Competitors::brandWords(appRows_, listingRows_, auditRows_, appId));
    // The second argument goes by the start of the locale code: true for en-US and en-GB, false
    // for de-DE.
    auto drafts = AuditAnswers::options(answer, mainLocale.starts_with("en"), blocked);
    // Replacing with nothing would wipe the old options, so that case ends here. With keepExisting
    // an empty answer goes on: no option is added, but the locale and request are still stored.
    if (drafts.empty() && !keepExisting) throw AIError(std::string(noOptions));
    // The ids known before the AI started mark what may be replaced. With A and B at the start and
    // C added by hand during the wait, only A and B are erased, and C stays beside the new drafts.
    std::vector<std::string> startIds;
    for (const auto& o : start.options) startIds.push_back(o.id);

    return auditRows_.updateAudit(appId, [&](Audit& audit) {
        audit.mainLocale = mainLocale;
        audit.request = effectiveRequest;
        if (!keepExisting) {
            std::erase_if(audit.options, [&](const AuditOption& o) {
                return std::find(startIds.begin(), startIds.end(), o.id) != startIds.end();
            });
        }
        // One push per draft, so each fresh id is also checked against the drafts added before it.
        for (const auto& draft : drafts)
            audit.options.push_back(
                newOption(audit, draft.title, draft.why, draft.explain, draft.fields, "ai"));
        // Once a listing is chosen, new options must not move the audit back to the earlier stage.
        if (!audit.chosen) audit.stage = Audit::Stage::options;
        recomputeReach(audit);
        return audit;
    });
}

Audit AuditWork::auditOptionAdd(std::int64_t appId, const std::string& title, const std::string& why,
                                const std::optional<std::string>& explain, const ListingFields& fields) {
    // An option is a listing that may be chosen and sent to the store as it is.
    ShownText::require(title, ShownText::optionTitle);
    // Checks run on the text as typed and before the update begins, so a refused listing leaves
    // the audit untouched.
    ShownText::requireListing(fields);
    const ListingFields cleaned = ShownText::cleanListing(fields);
    return auditRows_.updateAudit(appId, [&](Audit& audit) {
        audit.options.push_back(newOption(
            audit, TextTools::cleanText(title), TextTools::cleanText(why, true),
            explain ? std::optional(TextTools::cleanText(*explain, true)) : std::nullopt, cleaned, "manual"));
        // Only an empty audit moves forward here; later stages, a chosen listing among them, stay
        // as they are.
        if (audit.stage == Audit::Stage::empty) audit.stage = Audit::Stage::options;
        recomputeReach(audit);
        return audit;
    });
}

// Each absent argument leaves its field alone. An explanation can thus be replaced, even by an
// empty text, but not taken back to none.
Audit AuditWork::auditOptionUpdate(std::int64_t appId, const std::string& optionId,
                                   const std::optional<std::string>& title,
                                   const std::optional<std::string>& why,
                                   const std::optional<std::string>& explain,
                                   const std::optional<ListingFields>& fields) {
    if (title) ShownText::require(*title, ShownText::optionTitle);
    if (fields) ShownText::requireListing(*fields);
    return auditRows_.updateAudit(appId, [&](Audit& audit) {
        auto it = std::find_if(audit.options.begin(), audit.options.end(),
                               [&](const AuditOption& o) { return o.id == optionId; });
        // The id is tested before the first assignment, so an unknown one throws with no field
        // half changed.
        if (it == audit.options.end())
            throw RefusalError("No option " + TextTools::nameInSentence(optionId, 40));
        if (title) it->title = TextTools::cleanText(*title);
        if (why) it->why = TextTools::cleanText(*why, true);
        if (explain) it->explain = TextTools::cleanText(*explain, true);
        if (fields) it->fields = ShownText::cleanListing(*fields);
        recomputeReach(audit);
        return audit;
    });
}

// An unknown id removes nothing and raises no error. The chosen listing is held as its own copy,
// so it survives the removal of its option, and chosenOptionId may then name an option that is
// gone.
Audit AuditWork::auditOptionRemove(std::int64_t appId, const std::string& optionId) {
    return auditRows_.updateAudit(appId, [&](Audit& audit) {
        std::erase_if(audit.options, [&](const AuditOption& o) { return o.id == optionId; });
        return audit;
    });
}

Audit AuditWork::auditChoose(std::int64_t appId, const ListingFields& fields,
                             const std::vector<std::string>& core,
                             const std::optional<std::string>& optionId) {
    // The chosen listing is what publishing sends to App Store Connect; the
    // option it came from is kept by its id, which is never blanks alone.
    ShownText::requireListing(fields);
    if (optionId) ShownText::require(*optionId, ShownText::optionId);
    ShownText::requireEach(core, ShownText::corePhrase);
    const ListingFields cleaned = ShownText::cleanListing(fields);
    return auditRows_.updateAudit(appId, [&](Audit& audit) {
        audit.chosen = cleaned;
        audit.chosenOptionId = optionId ? std::optional(TextTools::cleanText(*optionId)) : std::nullopt;
        // Phrases of an earlier choice must not linger when the new one brings none.
        audit.core.clear();
        // Phrases given by the caller win outright and are not merged with the option's. With none
        // given, the option's covered phrases are taken; without an option, or with one that has
        // none worked out, core stays empty.
        if (!core.empty()) {
            for (const auto& phrase : core) audit.core.push_back(TextTools::cleanText(phrase));
        } else if (optionId) {
            auto it = std::find_if(audit.options.begin(), audit.options.end(),
                                   [&](const AuditOption& o) { return o.id == *optionId; });
            if (it != audit.options.end()) audit.core = it->covered.value_or(std::vector<std::string>{});
        }
        audit.stage = Audit::Stage::chosen;
        return audit;
    });
}

}  // namespace stillbrook
