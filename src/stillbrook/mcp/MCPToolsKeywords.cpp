// Keyword tools: add, localise, rename, hide and remove keywords, and set the
// phrase one market searches for a keyword.
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// Terms map a market code to its phrase. Entries that are not text are dropped without an error:
// {"de": "karte", "fr": 5} keeps only de, and terms that are no object at all count as none.
json keywordAdd(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t appId = MCPServer::appId(args, "appId");
    std::map<std::string, std::string> terms;
    if (auto t = args.find("terms"); t != args.end() && t->is_object())
        for (const auto& [code, phrase] : t->items())
            if (phrase.is_string()) terms[code] = phrase.get<std::string>();
    const std::string label = MCPHandlers::text(args, "label").value_or("");
    // The label and all the phrases are checked before addKeyword is called, so one refused phrase
    // leaves no keyword added.
    MCPHandlers::searchablePhrase(label);
    for (const auto& [code, phrase] : terms) MCPHandlers::searchablePhrase(phrase);
    // Without a scope or section the keyword gets "all" and "idea".
    std::int64_t id =
        w.keywords().addKeyword(appId, label, MCPHandlers::text(args, "scope").value_or("all"),
                                MCPHandlers::text(args, "section").value_or("idea"), terms, std::nullopt);
    return {{"keywordId", id}};
}

json keywordLocalize(Wrenlow& w, const MCPHandlers::Args& args) {
    return {{"jobId", w.keywords().startLocalize(MCPServer::appId(args, "keywordId"))}};
}

// The phrase is put in its normal form before the check, so what is checked is exactly what
// setTerm receives. A missing text ends up like an empty one, and so takes the removal path noted
// below.
json termSet(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t id = MCPServer::appId(args, "keywordId");
    std::string storefront = Markets::normalize(MCPHandlers::text(args, "storefront").value_or(""));
    std::string phrase = TextTools::norm(MCPHandlers::text(args, "text").value_or(""));
    MCPHandlers::searchablePhrase(phrase);
    // An empty phrase removes the row; "-" switches the keyword off there.
    w.keywords().setTerm(id, storefront, phrase, "manual");
    return MCPHandlers::ok();
}

}  // namespace

void MCPHandlers::addKeywords(Table& table, const FacadeSource& facade) {
    table["keyword_add"] = [facade](const Args& a) { return keywordAdd(facade(), a); };
    table["keyword_localize"] = [facade](const Args& a) { return keywordLocalize(facade(), a); };
    // Only a label can be changed here. A call without one changes nothing and still answers ok,
    // though its keywordId is read first.
    table["keyword_update"] = [facade](const Args& a) {
        std::int64_t id = MCPServer::appId(a, "keywordId");
        if (auto label = text(a, "label")) {
            const std::string phrase = TextTools::norm(*label);
            searchablePhrase(phrase);
            facade().keywords().updateKeyword(id, phrase);
        }
        return ok();
    };
    // Serves both ways: a missing hidden flag hides the keyword, and false shows it again. The
    // label is passed as none, as this tool has no new one to set.
    table["keyword_hide"] = [facade](const Args& a) {
        std::int64_t id = MCPServer::appId(a, "keywordId");
        facade().keywords().updateKeyword(id, std::nullopt, flag(a, "hidden").value_or(true));
        return ok();
    };
    table["keyword_remove"] = [facade](const Args& a) {
        std::int64_t id = MCPServer::appId(a, "keywordId");
        facade().keywords().removeKeyword(id);
        return ok();
    };
    table["term_set"] = [facade](const Args& a) { return termSet(facade(), a); };
}

}  // namespace stillbrook
