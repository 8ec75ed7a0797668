// fuzz-areas: searchads store db model
// The Search Ads web route's readers of outside bytes: Set-Cookie lines (also
// as they are absorbed into a session), cookie dates, the popularity answer
// and a stored session's text.
#include <cstdint>
#include <string>
#include <string_view>

#include "stillbrook/searchads/AppleAdsWeb.h"
#include "stillbrook/searchads/Cookies.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Moment now{std::chrono::seconds(1'800'000'000)};
    (void)Cookies::parse(bytes, "app.searchads.apple.com", "/cm/api/v2/keywords/popularities", now);
    (void)Cookies::date(bytes);
    AppleAdsWebSession session;
    session.absorb({{"set-cookie", std::string(bytes)}});
    (void)session.cookieHeader("app.searchads.apple.com", "/cm", now);
    (void)AppleAdsWebSession::decode(bytes);
    (void)AppleAdsWebSession::orgIdFromURL(std::string(bytes));
    for (int status : {200, 302, 500}) {
        try {
            (void)AppleAdsWeb::parse(
                HTTPResponse{status, {{"content-type", "application/json"}}, std::string(bytes)});
        } catch (const AppleAdsWebError&) {
        }
    }
    try {
        AppleAdsWeb::authorize("POST", std::string(bytes));
    } catch (const AppleAdsWebError&) {
    }
    return 0;
}
