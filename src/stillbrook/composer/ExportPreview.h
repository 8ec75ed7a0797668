#pragma once
// What the export sheet shows before anything is written: the folder tree
// that an export of the items makes, the time it should take, and the store
// checklist over each shot's findings.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ComposerExport.h"

namespace stillbrook::ExportPreview {

// The tree text, lines joined by line feeds: the short name's folder, then
// the App Store languages (the first in detail, three summary lines, then
// "… n more languages") and the Google Play languages (phone, tablets,
// feature graphic, "… n more languages").
std::string tree(const std::vector<ExportItem>& items, std::string_view appName);
// Seconds for n images: n / 4 rounded half away from zero, at least 1.
std::int64_t estimate(std::int64_t images);
// Seconds for n images at a measured pace (seconds per image), rounded half
// away from zero, at least 1; without a pace, the rule above.
std::int64_t estimate(std::int64_t images, std::optional<double> secondsPerImage);

// The findings of each shot in each of the set's languages, keyed
// "<locale>-<shot id>" (shots without findings are left out), as the
// checklist reads them.
using ShotIssues = std::function<std::vector<ComposerIssue>(const Shot&, const std::string& locale)>;
std::map<std::string, std::vector<ComposerIssue>> findings(const ShotSet& set, const ShotIssues& issues);
std::vector<CheckLine> precheck(const ShotSet& set, const std::vector<ExportItem>& items,
                                const ShotIssues& issues);

}  // namespace stillbrook::ExportPreview
