#include "stillbrook/searchads/Revenue.h"

#include <vector>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"

namespace stillbrook {

std::map<std::string, double> Revenue::share(Repo& repo, std::int64_t appId) {
    std::vector<std::pair<std::string, double>> rows;
    try {
        repo.db().each("SELECT storefront, revenue FROM revenue WHERE app_id=?", {appId}, [&rows](Row&& row) {
            auto storefront = row.str("storefront");
            auto revenue = row["revenue"].double_();
            if (storefront && revenue) rows.emplace_back(*storefront, *revenue);
        });
    } catch (const std::exception&) {
        return {};
    }
    double total = 0;
    for (const auto& [storefront, revenue] : rows) total += revenue;
    std::map<std::string, double> out;
    if (!(total > 0)) return out;
    for (const auto& [storefront, revenue] : rows) out[storefront] = revenue / total;
    return out;
}

}  // namespace stillbrook
