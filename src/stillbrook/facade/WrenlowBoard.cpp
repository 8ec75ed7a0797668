// The board, its opportunities, the competitors ahead and the board context.
#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/board/Opportunities.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/searchads/Revenue.h"

namespace stillbrook {

Board Wrenlow::board(std::int64_t appId, const std::string& store, bool includeHidden, bool withTopApps) {
    return Boards::board(repo(), appId, store, includeHidden, withTopApps);
}

std::vector<Opportunity> Wrenlow::opportunities(const Board& board) {
    return Boards::opportunities(board, revenueShare(board.app.id));
}

std::vector<Opportunity> Wrenlow::opportunities(std::int64_t appId) {
    return opportunities(board(appId, "ios", false));
}

std::vector<LosingTo> Wrenlow::losingTo(std::int64_t appId, const std::string& store) {
    return Competitors::losingTo(repo(), appId, store);
}

std::vector<Gap> Wrenlow::gaps(const std::string& competitorStoreId, std::int64_t mine,
                               const std::string& store) {
    return Competitors::gaps(repo(), competitorStoreId, mine, store);
}

std::vector<std::string> Wrenlow::brandWords(std::optional<std::int64_t> excluding) {
    return Competitors::brandWords(repo(), excluding);
}

std::string Wrenlow::boardContext(std::int64_t appId) {
    return Boards::context(board(appId, "ios", false));
}

std::map<std::string, double> Wrenlow::revenueShare(std::int64_t appId) {
    return Revenue::share(repo(), appId);
}

}  // namespace stillbrook
