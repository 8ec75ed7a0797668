/*
 * Defines functions under libcrypto's own names, so ordinary OpenSSL calls in the program link to
 * these forwarders. On its first call each one looks up the real function through the one shared
 * LazyLibrary, keeps the pointer in a local static and then passes its arguments on unchanged.
 * When the pointer is null, the forwarder gives its own failure result, or does nothing where
 * there is none to give.
 */
#include "stillbrook/platform/CryptoLibrary.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "stillbrook/platform/LazyLibrary.h"

#ifndef TESSARINE_CRYPTO_SONAME
#define TESSARINE_CRYPTO_SONAME "libcrypto.so.3"
#endif

namespace stillbrook::CryptoLibrary {

namespace {

// A function-local static is built on first use and by one thread only, so a call made during
// another source's static initialisation still finds it ready.
platform::LazyLibrary& library() {
    static platform::LazyLibrary crypto(TESSARINE_CRYPTO_SONAME, "digests and signatures");
    return crypto;
}

}  // namespace

// libcrypto's function of the same name and type; null without the library.
template <typename Function>
Function* real(const char* name) {
    return library().function<Function>(name);
}

bool available() {
    return library().available();
}

std::string problem() {
    return library().problem();
}

}  // namespace stillbrook::CryptoLibrary

// The type comes from the OpenSSL header through decltype, so a pointer cannot disagree with its
// declaration; TESSARINE_REAL(EVP_sha256) looks up "EVP_sha256". The static is set once, so a null
// result is kept too and that forwarder does not look again.
#define TESSARINE_REAL(name) static auto* const to = stillbrook::CryptoLibrary::real<decltype(::name)>(#name)

extern "C" {

int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl) {
    TESSARINE_REAL(EVP_Digest);
    return to ? to(data, count, md, size, type, impl) : 0;
}

const EVP_MD* EVP_sha256(void) {
    TESSARINE_REAL(EVP_sha256);
    return to ? to() : nullptr;
}

int EVP_EncodeBlock(unsigned char* t, const unsigned char* f, int n) {
    TESSARINE_REAL(EVP_EncodeBlock);
    // A result of 0 would read as the length of an empty encoding, so failure is -1.
    return to ? to(t, f, n) : -1;
}

int EVP_DecodeBlock(unsigned char* t, const unsigned char* f, int n) {
    TESSARINE_REAL(EVP_DecodeBlock);
    return to ? to(t, f, n) : -1;
}

EVP_MD_CTX* EVP_MD_CTX_new(void) {
    TESSARINE_REAL(EVP_MD_CTX_new);
    return to ? to() : nullptr;
}

void EVP_MD_CTX_free(EVP_MD_CTX* ctx) {
    TESSARINE_REAL(EVP_MD_CTX_free);
    if (to && ctx) to(ctx);
}

int EVP_DigestSignInit(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey) {
    TESSARINE_REAL(EVP_DigestSignInit);
    return to ? to(ctx, pctx, type, e, pkey) : 0;
}

int EVP_DigestSign(EVP_MD_CTX* ctx, unsigned char* sigret, size_t* siglen, const unsigned char* tbs,
                   size_t tbslen) {
    TESSARINE_REAL(EVP_DigestSign);
    return to ? to(ctx, sigret, siglen, tbs, tbslen) : 0;
}

void EVP_PKEY_free(EVP_PKEY* pkey) {
    TESSARINE_REAL(EVP_PKEY_free);
    if (to && pkey) to(pkey);
}

int EVP_PKEY_get_base_id(const EVP_PKEY* pkey) {
    TESSARINE_REAL(EVP_PKEY_get_base_id);
    // EVP_PKEY_NONE equals no real key type, so a caller comparing against the type it wants sees
    // a mismatch.
    return to ? to(pkey) : EVP_PKEY_NONE;
}

int EVP_PKEY_get_utf8_string_param(const EVP_PKEY* pkey, const char* key_name, char* str, size_t max_buf_sz,
                                   size_t* out_sz) {
    TESSARINE_REAL(EVP_PKEY_get_utf8_string_param);
    return to ? to(pkey, key_name, str, max_buf_sz, out_sz) : 0;
}

BIO* BIO_new_mem_buf(const void* buf, int len) {
    TESSARINE_REAL(BIO_new_mem_buf);
    return to ? to(buf, len) : nullptr;
}

void BIO_free_all(BIO* a) {
    TESSARINE_REAL(BIO_free_all);
    if (to && a) to(a);
}

EVP_PKEY* PEM_read_bio_PrivateKey(BIO* out, EVP_PKEY** x, pem_password_cb* cb, void* u) {
    TESSARINE_REAL(PEM_read_bio_PrivateKey);
    return to ? to(out, x, cb, u) : nullptr;
}

ECDSA_SIG* d2i_ECDSA_SIG(ECDSA_SIG** sig, const unsigned char** pp, long len) {
    TESSARINE_REAL(d2i_ECDSA_SIG);
    return to ? to(sig, pp, len) : nullptr;
}

void ECDSA_SIG_get0(const ECDSA_SIG* sig, const BIGNUM** pr, const BIGNUM** ps) {
    TESSARINE_REAL(ECDSA_SIG_get0);
    if (to) {
        to(sig, pr, ps);
        return;
    }
    // This function returns nothing, so null outputs are the only sign of failure, and they keep
    // the caller from reading uninitialised pointers. Either output may itself be null.
    if (pr) *pr = nullptr;
    if (ps) *ps = nullptr;
}

void ECDSA_SIG_free(ECDSA_SIG* sig) {
    TESSARINE_REAL(ECDSA_SIG_free);
    if (to && sig) to(sig);
}

// The buffer is called to_ because the macro declares a local named to.
int BN_bn2binpad(const BIGNUM* a, unsigned char* to_, int tolen) {
    TESSARINE_REAL(BN_bn2binpad);
    return to ? to(a, to_, tolen) : -1;
}

void ERR_clear_error(void) {
    TESSARINE_REAL(ERR_clear_error);
    if (to) to();
}

}  // extern "C"
