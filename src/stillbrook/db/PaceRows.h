#pragma once
// The pace rows: the shared pace of requests to each outside host, one row per
// host. The pace table is shared by every process that asks the same host. Its
// one user holds only the Database, so these take it directly. The only writer
// of the pace table.

#include <optional>
#include <string>

namespace stillbrook {

class Database;

class PaceRows {
public:
    // A host's next free moment (seconds) and its window text ("start:count").
    struct PaceSlot {
        std::optional<double> nextAt;
        std::optional<std::string> window;

        bool operator==(const PaceSlot&) const = default;
    };
    static std::optional<PaceSlot> paceSlot(Database& db, const std::string& host);
    static void savePaceSlot(Database& db, const std::string& host, double nextAt,
                             const std::optional<std::string>& window);
};

}  // namespace stillbrook
