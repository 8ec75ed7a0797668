// The shared pace of requests to each outside host, one row per host.
#include "stillbrook/db/PaceRows.h"
#include "stillbrook/db/Database.h"

namespace stillbrook {

std::optional<PaceRows::PaceSlot> PaceRows::paceSlot(Database& db, const std::string& host) {
    auto row = db.one("SELECT next_at, window FROM pace WHERE host=?", {host});
    if (!row) return std::nullopt;
    return PaceSlot{(*row)["next_at"].double_(), (*row)["window"].string()};
}

void PaceRows::savePaceSlot(Database& db, const std::string& host, double nextAt,
                            const std::optional<std::string>& window) {
    db.run(
        "INSERT INTO pace(host,next_at,window) VALUES(?,?,?) ON CONFLICT(host) DO UPDATE SET "
        "next_at=excluded.next_at, window=excluded.window",
        {host, nextAt, window});
}

}  // namespace stillbrook
