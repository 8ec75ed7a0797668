// --appleads-read <terms> [--market <code>] and --appleads-calibrate [--out
// <file>]: popularity read through the user's signed-in Apple Ads web
// account, from the command line.
#include <algorithm>
#include <ostream>

#include "quillmere/app/CommandModes.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/Files.h"

namespace quillmere {

namespace {

// signedIn is tested first, so an expired sign-in shows as such only for an account that is signed
// in. The organisation is added only in the working state, and a missing adamId shows as "?".
std::string statusLine(const stillbrook::AppleAdsWebStatus& status) {
    std::string state;
    if (!status.signedIn)
        state = "not signed in";
    else if (status.expired)
        state = "sign-in expired";
    else
        state = "signed in" + (status.orgId ? " \u00b7 org " + *status.orgId : std::string());
    return "Apple Ads (account): " + state + " \u00b7 adamId " + status.adamId.value_or("?") + " " +
           status.adamIdApp.value_or("");
}

std::string market(const StartUp& start) {
    return stillbrook::Markets::normalize(optionValue(start.args, "--market").value_or("us"));
}

// Splits the list at commas and drops empty pieces, keeping spaces as typed. "vpn,,photo editor"
// gives "vpn" from 0, an empty piece at 4 that is dropped, and "photo editor" from 5.
std::vector<std::string> terms(const StartUp& start) {
    std::vector<std::string> out;
    std::string list = optionValue(start.args, "--appleads-read").value_or("");
    std::size_t at = 0;
    // at may equal the size after a trailing comma; substr() then gives an empty piece, which is
    // dropped, and the missing comma ends the loop.
    while (at <= list.size()) {
        auto comma = list.find(',', at);
        std::string piece = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!piece.empty()) out.push_back(piece);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// One row per pair under the header. A missing chart or astro value leaves its field empty, so the
// columns stay in place: us,"vpn",42,,17.
std::string csv(const stillbrook::AdsWork::AccountCalibration& calibration) {
    std::string text = "storefront,term,account,chart,astro";
    for (const auto& pair : calibration.pairs) {
        text += "\n" + pair.storefront + ",\"" + pair.term + "\"," + std::to_string(pair.account) + "," +
                (pair.chart ? std::to_string(*pair.chart) : "") + "," +
                (pair.astro ? std::to_string(*pair.astro) : "");
    }
    return text;
}

}  // namespace

int CommandModes::appleAds(const StartUp& start) {
    std::unique_ptr<stillbrook::Wrenlow> core;
    try {
        core = stillbrook::Wrenlow::open(start.dbPath, start.secrets);
    } catch (const std::exception& error) {
        start.err << stillbrook::PlainError::describe(error) << std::endl;
        return 1;
    }
    start.out << statusLine(core->ads().appleAdsWebStatus()) << std::endl;
    try {
        // Calibration wins when both options are given: it returns before the terms are looked at.
        if (hasOption(start.args, "--appleads-calibrate")) {
            auto calibration = core->ads().calibrateAppleAdsAccount({"us", "gb", "de"}, 50, 17);
            const std::string markdown = calibration.markdown();
            start.out << markdown;
            if (auto out = optionValue(start.args, "--out")) {
                stillbrook::platform::writeFileAtomically(*out, markdown,
                                                          stillbrook::platform::FileMode::shared);
                start.out << "Wrote " << *out << std::endl;
                // The table lands beside the report with its ending added, not replaced: report.md
                // gets report.md.csv.
                stillbrook::platform::writeFileAtomically(*out + ".csv", csv(calibration),
                                                          stillbrook::platform::FileMode::shared);
                start.out << "Wrote " << *out << ".csv" << std::endl;
            }
            return 0;
        }
        const std::string code = market(start);
        const auto list = terms(start);
        auto read = core->ads().readAccountPopularity({{code, list}}, true, std::nullopt);
        // Only the printed code is in capitals; the lookup below keeps the code as it was sent.
        std::string upper = code;
        // toupper() is undefined for a negative char, hence the cast first.
        for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        // The values are looked up under the terms as cleanTerms() returns them, not as typed. For
        // code "us" and term "vpn" the key is "us|vpn", and a value of 42 prints US, 42 and vpn,
        // separated by tabs.
        for (const auto& term : stillbrook::AppleAdsWeb::cleanTerms(list)) {
            auto hit = read.values.find(code + "|" + term);
            start.out << upper << "\t" << (hit == read.values.end() ? "\u2014" : std::to_string(hit->second))
                      << "\t" << term;
            // A value at the floor is a number but no measurement, so it gets a note; a term
            // without a value shows a dash instead.
            if (hit != read.values.end() && hit->second == stillbrook::AppleAdsWeb::floor)
                start.out << "\t(Apple's floor: below 5, not measured)";
            start.out << std::endl;
        }
        start.out << read.calls << " call(s)" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        start.err << stillbrook::PlainError::describe(error) << std::endl;
        return 1;
    }
}

}  // namespace quillmere
