// Carrying a publish plan into App Store Connect, one request at a time.
// Nothing here, or anywhere, submits a version for review.
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook::Publisher {

namespace {

using Localizations = std::vector<ASCLocalization>;

// Where the writes of one run go. execute() fills it before the first write; send() then only
// reads it, so no lookup goes back to App Store Connect between two writes.
struct Target {
    std::string versionId;
    Localizations versionLocalizations;
    std::optional<std::string> appInfoId;
    // Absent means no editable app info was found, or none was needed; an empty list means one was
    // read and holds no localizations. send() treats these differently: the first falls back to
    // the id found while planning, the second creates.
    std::optional<Localizations> appInfoLocalizations;
};

// Held-out writes don't count, so a plan whose name and subtitle changes are all held out skips
// the app info reads.
bool needsAppInfo(const PublishPlan& plan) {
    for (const auto& w : plan.writes)
        if (w.target == PlannedWrite::Target::appInfoLocalization && !w.heldOut) return true;
    return false;
}

// Steps before the first write: the localizations read once.
void readTargets(const ASCClient& client, const PublishPlan& plan, Target& t, Outcome& out,
                 std::stop_token stop) {
    // The ids are looked up afresh here instead of taken from the plan: for a version created a
    // moment ago the plan holds at most the marker "copy", which is no id that could be patched.
    t.versionLocalizations = client.versionLocalizations(t.versionId, stop);
    if (!needsAppInfo(plan)) return;
    // The first app info in an editable state wins. If none is, t keeps the plan's appInfoId and
    // its localization list stays absent.
    for (const auto& info : client.appInfos(plan.ascAppId, stop)) {
        if (!ASCClient::appInfoEditableStates().contains(info.state)) continue;
        if (plan.appInfoId != info.id)
            out.log.push_back("Name and subtitle go to the version's new app info.");
        t.appInfoLocalizations = client.appInfoLocalizations(info.id, stop);
        t.appInfoId = info.id;
        return;
    }
}

// The refusal is thrown inside the try block of write(), so it counts as one failed write and the
// remaining writes still go out.
void createAppInfoLocalization(const ASCClient& client, const Target& t, const PlannedWrite& w,
                               const ASCClient::Attributes& attributes, std::stop_token stop) {
    if (!t.appInfoId) throw RefusalError("App Store Connect has no app info to hold the name and subtitle");
    client.createAppInfoLocalization(*t.appInfoId, w.locale, attributes, stop);
}

// Chooses between patching and creating by locale, with localeMatch(), so a plan's "pt_BR" patches
// an existing "pt-BR" instead of creating a second localization.
void send(const ASCClient& client, const Target& t, const PlannedWrite& w,
          const ASCClient::Attributes& attributes, std::stop_token stop) {
    if (w.target == PlannedWrite::Target::versionLocalization) {
        if (const auto* found = findLocalization(t.versionLocalizations, w.locale))
            client.patchVersionLocalization(found->id, attributes, stop);
        else
            client.createVersionLocalization(t.versionId, w.locale, attributes, stop);
    } else if (t.appInfoLocalizations) {
        if (const auto* found = findLocalization(*t.appInfoLocalizations, w.locale))
            client.patchAppInfoLocalization(found->id, attributes, stop);
        else
            createAppInfoLocalization(client, t, w, attributes, stop);
    } else if (w.existingId) {
        // With no freshly read list, the id recorded while planning is the only way to reach the
        // existing localization.
        client.patchAppInfoLocalization(*w.existingId, attributes, stop);
    } else {
        createAppInfoLocalization(client, t, w, attributes, stop);
    }
}

// Turns a name conflict into suggestions built from the refused name. A write without a "name"
// attribute leaves that name empty.
void failedName(const PlannedWrite& w, const ASCClient::Attributes& attributes,
                const std::vector<std::string>& keywords, Outcome& out) {
    auto name = attributes.find("name");
    const std::string taken = name == attributes.end() ? std::string() : name->second;
    auto variants = nameVariants(taken, keywords);
    out.log.push_back(w.locale + ": the name \"" + taken + "\" is held by another developer account. Try: " +
                      TextTools::joined(variants, " / ") + ".");
    // The variants are moved only after the log line above has used them.
    out.failedNames.push_back({w.locale, std::move(variants)});
}

// Sends all fields of one planned write as a single request, so they succeed or fail together in
// the counts. Errors derived from std::exception end up in the outcome instead of leaving the
// function.
void write(const ASCClient& client, const Target& t, const PlannedWrite& w,
           const std::vector<std::string>& keywords, Outcome& out, std::stop_token stop) {
    ASCClient::Attributes attributes;
    std::vector<std::string> fields;
    for (const auto& c : w.changes) {
        attributes[c.field] = c.new_;
        fields.push_back(c.field);
    }
    // Counted before the request so that attempted minus failed stays the number of successes:
    // three writes with one error give 3, 1 and 2.
    ++out.attempted;
    try {
        send(client, t, w, attributes, stop);
        // Reached only when send() returned without throwing, so applied never lists a change
        // whose request failed.
        for (const auto& c : w.changes) out.applied.push_back({w.locale, c});
        out.log.push_back(w.locale + ": wrote " + TextTools::joined(fields, ", ") + ".");
    } catch (const HTTPError& error) {
        ++out.failed;
        // Both the status and the marker text must match; any other 409 is logged as an ordinary
        // failure.
        if (error.status() == 409 && error.message().find("DIFFERENT_ACCOUNT") != std::string::npos)
            failedName(w, attributes, keywords, out);
        else
            out.log.push_back(w.locale + ": failed \u2014 " + PlainError::describe(error));
    } catch (const std::exception& error) {
        ++out.failed;
        out.log.push_back(w.locale + ": failed \u2014 " + PlainError::describe(error));
    }
}

}  // namespace

// A blocked plan is refused before any request. Creating the version comes next, because its id is
// needed to read the localizations that the writes look up.
Outcome execute(const ASCClient& client, const PublishPlan& plan,
                const std::vector<std::string>& keywordsForVariants, std::stop_token stop) {
    if (plan.blocked()) throw RefusalError("The plan has blocking problems; fix them first.");
    Outcome out;
    out.versionString = plan.versionString;
    Target t{{}, {}, plan.appInfoId, std::nullopt};
    if (plan.createVersion) {
        t.versionId = client.createVersion(plan.ascAppId, plan.versionString, stop).id;
        out.log.push_back("Created version " + plan.versionString + " (not submitted).");
        try {
            readTargets(client, plan, t, out, stop);
        } catch (const std::exception& error) {
            // The version stays in App Store Connect: the sentence must say so.
            throw PartlyWrittenError(PlainError::describeAfterPart(error), out.log.front());
        }
    } else if (plan.versionId) {
        t.versionId = *plan.versionId;
        readTargets(client, plan, t, out, stop);
    } else {
        throw RefusalError("No version to write into");
    }
    // Strictly in plan order, one after the other. A failed write doesn't stop the ones after it.
    for (const auto& w : plan.writes)
        if (!w.heldOut) write(client, t, w, keywordsForVariants, out, stop);
    if (out.failed > 0)
        out.log.push_back(std::to_string(out.failed) + " of " + counted(out.attempted, "change") +
                          " failed.");
    out.log.push_back("Done. Nothing was submitted for review.");
    return out;
}

}  // namespace stillbrook::Publisher
