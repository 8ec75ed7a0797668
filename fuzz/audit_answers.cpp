// fuzz-areas: facade
// The AI's answers in the listing audit: Step 1 options, one locale's Step 2
// proposal and the researcher's reply with its actions, read from any JSON
// the tool may print. Besides not crashing, every AI keyword field must stay
// within the store's 100 unless it is one single term, and a topped-up field
// may only grow within the limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/facade/audits/AuditAnswers.h"
#include "stillbrook/model/JSON.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto answer = JSON::parseOutside(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer) return 0;
    for (bool english : {true, false}) {
        for (const auto& draft : AuditAnswers::options(*answer, english, {"lumen", "snapseed"})) {
            const auto& k = draft.fields.keywords;
            if (ListingFields::length(k) > 100 && k.find(',') != std::string::npos) std::abort();
        }
    }
    Allocator::Field allocated{"de-DE", "foto,bild,collage,filter,rahmen", {"foto"}, {"de"}, {"note"}};
    const ListingFields chosen{"Lumen", "Photo editor", "photo,edit", std::nullopt, std::nullopt};
    auto proposal = AuditAnswers::localeProposal("de-DE", *answer, chosen, &allocated, {"lumen"}, chosen);
    auto bare = AuditAnswers::localeProposal("de-DE", *answer, chosen, nullptr, {}, std::nullopt);
    if (proposal.fields.keywords != bare.fields.keywords &&
        ListingFields::length(proposal.fields.keywords) > 100)
        std::abort();
    AuditAnswers::reply(*answer);
    for (const auto& action : AuditAnswers::actions(*answer))
        if (action.kind.empty() && !(*answer)["actions"].is_array()) std::abort();
    return 0;
}
