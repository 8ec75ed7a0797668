#pragma once
// Request slots per host shared by every process of the system over one
// database: before a governor grants a request it reserves the host's next
// free slot in table `pace` inside an immediate transaction, and the same row
// counts the requests of the current budget window across processes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace stillbrook {

class Database;

class SharedPace {
public:
    // `now`: wall-clock seconds since 1970 (callable from any thread); the
    // system clock when not given.
    explicit SharedPace(std::shared_ptr<Database> db, std::function<double()> now = {});

    // Seconds the caller must wait before its request (0 or more). Never
    // fails: any database failure gives 0 and leaves the table as it was.
    double reserve(const std::string& host, double interval, std::optional<int> windowBudget,
                   double windowSeconds);

    // The text form of a window start: shortest decimal that reads back to the
    // same double, always with a fractional part (12.5, 12.0).
    static std::string formatStart(double start);

private:
    std::shared_ptr<Database> db_;
    std::function<double()> now_;
};

}  // namespace stillbrook
