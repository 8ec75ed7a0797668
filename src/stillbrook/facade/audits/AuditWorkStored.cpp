// The stored audit, chat, probes and change log, read and written for callers
// that never hold the query layer.
#include "stillbrook/facade/audits/AuditWork.h"

#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/AuditRows.h"
#include "stillbrook/db/ListingRows.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"

namespace stillbrook {

namespace {

// A change is dated on a day a store listing could change: one after
// tomorrow would be judged only when that day comes, one before the stores
// opened compares with nothing.
void requireChangeDay(const std::string& date) {
    if (!Clock::isStoreDay(date))
        throw RefusalError(Clock::storeDayRange("A recorded change's date") + ". Nothing was changed.");
}

}  // namespace

void AuditWork::updateAudit(std::int64_t appId, const std::function<void(Audit&)>& change) {
    auditRows_.updateAudit(appId, change);
}

std::vector<ProbeReading> AuditWork::probes(std::int64_t appId) {
    return listingRows_.probes(appId);
}

void AuditWork::logUserChange(std::int64_t appId, const std::string& date, const std::string& store,
                              const std::string& locale, const std::string& field, const std::string& typed) {
    requireChangeDay(date);
    KnownCodes::requireLocale(locale);
    ShownText::require(typed, ShownText::changeText);
    auditRows_.logChange(appId, date, store, locale, field, std::nullopt, typed, "user");
}

Audit AuditWork::audit(std::int64_t appId) {
    return auditRows_.audit(appId);
}

void AuditWork::saveAudit(std::int64_t appId, const Audit& audit) {
    auditRows_.saveAudit(appId, audit);
}

void AuditWork::clearAudit(std::int64_t appId) {
    facade::appThere(appRows_, appId);
    auditRows_.clearAudit(appId);
}

std::vector<ChatMessage> AuditWork::chat(std::int64_t appId) {
    return auditRows_.chat(appId);
}

std::int64_t AuditWork::addChat(std::int64_t appId, const std::string& scope, const std::string& role,
                                const std::string& text, const std::vector<ProposedAction>& actions) {
    return auditRows_.addChat(appId, scope, role, text, actions);
}

void AuditWork::clearChat(std::int64_t appId) {
    facade::appThere(appRows_, appId);
    auditRows_.clearChat(appId);
}

void AuditWork::saveProbe(std::int64_t appId, const ProbeReading& reading) {
    listingRows_.saveProbe(appId, reading);
}

std::int64_t AuditWork::logChange(std::int64_t appId, const std::string& date, const std::string& store,
                                  const std::optional<std::string>& locale, const std::string& field,
                                  const std::optional<std::string>& old,
                                  const std::optional<std::string>& new_, const std::string& source) {
    // A change the user records by hand says what the field became, under a
    // locale the program knows; what it was may be empty (a field newly
    // filled), never blanks alone, or its verdict would compare with nothing.
    if (source == "user") {
        requireChangeDay(date);
        if (locale) KnownCodes::requireLocale(*locale);
        ShownText::requireOrEmpty(old.value_or(""), ShownText::changeOldText);
        ShownText::require(new_.value_or(""), ShownText::changeText);
    }
    return auditRows_.logChange(appId, date, store, locale, field, old, new_, source);
}

std::vector<ChangeEntry> AuditWork::changes(std::int64_t appId) {
    return auditRows_.changes(appId);
}

std::vector<ChangeEntry> AuditWork::allChanges() {
    return auditRows_.allChanges();
}

void AuditWork::setVerdict(std::int64_t changeId, const std::string& verdict, const std::string& reason) {
    auditRows_.setVerdict(changeId, verdict, reason);
}

}  // namespace stillbrook
