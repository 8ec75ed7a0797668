#pragma once
// What the brainstorm screen shows, worked out from the models' values
// alone so it can be checked without a display: the best starting point, the
// runners-up, the texts of the cards and the More-ideas pill.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"
#include "stillbrook/model/Job.h"

namespace quillmere {

struct BrainstormState {
    static constexpr int maxRunnersUp = 5;
    // While a brainstorm has not counted its checks yet.
    static constexpr double uncountedProgress = 0.3;

    // The first opportunity, best first as the core ordered them.
    std::optional<stillbrook::Opportunity> best;
    // The second to the sixth, numbered from 2.
    std::vector<stillbrook::Opportunity> runnersUp;
    // The entry's queued or running brainstorm job.
    std::optional<stillbrook::Job> brainstormJob;
    // Any job of the entry is queued or running.
    bool busy = false;

    // `brainstormJob` and `busy` come from the checks model's published jobs.
    static BrainstormState of(const std::vector<stillbrook::Opportunity>& opportunities,
                              std::optional<stillbrook::Job> brainstormJob, bool busy);

    // The empty best card's status line.
    std::string statusLine() const;
    std::string pillTitle() const;
    // The pill's progress: none without a brainstorm job.
    std::optional<double> pillProgress() const;

    // The demand as digits, "?" when absent.
    static std::string demandText(const stillbrook::Opportunity& opportunity);
    // The best card's explanation line.
    static std::string why(const stillbrook::Opportunity& opportunity);
    static std::string bestAccessibleLabel(const stillbrook::Opportunity& opportunity);
    static std::string runnerAccessibleLabel(const stillbrook::Opportunity& opportunity);
    static std::string runnerAccessibleValue(const stillbrook::Opportunity& opportunity);

    bool operator==(const BrainstormState&) const = default;
};

}  // namespace quillmere
