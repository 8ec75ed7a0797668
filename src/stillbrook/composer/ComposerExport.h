#pragma once
// Export of a screenshot set into store folders: the list of files, a fresh
// folder name, the run (two pages at a time into a hidden partial folder
// that becomes the export folder at the end) and the store checklist.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composerbase/ComposerIssue.h"

namespace stillbrook {

class ComposerRenderer;

struct ExportItem {
    std::string locale;
    std::string sizeId;
    std::optional<std::int64_t> shotIndex;
    std::string path;

    bool operator==(const ExportItem&) const = default;
};

struct CheckLine {
    bool ok = false;
    std::string text;
    bool operator==(const CheckLine&) const = default;
};

struct ExportSummary {
    std::optional<std::filesystem::path> folder;
    std::int64_t written = 0;
    std::vector<std::string> failed;
    std::map<std::string, std::vector<ComposerIssue>> issues;
    std::vector<CheckLine> lines;
    double seconds = 0;
};

namespace ComposerExport {

// Locales and file tags become folder and file names: only these forms pass.
// A locale: letters, digits and "-" (1 to 20, no leading "-").
bool isSafeLocale(std::string_view locale);

// The output files, locale-major, then size (catalogue order), then shot.
// Locales that are not of the safe form are left out.
std::vector<ExportItem> items(const ShotSet& set, const std::vector<std::string>& sizes,
                              const std::vector<std::string>& locales);
std::filesystem::path folder(const std::filesystem::path& parent, std::string_view appName);
std::string playLocale(const std::string& locale);
std::vector<CheckLine> storeLines(const ShotSet& set, const std::vector<ExportItem>& items,
                                  const std::map<std::string, std::vector<ComposerIssue>>& issues);

// Renders, checks and writes one item below root; its notes and findings.
std::vector<ComposerIssue> write(const ExportItem& item, const ShotSet& set, const ComposerContext& ctx,
                                 const std::filesystem::path& root, ComposerRenderer& renderer);

// `progress(finished, total)`; a stop request ends the run before the next
// pair, removes the partial folder and throws CancellationError.
ExportSummary run(const ShotSet& set, const std::vector<ExportItem>& items, const ComposerContext& ctx,
                  const std::filesystem::path& into, const std::function<void(int, int)>& progress,
                  std::stop_token stop, ComposerRenderer& renderer);
ExportSummary run(const ShotSet& set, const std::vector<ExportItem>& items, const ComposerContext& ctx,
                  const std::filesystem::path& into, const std::function<void(int, int)>& progress,
                  std::stop_token stop = {});

}  // namespace ComposerExport

}  // namespace stillbrook
