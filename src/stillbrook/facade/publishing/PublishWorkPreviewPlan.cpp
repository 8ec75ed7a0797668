// The publish plan of an app that has no App Store Connect account: the
// audit's chosen listing and locale proposals compared with the listings
// stored here, so the user still sees every change before connecting. It
// reads the database only and sends nothing anywhere.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace {

constexpr std::string_view previewGate =
    "Preview only. Connect App Store Connect in Settings to create the version; nothing is sent from this "
    "preview.";

// Canonically equivalent texts are the same listing text: a name typed with
// a combining accent must not show as a change of the stored precomposed one.
bool sameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    icu::UnicodeString ua = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
    icu::UnicodeString ub = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && ua == ub;
}

// The change of one field, when the planned text differs from the stored one
// (an absent stored value compares as the empty text).
void compare(std::vector<FieldChange>& changes, const char* field, const std::string& planned,
             const std::optional<std::string>& stored) {
    if (sameText(planned, stored.value_or(""))) return;
    changes.push_back(FieldChange{field, stored, planned});
}

}  // namespace

PublishPlan PublishWork::previewPlan(std::int64_t appId) {
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    Audit audit = auditRows_.audit(appId);
    if (!audit.chosen) throw RefusalError("Choose a listing option first");
    const std::map<std::string, Listing> stored = listingRows_.listings(appId);
    std::vector<std::string> brands;
    try {
        brands = Competitors::brandWords(appRows_, listingRows_, auditRows_, appId);
    } catch (...) {
        // Without brand words only the brand checks are missing.
    }

    std::vector<Gate> gates{Gate{"block", std::string(previewGate)}};
    // The chosen fields stand for the main locale even when a proposal names it.
    std::map<std::string, ListingFields> planned{{audit.mainLocale, *audit.chosen}};
    for (const auto& [locale, proposal] : audit.locales) planned.emplace(locale, proposal.fields);

    std::vector<PlannedWrite> writes;
    for (const auto& [locale, fields] : planned) {
        auto found = stored.find(locale);
        const Listing* listing = found == stored.end() ? nullptr : &found->second;
        std::optional<std::string> existing = listing ? std::optional<std::string>("stored") : std::nullopt;
        auto storedField = [&](const std::optional<std::string> Listing::*member) {
            return listing ? listing->*member : std::nullopt;
        };
        std::vector<FieldChange> info;
        compare(info, "name", fields.name, storedField(&Listing::name));
        compare(info, "subtitle", fields.subtitle, storedField(&Listing::subtitle));
        if (!info.empty())
            writes.push_back(
                PlannedWrite{PlannedWrite::Target::appInfoLocalization, locale, existing, info, false});
        std::vector<FieldChange> keywords;
        compare(keywords, "keywords", fields.keywords, storedField(&Listing::keywords));
        if (!keywords.empty())
            writes.push_back(
                PlannedWrite{PlannedWrite::Target::versionLocalization, locale, existing, keywords, false});
        for (Gate& gate : Publisher::fieldGates(locale, fields, brands)) gates.push_back(std::move(gate));
    }

    PublishPlan plan(app->ascAppId.value_or(""), std::nullopt, "next", true, std::string(), std::move(writes),
                     std::move(gates), {});
    plan.appId = appId;
    plan.appName = app->name;
    plan.preview = true;
    return plan;
}

}  // namespace stillbrook
