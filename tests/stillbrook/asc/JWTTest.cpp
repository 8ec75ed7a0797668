/*
 * Checks that claims and a PEM key become signed ES256 tokens, starting with the small encoders
 * and ending with whole tokens. The tokens are split at their dots, decoded and verified with the
 * public key that matches the signing key. The signing tests share one key pair and one fixed
 * moment, so the expected times can be written as constants. The last test covers the single error
 * sentence given for every kind of unusable key.
 */
#include <gtest/gtest.h>

#include "Errors.h"
#include "FakeASC.h"
#include "stillbrook/asc/JWT.h"
#include "stillbrook/store/Hosts.h"

using namespace stillbrook;
using asctest::tokenPart;

namespace {

// One microsecond short of the next second: iat is expected as 1767268800, so the fraction must be
// cut off, not rounded up.
const Moment noon = Moment(std::chrono::seconds(1767268800) + std::chrono::microseconds(999999));

// The pair is generated on first use and kept for the whole run, so signing and verifying use the
// same key.
const asctest::TestKey& key() {
    static const asctest::TestKey k = asctest::makeP256Key();
    return k;
}

}  // namespace

TEST(JWT, Base64urlHasNoPaddingAndTheUrlAlphabet) {
    struct Case {
        std::string in, out;
    };
    // The bytes fb ff split into the 6-bit groups 62, 63 and 60, which gives "-_8" where plain
    // base64 would give "+/8=".
    const Case cases[] = {{"", ""},        {"f", "Zg"},         {"fo", "Zm8"},
                          {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}, {"\xff\xfe\xfd\xfc", "__79_A"}};
    for (const auto& c : cases) EXPECT_EQ(JWT::b64url(c.in), c.out) << c.out;
}

TEST(JWT, ClaimsAreSortedCompactAndEscapeSlashes) {
    EXPECT_EQ(
        JWT::claimsText({{"z", std::int64_t{-3}}, {"aud", "https://appleid.apple.com"}, {"q", "a\"b\\c\n"}}),
        R"({"aud":"https:\/\/appleid.apple.com","q":"a\"b\\c\n","z":-3})");
}

TEST(JWT, AppStoreConnectTokenHasItsMembersAndVerifies) {
    const std::string token = JWT::appStoreConnect("issuer-1", "KEY123", key().pem, noon);
    EXPECT_TRUE(asctest::verifies(token, key().publicPem));
    EXPECT_EQ(token.substr(0, token.find('.')), JWT::b64url(R"({"alg":"ES256","kid":"KEY123","typ":"JWT"})"));
    const auto payload = tokenPart(token, 1);
    EXPECT_EQ(payload, (nlohmann::json{{"aud", "appstoreconnect-v1"},
                                       {"exp", 1767268800 + 1150},
                                       {"iat", 1767268800},
                                       {"iss", "issuer-1"}}));
    // A JWT carries the ES256 signature as bare r and s of 32 bytes each; a DER signature would
    // add framing and vary in length.
    EXPECT_EQ(asctest::b64urlDecode(token.substr(token.rfind('.') + 1)).size(), 64u);
    // A fresh signature every time: ECDSA is randomised, both verify.
    EXPECT_TRUE(
        asctest::verifies(JWT::appStoreConnect("issuer-1", "KEY123", key().sec1, noon), key().publicPem));
}

TEST(JWT, SearchAdsClientSecretHasNoTypeAndLivesOneHundredFiftyDays) {
    Hosts hosts;
    hosts.appleAccountToken = "https://appleid.apple.com/auth/oauth2/token";
    ScopedHosts scoped(hosts);
    const std::string token = JWT::appleAds("SEARCHADS.client", "SEARCHADS.team", "K2", key().pem, noon);
    EXPECT_TRUE(asctest::verifies(token, key().publicPem));
    EXPECT_EQ(tokenPart(token, 0), (nlohmann::json{{"alg", "ES256"}, {"kid", "K2"}}));
    const auto payload = tokenPart(token, 1);
    // 150 days of 86400 seconds are 12960000 seconds.
    EXPECT_EQ(payload["exp"].get<long long>() - payload["iat"].get<long long>(), 12960000);
    EXPECT_EQ(payload["aud"], "https://appleid.apple.com");
    EXPECT_EQ(payload["sub"], "SEARCHADS.client");
    EXPECT_EQ(payload["iss"], "SEARCHADS.team");
    // The payload text itself writes "/" escaped.
    EXPECT_NE(asctest::b64urlDecode(token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1))
                  .find(R"("aud":"https:\/\/appleid.apple.com")"),
              std::string::npos);
}

TEST(JWT, KeysThatAreNotP256PrivateKeysAreRefusedWithoutQuotingThem) {
    const std::string sentence =
        "The private key could not be read: it is not a P-256 private key in PEM form.";
    const std::string damaged = [] {
        std::string pem = key().pem;
        // Index 40 lies past the BEGIN line, so the damage hits the base64 body, where '*' is not
        // a legal character.
        pem[40] = pem[40] == 'A' ? '*' : 'A';
        pem[41] = '*';
        return pem;
    }();
    // The encrypted key must fail at once: a prompt on the terminal would hang the test.
    for (const std::string& pem :
         {std::string(), std::string("not a key"), asctest::makeKeyPem("P-384"), asctest::makeKeyPem("RSA"),
          asctest::makeKeyPem("encrypted"), damaged, key().publicPem}) {
        EXPECT_EQ(testsupport::errorOf<JWTError>([&] {
                      JWT::es256({{"alg", "ES256"}}, {{"t", 1}}, pem);
                  }),
                  sentence);
    }
}
