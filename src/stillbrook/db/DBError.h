#pragma once
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

// The one error of the database layer. Its text is either SQLite's message
// followed by " — " and the start of the failing SQL on one line, or one
// plain sentence for the user. A failure that SQLite reported carries
// SQLite's extended result code, and what it means is decided by that code,
// never by the words of the message. Header-only so that callers can
// recognise it without linking the database library.
class DBError : public Error {
public:
    explicit DBError(const std::string& description, int sqliteCode = 0)
        : Error(description), sqliteCode_(sqliteCode) {}

    // SQLite's extended result code; 0 for the layer's own sentences.
    int sqliteCode() const { return sqliteCode_; }

    // Another connection holds the database (SQLITE_BUSY, or SQLITE_LOCKED
    // for a table of a shared cache), beyond the busy time-out: the statement
    // changed nothing and may simply be tried again. The primary code is the
    // low byte of the extended one.
    bool isBusy() const {
        const int primary = sqliteCode_ & 0xff;
        return primary == busyCode || primary == lockedCode;
    }

    static constexpr const char* busySentence =
        "Another Tessarine process is using the database, so nothing was changed; try again in a moment.";

    std::string plainSentence() const override {
        if (isBusy()) return busySentence;
        std::string sentence = "Database error: " + std::string(what());
        // SQLite's words and a statement end as a sentence, so that a
        // sentence joined after them (what was written before a failure)
        // starts a sentence of its own. A statement's last character (a
        // parameter's "?") ends nothing; the layer's own sentences may
        // end themselves.
        const char last = sentence.back();
        if (sqliteCode_ != 0 || (last != '.' && last != '!' && last != '?')) sentence += '.';
        return sentence;
    }

private:
    // SQLite's primary result codes for a busy file and a locked table.
    static constexpr int busyCode = 5;
    static constexpr int lockedCode = 6;

    int sqliteCode_ = 0;
};

}  // namespace stillbrook
