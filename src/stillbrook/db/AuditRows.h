#pragma once
// The audit rows: an app's listing audit, the researcher chat, the change log
// with its verdicts, and held-out experiments. The only writer of the audits,
// chat, changelog and experiments tables; an audit that does not decode is
// kept aside as a settings row, through the settings rows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "stillbrook/db/StoredRecords.h"

namespace stillbrook {

class Database;
struct ChatMessage;
struct ProposedAction;
struct ChangeEntry;
struct Audit;
class SettingRows;
class AppRows;

class AuditRows {
public:
    AuditRows(Database& db, SettingRows& settings, AppRows& apps);
    AuditRows(const AuditRows&) = delete;
    AuditRows& operator=(const AuditRows&) = delete;

    void saveAudit(int64_t app, const Audit& audit);
    // A stored audit that does not decode reads as a new one, after a WARN
    // line and a copy of its text under unreadableAuditKey (kept there until
    // the owner deals with it).
    Audit audit(int64_t app);
    static std::string unreadableAuditKey(int64_t app);
    // Reads, lets the body change and stores the audit in one immediate
    // transaction; nothing is stored when the body throws.
    template <class Body>
    auto updateAudit(int64_t app, Body&& body) -> std::invoke_result_t<Body&, Audit&>;
    void clearAudit(int64_t app);

    int64_t addChat(int64_t app, const std::string& scope, const std::string& role, const std::string& text,
                    const std::vector<ProposedAction>& actions);
    std::vector<ChatMessage> chat(int64_t app, const std::optional<std::string>& scope = std::nullopt);
    void updateChatActions(int64_t id, const std::vector<ProposedAction>& actions);
    void clearChat(int64_t app);

    int64_t logChange(int64_t app, const std::string& date, const std::string& store,
                      const std::optional<std::string>& locale, const std::string& field,
                      const std::optional<std::string>& old, const std::optional<std::string>& new_,
                      const std::string& source, std::optional<int64_t> experimentId = std::nullopt,
                      bool heldOut = false, const std::optional<std::string>& cells = std::nullopt);
    std::vector<ChangeEntry> changes(int64_t app);
    std::vector<ChangeEntry> allChanges();
    void setVerdict(int64_t change, const std::string& verdict, const std::string& reason);
    void clearVerdict(int64_t change);
    // A held-out experiment; its id. `treated` and `control` are JSON lists
    // of locales.
    int64_t addExperiment(int64_t app, const std::string& created, const std::string& hypothesis,
                          const std::string& seed, const std::string& treated, const std::string& control);

private:
    void updateAuditWith(int64_t app, const std::function<void(Audit&)>& body);

    Database& db_;
    SettingRows& settings_;
    AppRows& apps_;
};

template <class Body>
auto AuditRows::updateAudit(int64_t app, Body&& body) -> std::invoke_result_t<Body&, Audit&> {
    using Result = std::invoke_result_t<Body&, Audit&>;
    if constexpr (std::is_void_v<Result>) {
        updateAuditWith(app, [&](Audit& audit) { body(audit); });
    } else {
        std::optional<Result> result;
        updateAuditWith(app, [&](Audit& audit) { result.emplace(body(audit)); });
        return std::move(*result);
    }
}

}  // namespace stillbrook
