#pragma once
// One app's screen data in one store, as the shown app's model loads it
// (loadShownApp) and its rooms keep it: the cache of loads
// (AppDataCache.h) and the readings of a running check (CheckReadings.h).
// A plain value; every read that failed leaves its field empty.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/HistoryIndex.h"
#include "stillbrook/alerts/RankChange.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

struct ShownAppData {
    std::optional<stillbrook::Board> board;
    // The board's summary and own-list markets, walked once with the load.
    std::optional<stillbrook::Board::Overview> boardOverview;
    // Its counts, which a few rows replaced move by those rows alone.
    std::optional<stillbrook::Board::OverviewTally> boardTally;
    std::vector<stillbrook::LosingTo> losing;
    stillbrook::Audit audit;
    // The audit with the phrases its measures lack taken from the latest
    // checks of the app's first market, as the listing writer reads them:
    // what the option cards weigh before anything was measured.
    stillbrook::Audit reachAudit;
    std::vector<stillbrook::ChatMessage> chat;
    std::vector<stillbrook::Opportunity> opportunities;
    std::vector<stillbrook::ChangeEntry> changes;
    std::vector<stillbrook::CheckRecord> history;
    // Where each market's readings stand in `history`, per keyword, so a
    // screen of one market's few phrases reads those phrases' readings only.
    HistoryByMarket historyByMarket;
    // The store funnel of the last 28 days by source, most impressions first.
    std::vector<stillbrook::FunnelSummary> funnel;
    std::optional<stillbrook::ChangeDigest> digest;
    bool digestSeen = false;

    bool operator==(const ShownAppData&) const = default;
};

// Reads one app's data in one store, off the GUI thread; the board is of
// the App Store, refilled from the Google Play checks in that store. A
// broken part of the database empties one field, not the window.
ShownAppData loadShownApp(stillbrook::Wrenlow& wrenlow, std::int64_t appId, const std::string& store,
                          bool showHidden);
// What a load of the app's data reads that no reading of a check changes:
// the audit and reach audit, chat, changes, funnel and digest (the rest of
// loadShownApp).
void loadBesideBoard(stillbrook::Wrenlow& wrenlow, std::int64_t appId, const std::string& store,
                     ShownAppData& data);

// One app's data is held once, however many places show or keep it: the
// cache and the shown data share it (a large board's data is most of the
// window's memory). Read only to all but the shown app's model, which holds
// the data whose board it shows as HeldAppData (the cache keeps it so for
// it): a patch of a check's readings goes into that board in place, on the
// GUI thread (ShownAppModel::applyPatch).
using SharedAppData = std::shared_ptr<const ShownAppData>;
using HeldAppData = std::shared_ptr<ShownAppData>;

}  // namespace quillmere
