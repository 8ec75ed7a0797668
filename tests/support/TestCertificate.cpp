/*
 * Builds a self-signed X.509 certificate in memory with OpenSSL and stores it and its key as PEM
 * text. Fields and extensions are filled in first because the signature covers them; pemOf then
 * turns each object into a string for writeFile. The folder must already exist, as nothing here
 * creates it.
 */
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <utility>

#include "TempDir.h"

namespace testsupport {

namespace {

template <typename Write>
std::string pemOf(Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!write(bio)) throw std::runtime_error("cannot write a test certificate");
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied out before it is freed.
    std::string text(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return text;
}

}  // namespace

LoopbackCertificate writeLoopbackCertificate(const std::filesystem::path& folder) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients match an IP address against the alternative name, and CA:TRUE lets the certificate
    // stand as its own issuer.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    LoopbackCertificate out{(folder / "tls-cert.pem").string(), (folder / "tls-key.pem").string()};
    writeFile(out.certFile, pemOf([cert](BIO* b) { return PEM_write_bio_X509(b, cert); }));
    writeFile(out.keyFile, pemOf([key](BIO* b) {
                  return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
              }));
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

}  // namespace testsupport
