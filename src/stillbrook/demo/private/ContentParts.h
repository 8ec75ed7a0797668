/*
 * Turns flat argument lists into the row types of the content tables, so that a table reads as one
 * call per row. Strings are taken by value and moved into place. Fields that a builder does not
 * set keep their type's defaults.
 */
#pragma once
// Short builders for the rows of the demo content tables.
#include "stillbrook/demo/private/DemoContent.h"

namespace stillbrook::DemoSeed::parts {

inline StoreApp poolApp(std::string id, std::string name, int ratings) {
    StoreApp app;
    app.id = std::move(id);
    app.name = std::move(name);
    app.ratingCount = ratings;
    return app;
}

// The user's own app as a Google Play result: no bundle id.
inline StoreApp ownPlayEntry(std::string package, std::string name, std::string developer,
                             std::string installs) {
    StoreApp app;
    app.id = std::move(package);
    app.name = std::move(name);
    app.developer = std::move(developer);
    app.installs = std::move(installs);
    return app;
}

// A Google Play rival: its package is its id and its bundle id.
inline StoreApp playApp(std::string package, std::string name, std::string developer, std::string installs,
                        int ratings) {
    // The package is copied here, not moved, because the next line still needs it for the bundle
    // id.
    StoreApp app = ownPlayEntry(package, std::move(name), std::move(developer), std::move(installs));
    app.bundleId = std::move(package);
    app.ratingCount = ratings;
    return app;
}

inline Listing listing(std::string locale, std::string name, std::string subtitle, std::string keywords) {
    Listing row;
    row.locale = std::move(locale);
    row.name = std::move(name);
    row.subtitle = std::move(subtitle);
    row.keywords = std::move(keywords);
    return row;
}

// Demand, difficulty and rank go into Base in that order. The first two are plain ints, so
// swapping them still compiles.
inline KW kw(std::string label, std::string section, std::string scope,
             std::map<std::string, std::string> terms, int demand, int diff, std::optional<int> rank,
             DemandSource source) {
    return KW{std::move(label), std::move(section),       std::move(scope),
              std::move(terms), Base{demand, diff, rank}, source};
}

// Marks the option's source as "ai" and leaves the last two listing fields unset. Reach and
// covered phrases are not filled in here.
inline AuditOption option(std::string id, std::string title, std::string why, std::string name,
                          std::string subtitle, std::string keywords) {
    AuditOption o;
    o.id = std::move(id);
    o.title = std::move(title);
    o.why = std::move(why);
    o.fields =
        ListingFields{std::move(name), std::move(subtitle), std::move(keywords), std::nullopt, std::nullopt};
    o.source = "ai";
    return o;
}

// The picks are stored as given, without a check against the fields.
inline LocaleProposal proposal(std::string locale, std::string name, std::string subtitle,
                               std::string keywords, std::vector<std::string> picks, std::string notes) {
    LocaleProposal p;
    p.locale = std::move(locale);
    p.fields =
        ListingFields{std::move(name), std::move(subtitle), std::move(keywords), std::nullopt, std::nullopt};
    p.picks = std::move(picks);
    p.notes = std::move(notes);
    return p;
}

// Takes the numbers in the order of kw() and rearranges them: measure("habit tracker", 64, 62, 9)
// stores rank 9, demand 64, difficulty 62. Market, source and date are the same for all measures.
inline PhraseMeasure measure(std::string phrase, int demand, int difficulty, std::optional<int> rank) {
    return PhraseMeasure{std::move(phrase), "us", rank, demand, "autocomplete", difficulty, "2026-10-25"};
}

}  // namespace stillbrook::DemoSeed::parts
