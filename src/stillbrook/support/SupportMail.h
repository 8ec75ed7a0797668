#pragma once
// The mail to support: the user's message and, when they include it, the
// diagnostics text, as a mailto link that the user's own mail program opens
// (nothing is sent without the user). A mail link has a practical length
// limit, so the draft comes in two forms: the full body for the clipboard,
// and a body cut to fit the link with a note where the rest is.
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook::SupportMail {

// The support address, a choice of the build.
std::string address();
// The most characters a mail link may have.
inline constexpr std::size_t maxURLLength = 7500;

enum class Kind { problem, feedback };
std::string_view toRaw(Kind kind);
std::optional<Kind> kindFromRaw(std::string_view raw);
// "Tessarine problem report (1.1.0 (10))" or "Tessarine feedback (1.1.0 (10))".
std::string subject(Kind kind);

struct Draft {
    std::string subject;
    std::string fullBody;  // never cut
    std::string mailBody;  // what the link carries
    std::string url;
    bool diagnosticsCut = false;
    bool operator==(const Draft&) const = default;
};

inline constexpr std::string_view cutNote =
    "[Diagnostics cut to fit an email. The full text is on your clipboard: paste it here.]";

// The message trimmed ("(no message)" when blank), then, with diagnostics,
// "\n\n--- Diagnostics ---\n" and the diagnostics redacted and anonymised.
// A link longer than maxURLLength loses diagnostics lines from the end (the
// note closes the body), then 200 characters of the message at a time.
Draft compose(Kind kind, std::string_view message, const std::optional<std::string>& diagnostics);
// The same with the diagnostics already cleaned (tests give their own).
Draft composeClean(Kind kind, std::string_view message, const std::optional<std::string>& cleanedDiagnostics,
                   const std::string& toAddress);

// "mailto:<address>?subject=...&body=..." with everything but the URL-query
// characters other than "&", "+", "=" and "?" percent-encoded; none for an
// empty address.
std::optional<std::string> url(const std::string& toAddress, std::string_view subject, std::string_view body);
std::string encode(std::string_view text);

}  // namespace stillbrook::SupportMail
