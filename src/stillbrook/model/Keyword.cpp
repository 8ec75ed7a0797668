/*
 * Reads a keyword from its row or from JSON, writes it as JSON, and holds the one check a label
 * passes before it is stored. That check runs only in storedLabel: fromRow and fromJson take the
 * label as it comes.
 */
#include "stillbrook/model/Keyword.h"

#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"

#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::intColumn;
using codec::json;
using codec::put;

Keyword Keyword::fromRow(const Row& row) {
    Keyword keyword;
    keyword.id = row.int_("id").value_or(0);
    keyword.appId = row.int_("app_id").value_or(0);
    keyword.label = row.str("label").value_or("");
    // The fallbacks "all" and "idea" repeat the struct's own initial values, because value_or
    // overwrites those; a change of default has to be made in both places.
    keyword.scope = row.str("scope").value_or("all");
    keyword.section = row.str("section").value_or("idea");
    keyword.hidden = row.bool_("hidden");
    keyword.why = row.str("why");
    keyword.created = row.str("created").value_or("");
    keyword.sort = intColumn<int>(row, "sort").value_or(0);
    return keyword;
}

json Keyword::toJson() const {
    json j = json::object();
    put(j, "id", id);
    put(j, "appId", appId);
    put(j, "label", label);
    put(j, "scope", scope);
    put(j, "section", section);
    put(j, "hidden", hidden);
    put(j, "why", why);
    put(j, "created", created);
    put(j, "sort", sort);
    return j;
}

// The struct's initial scope and section do not fill in for missing keys here; JSON without them
// is refused.
std::optional<Keyword> Keyword::fromJson(const json& j) {
    codec::FieldReader r(j);
    Keyword keyword;
    r.required("id", keyword.id);
    r.required("appId", keyword.appId);
    r.required("label", keyword.label);
    r.required("scope", keyword.scope);
    r.required("section", keyword.section);
    r.required("hidden", keyword.hidden);
    r.optional("why", keyword.why);
    r.required("created", keyword.created);
    r.required("sort", keyword.sort);
    if (!r.ok()) return std::nullopt;
    return keyword;
}

// Call this before any write, since the refusal it throws tells the user that nothing was changed.
std::string Keyword::storedLabel(std::string_view label) {
    auto phrase = TextTools::phrase(label);
    if (!phrase) throw RefusalError(blankLabel);
    // The move is needed because the text inside the optional is not itself a local variable, so
    // returning it plainly would copy it.
    return std::move(*phrase);
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::Keyword>::operator()(const stillbrook::Keyword& k) const noexcept {
    return stillbrook::codec::hashFields(k.id, k.appId, k.label, k.scope, k.section, k.hidden, k.why,
                                         k.created, k.sort);
}
