#pragma once
// The facade's part for the listing audit: its steps (options, measures, local listings), the stored audit,
// change log and verdicts, the researcher chat and the indexing probes (the files of this
// folder; values in AuditRecords.h).
// Reached as `core.audits()` on the one Wrenlow of the process; the facade builds it from the parts
// below it that it calls and the services it uses (its private members).
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/facade/Records.h"
#include "stillbrook/model/Enums.h"

namespace stillbrook {

class Wrenlow;
class AIRunner;
class CheckWork;
class Database;
class KeywordWork;
class ReportWork;
class StoreClient;
class AppRows;
class KeywordRows;
class ReadingRows;
class JobRows;
class ListingRows;
class AuditRows;
class FunnelRows;
class SettingRows;
struct Audit;
struct AuditOption;
struct ChangeEntry;
struct ChatMessage;
struct Listing;
struct ListingFields;
struct PhraseMeasure;
struct ProbeReading;
struct ProposedAction;

struct ProbePlan;

class AuditWork final {
public:
    AuditWork(const AuditWork&) = delete;
    AuditWork& operator=(const AuditWork&) = delete;

    // ---- Listing audit (AuditWork*.cpp; values in AuditRecords.h) ---------------
    // Every change to an audit re-reads it inside one immediate transaction;
    // no AI, store or App Store Connect call runs while the database lock is
    // held. A job id ties AI runs to the job (stopJobs ends them) and lets the
    // job row's stop request end loops between items.

    // Step 1: AI options (count clamped to 1-5), merged into the audit read
    // again after the AI answered. `ai` may name "provider" and "model".
    Audit auditEnglish(std::int64_t appId, const std::optional<std::string>& locale,
                       const std::optional<std::string>& request, int count,
                       const std::optional<nlohmann::json>& ai, std::optional<std::int64_t> jobId,
                       bool keepExisting, std::stop_token stop = {});
    Audit auditOptionAdd(std::int64_t appId, const std::string& title, const std::string& why,
                         const std::optional<std::string>& explain, const ListingFields& fields);
    Audit auditOptionUpdate(std::int64_t appId, const std::string& optionId,
                            const std::optional<std::string>& title, const std::optional<std::string>& why,
                            const std::optional<std::string>& explain,
                            const std::optional<ListingFields>& fields);
    Audit auditOptionRemove(std::int64_t appId, const std::string& optionId);
    Audit auditChoose(std::int64_t appId, const ListingFields& fields, const std::vector<std::string>& core,
                      const std::optional<std::string>& optionId);
    std::vector<std::string> candidatePhrases(const AuditOption& option, std::int64_t appId);
    Audit auditMeasure(std::int64_t appId, const std::vector<std::string>& phrases,
                       std::optional<std::int64_t> jobId, std::stop_token stop = {});
    static void recomputeReach(Audit& audit);
    std::vector<PhraseMeasure> measuredForAudit(std::int64_t appId, const Audit& audit);

    // Step 2 and its edits.
    Audit auditLocalize(std::int64_t appId, const std::optional<std::vector<std::string>>& locales,
                        const std::optional<std::string>& request, const std::optional<nlohmann::json>& ai,
                        std::optional<std::int64_t> jobId, std::stop_token stop = {});
    Audit auditLocaleSet(std::int64_t appId, const std::string& locale, const ListingFields& fields);
    Audit auditLocalePick(std::int64_t appId, const std::string& locale, const std::string& keyword,
                          const std::string& text, std::stop_token stop = {});

    // Verdicts on logged changes.
    std::optional<std::pair<std::int64_t, std::int64_t>> searchInstalls(
        std::int64_t appId, const std::vector<std::string>& territories, const std::string& around);

    // The researcher chat and its proposed actions.
    ChatMessage ask(std::int64_t appId, const std::string& text, const std::string& scope,
                    const std::optional<nlohmann::json>& ai, std::optional<std::int64_t> jobId,
                    std::stop_token stop = {});
    std::string apply(const ProposedAction& action, std::int64_t appId, std::stop_token stop = {});

    // Indexing probes.
    ProbePlan planProbe(std::int64_t appId, const std::vector<std::string>& locales);
    std::optional<ProbePlan> probePlan(std::int64_t appId);
    std::vector<ProbeReading> runProbe(std::int64_t appId, std::optional<std::int64_t> jobId,
                                       std::stop_token stop = {});

    void judgeChanges(std::int64_t appId);

    Audit audit(std::int64_t appId);
    void saveAudit(std::int64_t appId, const Audit& audit);
    void clearAudit(std::int64_t appId);
    std::vector<ChatMessage> chat(std::int64_t appId);
    std::int64_t addChat(std::int64_t appId, const std::string& scope, const std::string& role,
                         const std::string& text, const std::vector<ProposedAction>& actions);
    void clearChat(std::int64_t appId);
    void saveProbe(std::int64_t appId, const ProbeReading& reading);
    std::int64_t logChange(std::int64_t appId, const std::string& date, const std::string& store,
                           const std::optional<std::string>& locale, const std::string& field,
                           const std::optional<std::string>& old, const std::optional<std::string>& new_,
                           const std::string& source);
    std::vector<ChangeEntry> changes(std::int64_t appId);
    std::vector<ChangeEntry> allChanges();
    void setVerdict(std::int64_t changeId, const std::string& verdict, const std::string& reason);
    // Marks the action `actionId` of the stored chat message applied.
    void markActionApplied(std::int64_t appId, std::int64_t messageId, const std::string& actionId);

    // Re-reads the audit, changes it and stores it in one transaction.
    void updateAudit(std::int64_t appId, const std::function<void(Audit&)>& change);
    std::vector<ProbeReading> probes(std::int64_t appId);
    // A change the user made themselves, in the change log.
    void logUserChange(std::int64_t appId, const std::string& date, const std::string& store,
                       const std::string& locale, const std::string& field, const std::string& typed);
    // The app's readings of one store; with `topApps` they carry their top

private:
    friend class Wrenlow;
    AuditWork(KeywordWork& keywords, CheckWork& checks, ReportWork& reports, AppRows& appRows,
              KeywordRows& keywordRows, ReadingRows& readingRows, JobRows& jobRows, ListingRows& listingRows,
              AuditRows& auditRows, FunnelRows& funnelRows, SettingRows& settingRows,
              std::shared_ptr<Database> db, std::shared_ptr<StoreClient> store, std::shared_ptr<AIRunner> ai)
        : keywords_(keywords),
          checks_(checks),
          reports_(reports),
          appRows_(appRows),
          keywordRows_(keywordRows),
          readingRows_(readingRows),
          jobRows_(jobRows),
          listingRows_(listingRows),
          auditRows_(auditRows),
          funnelRows_(funnelRows),
          settingRows_(settingRows),
          db_(std::move(db)),
          store_(std::move(store)),
          ai_(std::move(ai)) {}

    // The provider and model of an audit AI step: the override's texts first,
    // then the settings.
    std::pair<std::string, std::optional<std::string>> aiConfig(const std::optional<nlohmann::json>& ai);

    // The parts below this one that it calls.
    KeywordWork& keywords_;
    CheckWork& checks_;
    ReportWork& reports_;
    // The row stores it reads and writes.
    AppRows& appRows_;
    KeywordRows& keywordRows_;
    ReadingRows& readingRows_;
    JobRows& jobRows_;
    ListingRows& listingRows_;
    AuditRows& auditRows_;
    FunnelRows& funnelRows_;
    SettingRows& settingRows_;
    // The database, for its transactions, holds and file.
    std::shared_ptr<Database> db_;
    // The store client.
    std::shared_ptr<StoreClient> store_;
    // The AI runner.
    std::shared_ptr<AIRunner> ai_;
};

}  // namespace stillbrook
