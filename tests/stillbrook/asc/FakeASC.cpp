/*
 * Runs an HTTPS server on the loopback address that plays the App Store Connect API, and makes the
 * keys, transport and JSON texts its tests need. A request passes through one handler, which
 * splits the target, checks the bearer token's signature and claims, and either refuses it with
 * 401 or passes it to a route table keyed by method and path. Routes and journal share one mutex,
 * because requests arrive on the server's threads while a test reads or changes them. The server
 * must be stopped before those members go away.
 */
#include "FakeASC.h"

#include <chrono>

#include "TestCertificate.h"

#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace asctest {

namespace {

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // The BIO keeps ownership of these bytes and they have no terminating zero, so the length is
    // passed on and a copy is made before the caller frees the BIO.
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// The write callback returns nonzero on success, as the OpenSSL PEM writers do; zero becomes an
// exception, so a key text is never silently empty.
template <typename Write>
std::string pemOf(Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!write(bio)) throw std::runtime_error("cannot write a test key");
    std::string text = bioText(bio);
    BIO_free(bio);
    return text;
}

std::string privatePem(EVP_PKEY* key) {
    return pemOf(
        [key](BIO* b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

class HttplibTransport final : public stillbrook::HTTPTransport {
public:
    explicit HttplibTransport(std::string caFile) : caFile_(std::move(caFile)) {}

    // The stop token is ignored: a call blocks until the response, an error or the ten second read
    // timeout.
    stillbrook::HTTPResponse send(const stillbrook::HTTPRequest& request, std::stop_token) override {
        const std::string prefix = "https://127.0.0.1:";
        if (!request.url.starts_with(prefix))
            throw stillbrook::TransportError(stillbrook::TransportError::Code::cannotConnectToHost,
                                             request.url, "Only the loopback test server can be reached.");
        const std::string rest = request.url.substr(prefix.size());
        const auto slash = rest.find('/');
        const int port = std::stoi(rest.substr(0, slash));
        httplib::SSLClient client("127.0.0.1", port);
        client.set_ca_cert_path(caFile_.c_str());
        client.enable_server_certificate_verification(true);
        // The body is handed over as it came, even if it has a content encoding.
        client.set_decompress(false);
        client.set_read_timeout(10, 0);
        httplib::Request req;
        req.method = request.method;
        req.path = slash == std::string::npos ? "/" : rest.substr(slash);
        for (const auto& [name, value] : request.headers) req.headers.emplace(name, value);
        if (request.body) req.body = *request.body;
        auto result = client.send(req);
        // Covers every failure to get a response, a read timeout included. An HTTP error status
        // such as 404 is not a failure here and is returned as a response.
        if (!result)
            throw stillbrook::TransportError(stillbrook::TransportError::Code::secureConnectionFailed,
                                             request.url, "The secure connection failed.");
        stillbrook::HTTPResponse response;
        response.status = result->status;
        response.body = result->body;
        // Names are lowered so that lookups don't depend on the server's spelling. When a header
        // repeats, the later value replaces the earlier one.
        for (const auto& [name, value] : result->headers) {
            std::string lower = name;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            response.headers[lower] = value;
        }
        return response;
    }

private:
    std::string caFile_;
};

bool claimsOK(const std::string& token) {
    auto header = tokenPart(token, 0);
    auto payload = tokenPart(token, 1);
    // The header must match exactly, so an extra field fails too. The size test rules out
    // additional claims and also stops a payload that did not parse before any claim is looked up.
    if (!(header == nlohmann::json{{"alg", "ES256"}, {"kid", "KEY123"}, {"typ", "JWT"}}) ||
        payload.size() != 4 || payload["aud"] != "appstoreconnect-v1" || payload["iss"] != "issuer-1" ||
        !payload["iat"].is_number_integer() || !payload["exp"].is_number_integer())
        return false;
    const long long iat = payload["iat"].get<long long>();
    const long long exp = payload["exp"].get<long long>();
    // Like App Store Connect: the token must be current by the real clock,
    // issued no later than a minute from now and not expired.
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The lifetime must be exactly 1150 seconds. With iat = now - 1149, exp is now + 1 and the
    // token passes; one second older and exp equals now, which is refused. At the other end iat
    // may be now + 60 but not now + 61.
    return exp - iat == 1150 && iat <= now + 60 && exp > now;
}

}  // namespace

// Sets only status and body, so the content type keeps its JSON default.
Answer notAuthorized() {
    return {
        401,
        R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED","title":"Authentication credentials are )"
        R"(missing or invalid.","detail":"Provide a properly configured and signed bearer token, and make )"
        R"(sure that it has not expired."}]})"};
}

TestKey makeP256Key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    TestKey out;
    out.pem = privatePem(key);
    // Writes the same key a second time in its traditional form, so a test can show that both
    // texts load as one key. A null context gives zero, which pemOf turns into an exception.
    out.sec1 = pemOf([key](BIO* b) {
        OSSL_ENCODER_CTX* ctx =
            OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "PEM", "type-specific", nullptr);
        int ok = ctx && OSSL_ENCODER_to_bio(ctx, b);
        OSSL_ENCODER_CTX_free(ctx);
        return ok;
    });
    out.publicPem = pemOf([key](BIO* b) { return PEM_write_bio_PUBKEY(b, key); });
    EVP_PKEY_free(key);
    return out;
}

std::string makeKeyPem(const char* kind) {
    const std::string k = kind;
    // Any kind other than "RSA" and "P-384" gives a P-256 key, which is how "encrypted" gets its
    // curve.
    EVP_PKEY* key = k == "RSA" ? EVP_RSA_gen(2048) : EVP_EC_gen(k == "P-384" ? "P-384" : "P-256");
    std::string pem = k != "encrypted" ? privatePem(key) : pemOf([key](BIO* b) {
        // The 6 is the length of the pass phrase, so the two must change together.
        return PEM_write_bio_PKCS8PrivateKey(b, key, EVP_aes_256_cbc(), const_cast<char*>("secret"), 6,
                                             nullptr, nullptr);
    });
    EVP_PKEY_free(key);
    return pem;
}

std::string b64urlDecode(const std::string& text) {
    std::string b64 = text;
    // Maps the URL alphabet back to the standard one and restores the padding that tokens leave
    // out, since EVP_DecodeBlock wants whole groups of four.
    for (auto& c : b64) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (b64.size() % 4) b64 += '=';
    std::string out(b64.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here. A 64-byte
    // signature is 86 characters: padded to 88 it decodes to 66 bytes, and 86 % 4 == 2 removes
    // two.
    out.resize(static_cast<std::size_t>(n) - (text.size() % 4 == 2 ? 2 : text.size() % 4 == 3 ? 1 : 0));
    return out;
}

nlohmann::json tokenPart(const std::string& token, int part) {
    std::size_t start = 0;
    // Each round moves start just past the next dot. For the last part no dot follows, and substr
    // clips the oversized count to the end of the token.
    for (int i = 0; i < part; ++i) start = token.find('.', start) + 1;
    auto text = b64urlDecode(token.substr(start, token.find('.', start) - start));
    // Text that isn't JSON yields a discarded value instead of an exception, so a malformed token
    // is refused rather than breaking the handler.
    return nlohmann::json::parse(text, nullptr, false);
}

bool verifies(const std::string& token, const std::string& publicPem) {
    const auto last = token.rfind('.');
    // At least two dots are needed; a single dot is both first and last.
    if (last == std::string::npos || token.find('.') == last) return false;
    const std::string signature = b64urlDecode(token.substr(last + 1));
    if (signature.size() != 64) return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // The token carries r and s as two raw 32-byte halves, but EVP_DigestVerify expects a DER
    // signature, so they are re-encoded. ECDSA_SIG_set0 takes over both numbers, and
    // ECDSA_SIG_free releases them.
    ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char*>(signature.data()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char*>(signature.data()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    int derLength = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    BIO* bio = BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The signature covers the encoded text before the last dot, not the decoded JSON.
    const std::string input = token.substr(0, last);
    bool ok = key && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, der, static_cast<std::size_t>(derLength),
                               reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    OPENSSL_free(der);
    return ok;
}

// Members are initialized in the order the class declares them: the directory must exist before
// the certificate is written into it, and the certificate before the server opens it.
FakeASC::FakeASC(TestKey key)
    : key_(std::move(key)),
      certFile_(testsupport::writeLoopbackCertificate(dir_.path()).certFile),
      server_(certFile_, (dir_ / "tls-key.pem").string()) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Call call;
        call.method = req.method;
        // "/v1/apps?limit=2" gives the path "/v1/apps" and the query "limit=2"; with no question
        // mark the whole target is the path.
        auto q = req.target.find('?');
        call.path = req.target.substr(0, q);  // as sent, not decoded
        call.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        call.body = req.body;
        call.authorization = req.get_header_value("Authorization");
        if (call.authorization.starts_with("Bearer ")) {
            const std::string token = call.authorization.substr(7);
            call.tokenOK = verifies(token, key_.publicPem) && claimsOK(token);
        }
        // The API refuses a request without a good token before it looks at
        // the route, with App Store Connect's own answer; report downloads
        // (outside /v1/) carry no token.
        Answer a = call.path.starts_with("/v1/") && !call.tokenOK ? notAuthorized() : answer(call);
        res.status = a.status;
        res.set_content(a.body, a.contentType.c_str());
    };
    // The pattern matches any path, leaving the choice of route to answer(). The handlers are in
    // place before start(), so no request can arrive ahead of them.
    server_.server().Get(".*", handle);
    server_.server().Post(".*", handle);
    server_.server().Patch(".*", handle);
    server_.server().Delete(".*", handle);
    server_.start();
    stillbrook::Hosts hosts;
    hosts.appStoreConnect = server_.base();
    hosts_ = std::make_unique<stillbrook::ScopedHosts>(hosts);
}

FakeASC::~FakeASC() {
    // The handler uses the mutex, journal and routes, which are declared after server_ and so
    // destroyed before it. Stopping first keeps a late request from touching them.
    server_.stop();
}

// Reached only by requests that passed the token check or lie outside /v1/, so one refused with
// 401 leaves no journal entry; an unknown route does leave one.
Answer FakeASC::answer(const Call& call) {
    std::function<Answer(const Call&)> handler;
    {
        std::lock_guard guard(lock_);
        journal_.push_back(call);
        auto it = routes_.find(call.line());
        // The handler is copied and then called with the mutex released, so it may itself call
        // route() or journal() without a deadlock.
        if (it != routes_.end()) handler = it->second;
    }
    if (!handler) return {404, R"({"errors":[{"code":"NOT_FOUND","title":"Not found"}]})"};
    return handler(call);
}

void FakeASC::route(const std::string& method, const std::string& path,
                    std::function<Answer(const Call&)> answer) {
    std::lock_guard guard(lock_);
    // Registering the same method and path again replaces the earlier answer.
    routes_[method + " " + path] = std::move(answer);
}

void FakeASC::route(const std::string& method, const std::string& path, Answer answer) {
    route(method, path, [answer](const Call&) { return answer; });
}

std::vector<Call> FakeASC::journal() const {
    std::lock_guard guard(lock_);
    return journal_;
}

std::vector<std::string> FakeASC::lines() const {
    std::vector<std::string> out;
    // journal() takes the mutex and returns a copy, so this must not be called with the mutex
    // held.
    for (const auto& c : journal()) out.push_back(c.line());
    return out;
}

void FakeASC::clearJournal() {
    std::lock_guard guard(lock_);
    journal_.clear();
}

std::shared_ptr<stillbrook::HTTPTransport> FakeASC::transport() const {
    return std::make_shared<HttplibTransport>(certFile_);
}

std::string listOf(const std::vector<nlohmann::json>& resources, std::optional<std::string> next) {
    nlohmann::json doc = {{"data", resources}};
    // Without a next link the document has no "links" member at all, which marks the last page.
    if (next) doc["links"] = {{"next", *next}};
    return doc.dump();
}

nlohmann::json resource(const std::string& type, const std::string& id, nlohmann::json attributes) {
    return {{"type", type}, {"id", id}, {"attributes", std::move(attributes)}};
}

}  // namespace asctest
