#pragma once
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

// The one error of the database layer. Its text is either SQLite's message
// followed by " — " and the start of the failing SQL, or one plain sentence
// for the user. Header-only so that callers can recognise it without
// linking the database library.
class DBError : public Error {
public:
    explicit DBError(const std::string& description) : Error(description) {}
    std::string plainSentence() const override { return "Database error: " + std::string(what()); }
};

// A write that the never-track list refuses: its text is the whole sentence.
class RefusalError : public Error {
public:
    explicit RefusalError(const std::string& description) : Error(description) {}
};

}  // namespace stillbrook
