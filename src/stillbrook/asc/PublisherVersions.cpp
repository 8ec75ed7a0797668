// Which App Store version to write into and which one stands for the listing.
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/asc/VersionMath.h"

namespace stillbrook::Publisher {

namespace {

// a comes before b: a lower number, or an equal one created earlier (an
// absent date counting as the empty text).
bool before(const ASCVersion& a, const ASCVersion& b) {
    if (VersionMath::compare(a.versionString, b.versionString)) return true;
    if (VersionMath::compare(b.versionString, a.versionString)) return false;
    return a.createdDate.value_or("") < b.createdDate.value_or("");
}

template <typename Keep>
std::vector<ASCVersion> only(const std::vector<ASCVersion>& versions, Keep keep) {
    std::vector<ASCVersion> out;
    for (const auto& v : versions)
        if (keep(v)) out.push_back(v);
    return out;
}

}  // namespace

std::optional<ASCVersion> newest(const std::vector<ASCVersion>& versions) {
    if (versions.empty()) return std::nullopt;
    const ASCVersion* best = &versions.front();
    for (const auto& v : versions)
        if (before(*best, v)) best = &v;
    return *best;
}

std::optional<ASCVersion> editableVersion(const std::vector<ASCVersion>& versions) {
    return newest(
        only(versions, [](const ASCVersion& v) { return ASCClient::editableStates().contains(v.state); }));
}

std::optional<ASCVersion> liveVersion(const std::vector<ASCVersion>& versions) {
    auto live = only(versions, [](const ASCVersion& v) { return ASCClient::liveStates().contains(v.state); });
    if (!live.empty()) return newest(live);
    return newest(only(versions, [](const ASCVersion& v) {
        return !ASCClient::editableStates().contains(v.state) &&
               !ASCClient::inReviewStates().contains(v.state);
    }));
}

std::optional<ASCVersion> readVersion(const std::vector<ASCVersion>& versions) {
    if (auto v = editableVersion(versions)) return v;
    if (auto v = liveVersion(versions)) return v;
    return newest(versions);
}

}  // namespace stillbrook::Publisher
