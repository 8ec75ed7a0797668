// The listing audit of an app: one JSON document per app.
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

std::string Repo::unreadableAuditKey(int64_t app) {
    return "audit." + std::to_string(app) + ".unreadable";
}

void Repo::saveAudit(int64_t app, const Audit& audit) {
    db_.run(
        "INSERT INTO audits(app_id,data,updated) VALUES(?,?,?) ON CONFLICT(app_id) DO UPDATE SET "
        "data=excluded.data, updated=excluded.updated",
        {app, JSON::encode(audit), Clock::nowISO()});
}

Audit Repo::audit(int64_t app) {
    auto row = db_.one("SELECT data FROM audits WHERE app_id=?", {app});
    if (!row) return Audit();
    auto text = (*row)["data"].string();
    if (!text) return Audit();
    if (auto decoded = JSON::decode<Audit>(*text)) return std::move(*decoded);
    // A stored document that no longer decodes reads as a fresh start; its
    // text is kept aside first, so the next save cannot lose the owner's work.
    Log::warn("audit: the stored audit of app " + std::to_string(app) + " does not decode; kept aside as " +
              unreadableAuditKey(app));
    try {
        if (kv(unreadableAuditKey(app)) != *text) setKV(unreadableAuditKey(app), *text);
    } catch (...) {
        Log::warn("audit: the unreadable audit of app " + std::to_string(app) + " could not be kept aside");
    }
    return Audit();
}

void Repo::updateAuditWith(int64_t app, const std::function<void(Audit&)>& body) {
    // Immediate: no other process can write the audit between read and save.
    db_.transaction([&] {
        // An app removed meanwhile has no audit to change, whatever the body
        // would refuse first.
        if (!this->app(app)) throw MissingRowError("app", app);
        Audit current = audit(app);
        body(current);
        saveAudit(app, current);
    });
}

void Repo::clearAudit(int64_t app) {
    db_.run("DELETE FROM audits WHERE app_id=?", {app});
}

}  // namespace stillbrook
