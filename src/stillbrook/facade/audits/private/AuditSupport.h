#pragma once
// Helpers shared by the listing-audit operations of the facade.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/RowStores.h"

namespace stillbrook::auditsupport {

// A new option id (eight lower-case hexadecimal digits) that no option of
// the audit holds yet.
std::string freshOptionId(const Audit& audit);

// The job row's progress, total and message, in that order; the first
// write that fails ends the three, and no failure reaches the caller.
void reportItem(JobRows& jobs, std::int64_t jobId, int progress, int total, const std::string& message);

// The text under a key of a JSON object; none for another type or no object.
std::optional<std::string> text(const nlohmann::json& object, const char* key);

}  // namespace stillbrook::auditsupport
