#pragma once
// Short signed tokens in the compact JSON Web Token form, signed with ES256
// (ECDSA on P-256 with SHA-256), for Apple's APIs. Holds no state and no key:
// the caller hands in the PEM text for every token. No text of a key or a
// token is ever logged or put into an error.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"

namespace stillbrook {

// A key that cannot be read as a P-256 private key, or a signature that could
// not be made. The sentence never quotes the key.
class JWTError : public Error {
public:
    using Error::Error;
};

namespace JWT {

using Value = std::variant<std::string, std::int64_t>;
using Claims = std::map<std::string, Value>;

// Lifetimes in seconds.
inline constexpr std::int64_t appStoreConnectLifetime = 1150;
inline constexpr std::int64_t appleAdsLifetime = 12960000;

// Standard base64 without line breaks, "+" -> "-", "/" -> "_", no "=".
std::string b64url(std::string_view data);

// The members sorted by name, no white space, "/" written as "\/".
std::string claimsText(const Claims& claims);

// header.payload.signature; the signature is the raw 64 bytes r then s.
// Throws JWTError when the PEM text holds no P-256 private key (an encrypted
// key is refused without asking for a pass phrase) or signing fails.
std::string es256(const Claims& header, const Claims& payload, const std::string& pem);

// The App Store Connect bearer token for the moment `now`.
std::string appStoreConnect(const std::string& issuerId, const std::string& keyId, const std::string& pem,
                            Moment now);

// The Search Ads client secret for the moment `now`; its audience is the
// origin of the account token endpoint of the host table.
std::string appleAds(const std::string& clientId, const std::string& teamId, const std::string& keyId,
                     const std::string& pem, Moment now);

}  // namespace JWT
}  // namespace stillbrook
