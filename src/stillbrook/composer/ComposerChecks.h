#pragma once
// The store and template rules a measured composer page must pass.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composerbase/ComposerIssue.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/composerbase/PageMeasure.h"

namespace stillbrook {

struct TemplateManifest;

namespace ComposerChecks {

const std::map<std::string, std::string>& slotNames();
const std::vector<std::string>& playForbidden();
const std::set<std::string>& playClaimWords();

std::vector<ComposerIssue> evaluate(const PageMeasure& measure, const TemplateManifest& manifest,
                                    const ComposerSize& size, const std::map<std::string, double>& contrast,
                                    const std::map<std::string, std::string>& texts, bool usesScreen);

// The forbidden entries the text holds, in list order, each once.
std::vector<std::string> playWordHits(std::string_view text);

// The size as slot messages name it: 6.3", iPad 13", Phone (Play).
std::string sizeLabel(const ComposerSize& size);

}  // namespace ComposerChecks

}  // namespace stillbrook
