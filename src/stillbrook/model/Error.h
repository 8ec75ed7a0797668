#pragma once
#include <stdexcept>
#include <string>

namespace stillbrook {

// Base of every error the system throws. what() is the one plain sentence the
// user sees; subclasses add the values their callers inspect.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    std::string description() const { return what(); }
};

// Thrown when a running task sees its stop token set; the user reads "Stopped".
class CancellationError : public Error {
public:
    CancellationError() : Error("Stopped") {}
};

}  // namespace stillbrook
