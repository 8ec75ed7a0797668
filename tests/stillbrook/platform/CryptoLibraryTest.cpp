// The libcrypto functions the program defines itself hand every call to the
// library's own function, opened on first use: a digest, base64 both ways and
// their failure answers come out as libcrypto's own. The signing path is
// checked end to end by the App Store Connect tests, which verify the
// tokens it signs.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <openssl/evp.h>

#include <string>

#include "stillbrook/platform/CryptoLibrary.h"

namespace {

using DigestFunction = int (*)(const void*, size_t, unsigned char*, unsigned int*, const EVP_MD*, ENGINE*);

std::string hex(const unsigned char* bytes, unsigned int size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string sha256(DigestFunction digest, const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (digest(text.data(), text.size(), out, &size, EVP_sha256(), nullptr) != 1) return "failed";
    return hex(out, size);
}

// The program's own definition of a libcrypto function, taken from the
// object that holds the forwarders (a library of the build, or the test
// program itself when the build links statically).
void* ownDefinition(const char* name) {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&stillbrook::CryptoLibrary::available), &info) || !info.dli_fname)
        return nullptr;
    void* handle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) handle = ::dlopen(nullptr, RTLD_NOW);
    void* found = ::dlsym(handle, name);
    ::dlclose(handle);
    return found;
}

TEST(CryptoLibrary, TheLibraryOpensAndTheForwardedDigestIsLibcryptosOwn) {
    ASSERT_TRUE(stillbrook::CryptoLibrary::available()) << stillbrook::CryptoLibrary::problem();
    EXPECT_EQ(stillbrook::CryptoLibrary::problem(), "");
    auto forwarded = reinterpret_cast<DigestFunction>(ownDefinition("EVP_Digest"));
    ASSERT_NE(forwarded, nullptr);
    void* library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto real = reinterpret_cast<DigestFunction>(::dlsym(library, "EVP_Digest"));
    ::dlclose(library);
    ASSERT_NE(real, nullptr);
    // The published test vectors of SHA-256.
    struct Case {
        std::string text, digest;
    };
    for (const Case& c : {Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                          Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}) {
        EXPECT_EQ(sha256(forwarded, c.text), c.digest) << c.text;
        EXPECT_EQ(sha256(real, c.text), c.digest) << c.text;
        EXPECT_EQ(sha256(&EVP_Digest, c.text), c.digest) << c.text;
    }
}

TEST(CryptoLibrary, Base64GoesBothWaysWithTheLibrarysPaddingAndRefusesWhatIsNotBase64) {
    struct Case {
        std::string bytes, text;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{std::string("\0\xff\x10", 3), "AP8Q"}}) {
        std::string text(4 * ((c.bytes.size() + 2) / 3) + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                            reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                            static_cast<int>(c.bytes.size()));
        ASSERT_GE(written, 0);
        text.resize(static_cast<std::size_t>(written));
        EXPECT_EQ(text, c.text);
        std::string back(3 * (c.text.size() / 4) + 1, '\0');
        const int read = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(back.data()),
                                         reinterpret_cast<const unsigned char*>(c.text.data()),
                                         static_cast<int>(c.text.size()));
        // Padding is counted as zero bytes, as the library does.
        EXPECT_EQ(read, static_cast<int>(3 * (c.text.size() / 4))) << c.text;
    }
    unsigned char out[8];
    const std::string broken = "Zm9*";
    EXPECT_EQ(EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(broken.data()), 4), -1);
}

TEST(CryptoLibrary, FreeingNothingIsHarmless) {
    EVP_MD_CTX_free(nullptr);
    EVP_PKEY_free(nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ASSERT_NE(context, nullptr);
    EVP_MD_CTX_free(context);
}

}  // namespace
