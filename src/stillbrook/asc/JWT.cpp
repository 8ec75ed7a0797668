/*
 * Builds compact ES256 tokens: each claims map becomes JSON text, both texts are base64url encoded
 * and joined by a dot, and the result is signed with a key parsed from PEM for that one call. The
 * two builders for Apple's services only assemble claims and pass them to the general one. OpenSSL
 * objects sit in owning pointers, so a throw at any step still frees them, and key and signing
 * failures leave through one function that empties OpenSSL's error queue.
 */
#include "stillbrook/asc/JWT.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "stillbrook/model/JSON.h"
#include "stillbrook/store/Hosts.h"

namespace stillbrook::JWT {

namespace {

// One sentence serves every way of failing to read a key, so the user is not told whether the PEM
// was malformed, encrypted or on another curve.
const char* const unreadableKey =
    "The private key could not be read: it is not a P-256 private key in PEM form.";

// The free function is a template argument, so the deleter carries no state. BIO_free_all fits
// this signature because it returns void, while BIO_free returns int.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using PKey = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using MDContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG, ECDSA_SIG_free>>;

// Answers no pass phrase, so an encrypted key fails at once instead of
// asking on the terminal.
int noPassphrase(char*, int, int, void*) {
    return 0;
}

// Being noreturn, it lets callers go on after a failed check without a return of their own.
[[noreturn]] void fail(const char* sentence) {
    ERR_clear_error();  // the queue may describe the key; nothing of it is kept
    throw JWTError(sentence);
}

bool isP256(EVP_PKEY* key) {
    // The key type is checked first because only a key with a curve has a group name to ask for.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return false;
    char group[64] = {0};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) != 1)
        return false;
    std::string_view name(group, length);
    // Both names stand for the same curve.
    return name == "prime256v1" || name == "P-256";
}

PKey readKey(const std::string& pem) {
    // The cap also keeps the size within the int that BIO_new_mem_buf takes, where a negative
    // length would mean "read up to the NUL". The BIO reads pem's own memory without a copy, so
    // pem must outlive it.
    if (pem.empty() || pem.size() > 64 * 1024) fail(unreadableKey);
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) fail(unreadableKey);
    PKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, &noPassphrase, nullptr));
    if (!key || !isP256(key.get())) fail(unreadableKey);
    // Even a successful parse may leave entries in the queue, which later OpenSSL calls on this
    // thread would find.
    ERR_clear_error();
    return key;
}

// The DER signature of OpenSSL as the raw 64 bytes r then s.
std::string rawSignature(const unsigned char* der, std::size_t length) {
    const unsigned char* cursor = der;
    Signature sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
    if (!sig) fail("The private key could not sign the token.");
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    // r and s are borrowed from sig: they must not be freed here and are valid only while sig
    // lives.
    ECDSA_SIG_get0(sig.get(), &r, &s);
    std::string out(64, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // DER drops leading zero bytes, so the numbers vary in length. Padding restores the fixed
    // width: a 31-byte r becomes one zero byte and its 31 bytes, and s still starts at offset 32.
    if (BN_bn2binpad(r, bytes, 32) != 32 || BN_bn2binpad(s, bytes + 32, 32) != 32)
        fail("The private key could not sign the token.");
    return out;
}

std::string sign(EVP_PKEY* key, std::string_view input) {
    MDContext ctx(EVP_MD_CTX_new());
    std::size_t length = 0;
    // The first EVP_DigestSign has no output buffer and only reports the largest size a signature
    // can take. The second one signs and sets length to the bytes really written, which can be
    // fewer, so the buffer's own size must not be used afterwards.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size()) != 1)
        fail("The private key could not sign the token.");
    std::string der(length, '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (EVP_DigestSign(ctx.get(), out, &length, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size()) != 1)
        fail("The private key could not sign the token.");
    return rawSignature(out, length);
}

// The JSON text of the string, with "/" written escaped as well.
void appendString(std::string& out, const std::string& text) {
    // Scanning starts at the text added by this call, so slashes escaped earlier in out are not
    // escaped twice. After an insert the search skips two characters, the backslash and its slash.
    const std::size_t start = out.size();
    JSON::appendString(out, text);
    // No escape sequence holds a "/", so each one left is the text's own.
    for (std::size_t at = out.find('/', start); at != std::string::npos; at = out.find('/', at + 2))
        out.insert(at, 1, '\\');
}

std::int64_t unixSeconds(Moment now) {
    // Truncated toward zero, as the token's whole seconds.
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

}  // namespace

std::string b64url(std::string_view data) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&data](std::size_t k) { return static_cast<unsigned char>(data[k]); };
    for (; i + 3 <= data.size(); i += 3) {
        unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
    }
    // One left-over byte gives two characters and two give three, with no padding: the single byte
    // 0x41 becomes "QQ".
    if (std::size_t rest = data.size() - i; rest > 0) {
        unsigned v = byte(i) << 16;
        if (rest == 2) v |= byte(i + 1) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
    }
    return out;
}

// The map's order fixes the order of members, so equal claims give identical text: iat 5 and aud
// "x" become {"aud":"x","iat":5}. Numbers are written without quotes.
std::string claimsText(const Claims& claims) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : claims) {
        if (!first) out += ',';
        first = false;
        appendString(out, name);
        out += ':';
        if (const auto* text = std::get_if<std::string>(&value))
            appendString(out, *text);
        else
            out += std::to_string(std::get<std::int64_t>(value));
    }
    return out + "}";
}

// The signature covers the exact bytes of the first two parts and their dot, so input is built
// once and reused in the result. The 64 signature bytes add 86 characters.
std::string es256(const Claims& header, const Claims& payload, const std::string& pem) {
    PKey key = readKey(pem);
    std::string input = b64url(claimsText(header)) + "." + b64url(claimsText(payload));
    std::string signature = sign(key.get(), input);
    return input + "." + b64url(signature);
}

std::string appStoreConnect(const std::string& issuerId, const std::string& keyId, const std::string& pem,
                            Moment now) {
    // Both times come from one reading of now: iat 1000 gives exp 2150.
    const std::int64_t iat = unixSeconds(now);
    return es256({{"alg", "ES256"}, {"kid", keyId}, {"typ", "JWT"}},
                 {{"iss", issuerId},
                  {"iat", iat},
                  {"exp", iat + appStoreConnectLifetime},
                  {"aud", "appstoreconnect-v1"}},
                 pem);
}

std::string appleAds(const std::string& clientId, const std::string& teamId, const std::string& keyId,
                     const std::string& pem, Moment now) {
    const std::int64_t iat = unixSeconds(now);
    const std::string endpoint = Hosts::current().appleAccountToken;
    const auto scheme = endpoint.find("://");
    const auto pathStart = scheme == std::string::npos ? std::string::npos : endpoint.find('/', scheme + 3);
    const std::string audience = endpoint.substr(0, pathStart);
    return es256({{"alg", "ES256"}, {"kid", keyId}},
                 {{"sub", clientId},
                  {"iss", teamId},
                  {"iat", iat},
                  {"exp", iat + appleAdsLifetime},
                  {"aud", audience}},
                 pem);
}

}  // namespace stillbrook::JWT
