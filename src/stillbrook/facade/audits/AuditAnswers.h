#pragma once
// Readers of the AI's answers in the listing audit: options of Step 1, one
// locale's proposal of Step 2 and the researcher's reply with its actions.
// Answers are outside bytes already parsed as JSON; any shape is read
// without failing.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/audit/Audit.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/scoring/Allocator.h"

namespace stillbrook::AuditAnswers {

// One option as the AI wrote it, its keyword field cleaned.
struct OptionDraft {
    std::string title;
    std::string why;
    std::optional<std::string> explain;
    ListingFields fields;

    bool operator==(const OptionDraft&) const = default;
};

// Competitor brand words that an AI keyword field may not hold: one-word
// brands that are no ordinary word, and the ordinary words that are brands.
std::vector<std::string> blockedBrands(const std::vector<std::string>& brandWords);
// The AI's keyword field without words the name or subtitle already index,
// without blocked brands, cut at whole terms to the store's 100.
std::string cleanKeywords(const std::string& answered, const std::string& name, const std::string& subtitle,
                          bool english, const std::vector<std::string>& blocked);
// The options of a Step 1 answer; none unless "options" is a list of objects.
std::vector<OptionDraft> options(const nlohmann::json& answer, bool english,
                                 const std::vector<std::string>& blocked);

// One locale's proposal from a Step 2 answer object, its keyword field
// topped up from the allocation within the store's length.
LocaleProposal localeProposal(const std::string& locale, const nlohmann::json& answer,
                              const ListingFields& chosen, const Allocator::Field* allocated,
                              const std::vector<std::string>& reserved,
                              const std::optional<ListingFields>& current);

// The researcher's reply ("(no reply)" without one) and its actions.
std::string reply(const nlohmann::json& answer);
std::vector<ProposedAction> actions(const nlohmann::json& answer);

}  // namespace stillbrook::AuditAnswers
