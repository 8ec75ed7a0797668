#pragma once
#include <filesystem>
#include <string>

namespace testsupport {

// A self-signed certificate for 127.0.0.1 (valid from an hour ago for a day)
// and its P-256 key, written as PEM files "tls-cert.pem" and "tls-key.pem"
// into the folder, for a loopback HTTPS server and the clients that trust it.
struct LoopbackCertificate {
    std::string certFile;
    std::string keyFile;
};
LoopbackCertificate writeLoopbackCertificate(const std::filesystem::path& folder);

}  // namespace testsupport
