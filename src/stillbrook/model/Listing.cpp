/*
 * Writes a listing as JSON and reads it back, with a hash over the same members that equality
 * compares.
 */
#include "stillbrook/model/Listing.h"

#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::json;
using codec::put;

json Listing::toJson() const {
    json j = json::object();
    put(j, "locale", locale);
    put(j, "source", source);
    put(j, "name", name);
    put(j, "subtitle", subtitle);
    put(j, "keywords", keywords);
    put(j, "description", description);
    put(j, "promo", promo);
    put(j, "fetchedAt", fetchedAt);
    return j;
}

// Only the locale, the source and the fetch moment are required; the five texts may be absent. An
// absent subtitle and an empty one are different values, and operator== tells them apart.
std::optional<Listing> Listing::fromJson(const json& j) {
    codec::FieldReader r(j);
    Listing listing;
    r.required("locale", listing.locale);
    r.required("source", listing.source);
    r.optional("name", listing.name);
    r.optional("subtitle", listing.subtitle);
    r.optional("keywords", listing.keywords);
    r.optional("description", listing.description);
    r.optional("promo", listing.promo);
    r.required("fetchedAt", listing.fetchedAt);
    if (!r.ok()) return std::nullopt;
    return listing;
}

}  // namespace stillbrook

// A new member of the struct has to be added to this list by hand.
std::size_t std::hash<stillbrook::Listing>::operator()(const stillbrook::Listing& l) const noexcept {
    return stillbrook::codec::hashFields(l.locale, l.source, l.name, l.subtitle, l.keywords, l.description,
                                         l.promo, l.fetchedAt);
}
