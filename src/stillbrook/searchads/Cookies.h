#pragma once
// Our own reading of Set-Cookie lines (RFC 6265, section 5), for the answers
// of the Search Ads web application: each line gives at most one cookie,
// with its domain (a domain attribute is kept with a leading "."; a cookie
// without one belongs to the answering host), path, expiry and secure flag.
// Lines are outside bytes: their number and length are bounded, and a line
// that does not read gives nothing.
#include <optional>
#include <string_view>
#include <vector>

#include "stillbrook/model/Clock.h"
#include "stillbrook/searchads/AppleAdsWeb.h"

namespace stillbrook::Cookies {

inline constexpr std::size_t maxLines = 64;
inline constexpr std::size_t maxLineBytes = 8192;

// The cookies of Set-Cookie lines joined with "\n", answered by `host` for a
// request to `requestPath` at `now`, in line order. A cookie whose domain
// attribute the host does not match is dropped; Max-Age wins over Expires.
std::vector<AppleAdsWebCookie> parse(std::string_view lines, std::string_view host,
                                     std::string_view requestPath, Moment now);

// The cookie-date of an Expires attribute (RFC 6265, 5.1.1); absent when it
// does not read.
std::optional<Moment> date(std::string_view text);

}  // namespace stillbrook::Cookies
