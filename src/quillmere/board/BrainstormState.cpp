/*
 * Turns the ranked opportunities and the job state into the values and sentences that the
 * brainstorm cards and pill display. The factory takes a snapshot, the member functions word the
 * parts that depend on jobs, and the static ones word a single opportunity. Nothing here reads a
 * model or keeps a reference, so two snapshots can be compared to see whether the screen must
 * change.
 */
#include "quillmere/board/BrainstormState.h"

#include "stillbrook/markets/Markets.h"

namespace quillmere {

namespace {

// The market's name, or the code as it was given when the table does not
// know it (elsewhere an unknown code is shown in capitals).
std::string nameOrCode(const std::string& code) {
    const stillbrook::Storefront* front = stillbrook::Markets::find(code);
    return front ? front->name : code;
}

}  // namespace

using stillbrook::DemandSource;
using stillbrook::Opportunity;

// Relies on the order given and sorts nothing. Of eight opportunities the first becomes the best,
// the next five the runners-up, and two are dropped; of one, the runners-up stay empty; of none,
// best stays empty too.
BrainstormState BrainstormState::of(const std::vector<Opportunity>& opportunities,
                                    std::optional<stillbrook::Job> brainstormJob, bool busy) {
    BrainstormState state;
    if (!opportunities.empty()) state.best = opportunities.front();
    for (std::size_t i = 1; i < opportunities.size() && int(state.runnersUp.size()) < maxRunnersUp; ++i)
        state.runnersUp.push_back(opportunities[i]);
    state.brainstormJob = std::move(brainstormJob);
    // A brainstorm job counts as busy even when the caller passed false. The member is tested
    // because the parameter has just been moved from.
    state.busy = busy || state.brainstormJob.has_value();
    return state;
}

std::string BrainstormState::statusLine() const {
    return busy ? "Checking ideas\u2026" : "The strongest idea shows here once ideas are checked.";
}

std::string BrainstormState::pillTitle() const {
    return brainstormJob ? "Thinking" : "More ideas";
}

std::optional<double> BrainstormState::pillProgress() const {
    if (!brainstormJob) return std::nullopt;
    // A total of 0 would divide by zero, so a fixed share stands in until the checks are counted.
    // After that, 5 of 20 gives 0.25.
    if (brainstormJob->total < 1) return uncountedProgress;
    return double(brainstormJob->progress) / double(brainstormJob->total);
}

std::string BrainstormState::demandText(const Opportunity& opportunity) {
    return opportunity.demand ? std::to_string(*opportunity.demand) : "?";
}

// Joins the clauses with semicolons, for example "Demand not measured; 1 app in the top 10 has
// 10,000+ ratings; earns ...", and adds the closing full stop itself. Without a revenue clause the
// line ends after the apps.
std::string BrainstormState::why(const Opportunity& opportunity) {
    std::string demand;
    // There is no default, so a new source needs its own case; otherwise demand stays empty and
    // the line starts with a semicolon.
    switch (opportunity.demandSource) {
        case DemandSource::none:
            demand = "Demand not measured";
            break;
        case DemandSource::appleAdsAccount:
            demand = "Demand from Apple Ads (account)";
            break;
        case DemandSource::appleAds:
            demand = "Demand from Apple Ads weekly chart";
            break;
        case DemandSource::astro:
            demand = "Demand from Astro popularity (calibrated \u22123)";
            break;
        case DemandSource::autocomplete:
            demand = "Demand from App Store autocomplete";
            break;
        case DemandSource::ratings:
            demand = "Demand from Ratings proxy";
            break;
        case DemandSource::appleChartCap:
            demand = "Demand from at most: under Apple's weekly chart";
            break;
    }
    const int strong = opportunity.strongIncumbents;
    std::string incumbents = strong == 0 ? "no app in the top 10 has 10,000+ ratings"
                             : strong == 1
                                 ? "1 app in the top 10 has 10,000+ ratings"
                                 : std::to_string(strong) + " apps in the top 10 have 10,000+ ratings";
    // The core's own line names the revenue as ", earns ..."; the card keeps
    // that clause after a semicolon.
    std::string revenue;
    // Skipping two characters drops the comma and space but keeps "earns" and the rest of the line
    // to its end.
    if (auto at = opportunity.why.find(", earns "); at != std::string::npos)
        revenue = "; " + opportunity.why.substr(at + 2);
    return demand + "; " + incumbents + revenue + ".";
}

std::string BrainstormState::bestAccessibleLabel(const Opportunity& opportunity) {
    return "Best starting point: " + opportunity.phrase + " in " + nameOrCode(opportunity.storefront);
}

std::string BrainstormState::runnerAccessibleLabel(const Opportunity& opportunity) {
    return opportunity.phrase + ", " + nameOrCode(opportunity.storefront);
}

// Spells a missing demand out in words, where demandText gives "?", which says little when read
// aloud. A measured one reads like "demand 42, difficulty 17".
std::string BrainstormState::runnerAccessibleValue(const Opportunity& opportunity) {
    return "demand " +
           (opportunity.demand ? std::to_string(*opportunity.demand) : std::string("not measured")) +
           ", difficulty " + std::to_string(opportunity.difficulty);
}

}  // namespace quillmere
