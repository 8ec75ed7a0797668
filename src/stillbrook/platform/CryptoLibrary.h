#pragma once
// The cryptography library (libcrypto) is opened the first time a digest, a
// signature or a base64 text needs it, not at the program's start: its
// thousands of symbols would otherwise be looked up and relocated by the
// dynamic loader before the window's first frame, for work that only signing
// in and the composer's files do. The libcrypto functions the program calls
// are defined here and hand each call to the library's own function; without
// the library each one fails the way libcrypto reports a failure (no object,
// 0 or -1), so the callers' own error paths say what went wrong.
#include <string>

namespace stillbrook::CryptoLibrary {

// Whether the library is open, opening it when it was not yet tried.
bool available();
// The sentence of why it could not be opened; empty when it is open.
std::string problem();

}  // namespace stillbrook::CryptoLibrary
