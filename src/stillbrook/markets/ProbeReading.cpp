/*
 * Converts a probe reading to and from JSON and hashes it. The reader checks the types of the
 * required keys before it fills a reading, and a single mismatch yields nothing instead of a
 * partial result. The hash folds in the same six fields that equality compares, so equal readings
 * hash alike.
 */
#include "stillbrook/markets/ProbeReading.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "stillbrook/markets/private/HashStep.h"

namespace stillbrook {

nlohmann::json ProbeReading::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    j["storefront"] = storefront;
    j["locale"] = locale;
    j["probe"] = probe;
    if (rank) j["rank"] = *rank;
    j["reads"] = reads;
    j["measured"] = measured;
    return j;
}

std::optional<ProbeReading> ProbeReading::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    for (const char* key : {"storefront", "locale", "probe", "measured"}) {
        if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
    }
    if (!j.contains("reads") || !j["reads"].is_boolean()) return std::nullopt;
    ProbeReading p;
    p.storefront = j["storefront"].get<std::string>();
    p.locale = j["locale"].get<std::string>();
    p.probe = j["probe"].get<std::string>();
    p.reads = j["reads"].get<bool>();
    p.measured = j["measured"].get<std::string>();
    // A missing rank and a null one both leave the field empty, but a rank of another type refuses
    // the whole reading.
    if (j.contains("rank") && !j["rank"].is_null()) {
        const auto& r = j["rank"];
        if (!r.is_number_integer()) return std::nullopt;
        // Unsigned values are tested apart because reading 2^64-1 as a signed number would wrap it
        // to -1, which passes the int check.
        if (r.is_number_unsigned()) {
            if (r.get<unsigned long long>() >
                static_cast<unsigned long long>(std::numeric_limits<int>::max()))
                return std::nullopt;
        } else {
            long long v = r.get<long long>();
            if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
                return std::nullopt;
        }
        p.rank = r.get<int>();
    }
    return p;
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::ProbeReading>::operator()(
    const stillbrook::ProbeReading& p) const noexcept {
    std::size_t h = std::hash<std::string>{}(p.storefront);
    stillbrook::markets::hashStep(h, std::hash<std::string>{}(p.locale));
    stillbrook::markets::hashStep(h, std::hash<std::string>{}(p.probe));
    // An absent rank still takes its step, with a fixed value.
    stillbrook::markets::hashStep(h, p.rank ? std::hash<int>{}(*p.rank) : 0x2545F491u);
    stillbrook::markets::hashStep(h, std::hash<bool>{}(p.reads));
    stillbrook::markets::hashStep(h, std::hash<std::string>{}(p.measured));
    return h;
}
