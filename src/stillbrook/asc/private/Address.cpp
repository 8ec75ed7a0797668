/*
 * Splits addresses into scheme, host and port with libcurl's URL parser, compares two such
 * results, and swaps the query of an address by plain text work. The comparison relies on parse
 * having lowered the host and filled in the port.
 */
#include "stillbrook/asc/private/Address.h"

#include <curl/curl.h>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/URLValues.h"

namespace stillbrook::ascaddress {

namespace {

std::string part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    // libcurl hands over a string the caller must release with curl_free, hence the copy before
    // the free below.
    if (curl_url_get(u, which, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

bool hasPart(CURLU* u, CURLUPart which) {
    char* value = nullptr;
    CURLUcode code = curl_url_get(u, which, &value, 0);
    if (value) curl_free(value);
    return code == CURLUE_OK;
}

}  // namespace

std::optional<Parts> parse(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    // The scheme is cut from the raw text to keep its case, so "://" must be there with something
    // before it.
    const auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Parts> out;
    // The flag lets through schemes libcurl itself cannot transfer.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        !hasPart(u, CURLUPART_USER) && !hasPart(u, CURLUPART_PASSWORD)) {
        Parts p{url.substr(0, colon), TextTools::asciiLower(part(u, CURLUPART_HOST)),
                part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
        if (!p.host.empty()) out = std::move(p);
    }
    curl_url_cleanup(u);
    return out;
}

bool sameOrigin(const Parts& a, const Parts& b) {
    return TextTools::asciiLower(a.scheme) == TextTools::asciiLower(b.scheme) && a.host == b.host &&
           a.port == b.port;
}

std::string withQuery(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string head = url.substr(0, url.find_first_of("?#"));
    std::string query;
    for (const auto& [name, value] : pairs) {
        if (!query.empty()) query += '&';
        query += URLValues::encode(name) + "=" + URLValues::encode(value);
    }
    return query.empty() ? head : head + "?" + query;
}

}  // namespace stillbrook::ascaddress
