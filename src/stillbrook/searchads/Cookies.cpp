#include "stillbrook/searchads/Cookies.h"
#include "stillbrook/model/TextTools.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

namespace stillbrook::Cookies {

namespace {

bool isDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// 1*max digits at the start of the token, then anything (the RFC's
// "*OCTET" tail); the number and how many digits it had.
std::optional<std::pair<int, int>> leadingDigits(std::string_view token, int min, int max) {
    int n = 0;
    int value = 0;
    while (n < int(token.size()) && TextTools::isAsciiDigit(token[n])) {
        if (n == max) return std::nullopt;
        value = value * 10 + (token[n] - '0');
        ++n;
    }
    if (n < min) return std::nullopt;
    return std::make_pair(value, n);
}

std::optional<std::array<int, 3>> timeOf(std::string_view token) {
    std::array<int, 3> parts{};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        auto digits = leadingDigits(token.substr(at), 1, 2);
        if (!digits) return std::nullopt;
        parts[i] = digits->first;
        at += digits->second;
        if (i < 2) {
            if (at >= token.size() || token[at] != ':') return std::nullopt;
            ++at;
        }
    }
    return parts;
}

std::optional<int> monthOf(std::string_view token) {
    static constexpr std::string_view months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) return std::nullopt;
    std::string head = TextTools::asciiLower(token.substr(0, 3));
    for (int i = 0; i < 12; ++i) {
        if (head == months[i]) return i + 1;
    }
    return std::nullopt;
}

// Whether the host domain-matches the domain (RFC 6265, 5.1.3).
bool domainMatches(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

std::string defaultPath(std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') return "/";
    auto last = requestPath.rfind('/');
    if (last == 0) return "/";
    return std::string(requestPath.substr(0, last));
}

std::optional<AppleAdsWebCookie> one(std::string_view line, std::string_view host,
                                     std::string_view requestPath, Moment now) {
    auto semicolon = line.find(';');
    std::string_view pair = line.substr(0, semicolon);
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    AppleAdsWebCookie cookie;
    cookie.name = TextTools::trimSpaces(pair.substr(0, equals));
    cookie.value = TextTools::trimSpaces(pair.substr(equals + 1));
    if (cookie.name.empty()) return std::nullopt;

    std::optional<Moment> expires;
    std::optional<Moment> maxAge;
    std::optional<std::string> domain;
    std::optional<std::string> path;
    std::string_view rest =
        semicolon == std::string_view::npos ? std::string_view{} : line.substr(semicolon + 1);
    while (!rest.empty()) {
        auto next = rest.find(';');
        std::string_view attribute = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
        auto eq = attribute.find('=');
        std::string name = TextTools::asciiLower(TextTools::trimSpaces(attribute.substr(0, eq)));
        const std::string valueText =
            eq == std::string_view::npos ? std::string() : TextTools::trimSpaces(attribute.substr(eq + 1));
        std::string_view value = valueText;
        if (name == "expires") {
            if (auto when = date(value)) expires = when;
        } else if (name == "max-age") {
            if (value.empty() || !(TextTools::isAsciiDigit(value[0]) || value[0] == '-')) continue;
            bool negative = value[0] == '-';
            std::string_view digits = negative ? value.substr(1) : value;
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), TextTools::isAsciiDigit))
                continue;
            // Longer than any lifetime worth keeping; held at about 100 years.
            long long seconds = digits.size() > 10 ? 3'155'760'000LL : std::stoll(std::string(digits));
            seconds = std::min(seconds, 3'155'760'000LL);
            if (negative || seconds <= 0)
                maxAge = Moment{};  // the earliest time: already expired
            else
                maxAge = now + std::chrono::seconds(seconds);
        } else if (name == "domain") {
            if (value.empty()) continue;
            std::string d = TextTools::asciiLower(value);
            if (d.front() == '.') d.erase(0, 1);
            if (!d.empty()) domain = d;
        } else if (name == "path") {
            if (value.empty() || value.front() != '/') {
                path = defaultPath(requestPath);
            } else {
                path = std::string(value);
            }
        } else if (name == "secure") {
            cookie.secure = true;
        }
    }
    cookie.expires = maxAge ? maxAge : expires;
    const std::string requestHost = TextTools::asciiLower(host);
    if (domain) {
        // A single-label domain (a top-level domain) is no cookie's domain.
        if (domain->find('.') == std::string::npos && *domain != requestHost) return std::nullopt;
        if (!domainMatches(requestHost, *domain)) return std::nullopt;
        cookie.domain = *domain == requestHost ? requestHost : "." + *domain;
    } else {
        cookie.domain = requestHost;
    }
    cookie.path = path.value_or(defaultPath(requestPath));
    return cookie;
}

}  // namespace

std::optional<Moment> date(std::string_view text) {
    std::optional<std::array<int, 3>> time;
    std::optional<int> day;
    std::optional<int> month;
    std::optional<int> year;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        std::string_view token = text.substr(start, i - start);
        if (token.empty()) continue;
        if (!time) {
            if (auto t = timeOf(token)) {
                time = t;
                continue;
            }
        }
        if (!day) {
            if (auto d = leadingDigits(token, 1, 2)) {
                day = d->first;
                continue;
            }
        }
        if (!month) {
            if (auto m = monthOf(token)) {
                month = m;
                continue;
            }
        }
        if (!year) {
            if (auto y = leadingDigits(token, 2, 4)) year = y->first;
        }
    }
    if (!time || !day || !month || !year) return std::nullopt;
    int y = *year;
    if (y >= 70 && y <= 99) y += 1900;
    if (y >= 0 && y <= 69) y += 2000;
    if (*day < 1 || *day > 31 || y < 1601 || (*time)[0] > 23 || (*time)[1] > 59 || (*time)[2] > 59)
        return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(*month)),
                                    std::chrono::day(unsigned(*day))};
    if (!ymd.ok()) return std::nullopt;
    auto moment = std::chrono::sys_days(ymd) + std::chrono::hours((*time)[0]) +
                  std::chrono::minutes((*time)[1]) + std::chrono::seconds((*time)[2]);
    return std::chrono::time_point_cast<std::chrono::microseconds>(moment);
}

std::vector<AppleAdsWebCookie> parse(std::string_view lines, std::string_view host,
                                     std::string_view requestPath, Moment now) {
    std::vector<AppleAdsWebCookie> cookies;
    std::size_t count = 0;
    while (!lines.empty() && count < maxLines) {
        auto end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
        ++count;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > maxLineBytes) continue;
        if (auto cookie = one(line, host, requestPath, now)) cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

}  // namespace stillbrook::Cookies
