#pragma once
// The network library (libcurl) is opened the first time a request or an
// address needs it, not at the program's start: it and the libraries it
// brings (TLS, Kerberos, LDAP, SSH) are dozens of files the dynamic loader
// would otherwise map and relocate before the window's first frame. The curl
// functions the program calls are defined here and hand each call to the
// library's own function.
#include <string>

namespace stillbrook::CurlLibrary {

// Whether the library is open, opening it when it was not yet tried.
bool available();
// The sentence of why it could not be opened; empty when it is open.
std::string problem();

}  // namespace stillbrook::CurlLibrary
