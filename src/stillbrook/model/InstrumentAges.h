#pragma once
// How old an outside popularity reading may be and still count, in days. A
// reading of the cutoff day itself counts. The board, the checks, the audit
// and the MCP tools all read through these, so a reading that is current on
// one screen is current on every other.

namespace stillbrook::InstrumentAges {

// Astro's popularity and difficulty ("astro").
inline constexpr int astroDays = 120;
// The Apple Ads weekly chart ("appleads"): its popularity, its floor and
// whether a market has a chart at all.
inline constexpr int appleAdsDays = 70;
// The popularity seen in the maker's own Apple Ads account ("appleads_web").
inline constexpr int appleAdsAccountDays = 70;
// The longer look-back of a term's evidence and of imported lines: an Apple
// Ads chart reading this old still says something about a phrase's demand.
inline constexpr int evidenceDays = 120;

}  // namespace stillbrook::InstrumentAges
