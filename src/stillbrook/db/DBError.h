#pragma once
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

// The one error of the database layer. Its text is either SQLite's message
// followed by " — " and the start of the failing SQL on one line (for the
// log), or one plain sentence of the layer's own. A failure that SQLite
// reported carries SQLite's extended result code, and what it means is
// decided by that code, never by the words of the message: the user reads a
// sentence in their own words, never the statement. Header-only so that
// callers can recognise it without linking the database library.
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
    // The disk that holds the file (or SQLite's temporary files) is full.
    bool isFull() const { return (sqliteCode_ & 0xff) == fullCode; }
    // The file or its folder cannot be written (SQLITE_READONLY and its
    // kinds), or the file or a working file beside it cannot be opened
    // (SQLITE_CANTOPEN).
    bool isUnwritable() const {
        const int primary = sqliteCode_ & 0xff;
        return primary == readOnlyCode || primary == cantOpenCode;
    }
    // The disk failed to read or write (SQLITE_IOERR and its kinds).
    bool isDiskError() const { return (sqliteCode_ & 0xff) == ioErrorCode; }

    // The stored settings record is there but does not read. Its sentence is
    // about the user's settings, not the database, and stands as it is.
    static DBError settingsDamaged() {
        DBError error(settingsDamagedSentence);
        error.settingsDamaged_ = true;
        return error;
    }
    bool isSettingsDamage() const { return settingsDamaged_; }
    static constexpr const char* settingsDamagedSentence =
        "The stored settings cannot be read because their record is damaged; it was left as it is.";

    // A sentence of the layer's own that stands as it is (it names a path
    // and says what stands there), never prefixed as a database error.
    static DBError ownSentence(const std::string& sentence) {
        DBError error(sentence);
        error.ownSentence_ = true;
        return error;
    }
    // The same with the code SQLite would have given, for the callers that
    // act on what the failure is (the window offers a backup for a file
    // that is no database); the sentence still stands as it is.
    static DBError ownSentence(const std::string& sentence, int sqliteCode) {
        DBError error(sentence, sqliteCode);
        error.ownSentence_ = true;
        return error;
    }
    // SQLite's code for a file that is not a database (SQLITE_NOTADB).
    static constexpr int notADatabaseCode = 26;

    static constexpr const char* busySentence =
        "Another Tessarine process is using the database, so nothing was changed; try again in a moment.";

    // The user's sentence, naming what was not saved ("the keyword") where
    // the caller knows it; without it, in general words.
    std::string sentenceFor(const std::string& notSaved) const {
        return sentence(notSaved.empty() ? "nothing was saved" : notSaved + " was not saved",
                        "nothing was changed");
    }

    // The same failure told as `notSaved` ("the keyword") not being saved:
    // the road that knows what it was writing names it, and every caller
    // above it (the window's toast, an agent's answer) reads that sentence.
    // The code and the text for the log stay as they were.
    DBError naming(const std::string& notSaved) const {
        DBError named(*this);
        named.notSaved_ = notSaved;
        return named;
    }

    std::string plainSentence() const override { return sentenceFor(notSaved_); }

    // What the failed work was, where the layer knows it: a read or the open
    // of the file says what it could not do, where a write says what was not
    // saved. The code and the text for the log stay as they were.
    enum class Work { unknown, reading, opening };
    DBError during(Work work) const {
        DBError told(*this);
        told.work_ = work;
        return told;
    }
    Work work() const { return work_; }

    // The cause when work that writes as it goes has already written part:
    // it says that the rest was not written, never that nothing was.
    std::string sentenceAfterPart() const override {
        return sentence("the rest was not saved", "the rest was not written");
    }

private:
    std::string sentence(std::string notSaved, std::string unchanged) const {
        // Nothing was to be saved: the sentence says what could not be done.
        if (work_ != Work::unknown)
            notSaved = unchanged =
                work_ == Work::reading ? "Tessarine could not read it" : "Tessarine could not open it";
        if (isBusy())
            return "Another Tessarine process is using the database, so " + unchanged +
                   "; try again in a moment.";
        const std::string text = description();
        const auto cut = text.find(separator);
        // The layer's own sentences stand as they are (they name a path or
        // a step); SQLite's words are told by their code.
        if (cut != std::string::npos || sqliteCode_ != 0) {
            if (isFull())
                return "The disk that holds the database is full, so " + notSaved +
                       ". Free some space and try again.";
            if (isUnwritable() && cut != std::string::npos)
                return "The database file or the folder that holds it cannot be written, so " + notSaved +
                       ". Let Tessarine write to that folder and try again.";
            if (isDiskError())
                return "The disk that holds the database failed to read or write, so " + unchanged +
                       ". Check the disk and try again.";
        }
        if (settingsDamaged_ || ownSentence_) return text;
        if (cut == std::string::npos) {
            std::string own = "Database error: " + text;
            const char last = own.back();
            if (last != '.' && last != '!' && last != '?') own += '.';
            return own;
        }
        // Any other failure of SQLite: its words, without the statement,
        // which goes to the log.
        return "Database error: " + text.substr(0, cut) + ", so " + unchanged + ".";
    }

    static constexpr const char* separator = " \u2014 ";
    // SQLite's primary result codes.
    static constexpr int busyCode = 5;
    static constexpr int lockedCode = 6;
    static constexpr int readOnlyCode = 8;
    static constexpr int ioErrorCode = 10;
    static constexpr int fullCode = 13;
    static constexpr int cantOpenCode = 14;

    int sqliteCode_ = 0;
    bool settingsDamaged_ = false;
    bool ownSentence_ = false;
    Work work_ = Work::unknown;
    std::string notSaved_;  // what the user's sentence names; empty: general words
};

}  // namespace stillbrook
