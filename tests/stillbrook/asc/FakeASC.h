#pragma once
// A loopback HTTPS stand-in for the App Store Connect API: answers from a
// table of routes, checks the ES256 signature and claims of every bearer
// token with the public half of the test key (times against the real clock)
// and refuses an API request without a good one with 401 as the service
// does, and keeps a journal of every request, so tests can show which
// endpoints were called, in which order.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

namespace asctest {

// P-256 and other keys made fresh for a test run; PEM texts.
struct TestKey {
    std::string pem;        // PKCS #8
    std::string sec1;       // "EC PRIVATE KEY" form of the same key
    std::string publicPem;  // to verify with
};
TestKey makeP256Key();
std::string makeKeyPem(const char* kind);  // "P-384", "RSA", or "encrypted" (P-256 with a pass phrase)

// Whether the token is header.payload.signature with a raw 64-byte ES256
// signature that the public key verifies.
bool verifies(const std::string& token, const std::string& publicPem);
// The decoded JSON of part 0 (header) or 1 (payload) of a token.
nlohmann::json tokenPart(const std::string& token, int part);
std::string b64urlDecode(const std::string& text);

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

struct Call {
    std::string method;
    std::string path;   // without the query
    std::string query;  // as sent, undecoded
    std::string body;
    std::string authorization;
    bool tokenOK = false;  // signature and claims check out
    std::string line() const { return method + " " + path; }
};

class FakeASC {
public:
    explicit FakeASC(TestKey key);
    ~FakeASC();

    // Answers METHOD PATH (no query); an unknown route answers 404.
    void route(const std::string& method, const std::string& path, std::function<Answer(const Call&)> answer);
    void route(const std::string& method, const std::string& path, Answer answer);

    std::vector<Call> journal() const;
    std::vector<std::string> lines() const;  // "GET /v1/apps" ...
    void clearJournal();

    std::string base() const { return server_.base(); }
    // A transport that trusts only the test certificate (real TLS over loopback).
    std::shared_ptr<stillbrook::HTTPTransport> transport() const;
    // The test certificate, for a program's own transport to trust.
    const std::string& caFile() const { return certFile_; }
    const TestKey& key() const { return key_; }

private:
    Answer answer(const Call& call);

    TestKey key_;
    testsupport::TempDir dir_;
    std::string certFile_;
    testsupport::LoopbackServer server_;
    mutable std::mutex lock_;
    std::vector<Call> journal_;
    std::map<std::string, std::function<Answer(const Call&)>> routes_;
    std::unique_ptr<stillbrook::ScopedHosts> hosts_;
};

// App Store Connect's answer to a request without a good token (401).
Answer notAuthorized();

// A JSON:API list document.
std::string listOf(const std::vector<nlohmann::json>& resources,
                   std::optional<std::string> next = std::nullopt);
nlohmann::json resource(const std::string& type, const std::string& id, nlohmann::json attributes);

}  // namespace asctest
