#pragma once
// The check of an App Store Connect or Apple Ads private key, shared by the
// parts that take one.
#include <string>

namespace stillbrook {

// Proves that a PEM text holds a usable P-256 private key by signing a
// throw-away token; throws the signer's error otherwise.
namespace P256Check {
bool validate(const std::string& pem);
}

}  // namespace stillbrook
