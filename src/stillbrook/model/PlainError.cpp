/*
 * Turns exceptions into sentences fit to show a user, and tidies and joins such sentences. Errors
 * of the program's own family supply their wording, while the raw text of others goes only to the
 * log function, if one is set.
 */
#include "stillbrook/model/PlainError.h"

#include <atomic>
#include <filesystem>

#include "stillbrook/model/Error.h"
#include "stillbrook/platform/FileError.h"

namespace stillbrook {

// "Disk\nfull" with "Try again." gives "Disk full. Try again."; a blank first part gives the
// second unchanged.
std::string joinSentences(std::string_view first, std::string_view second) {
    std::string out;
    out.reserve(first.size() + second.size() + 2);
    bool pendingSpace = false;
    for (char c : first) {
        if (c == '\n' || c == '\r') {
            pendingSpace = !out.empty();
            continue;
        }
        // The space for a line break is added only when neither side already has a blank, so
        // breaks do not double it.
        if (pendingSpace && c != ' ' && c != '\t' && out.back() != ' ') out += ' ';
        pendingSpace = false;
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    if (!out.empty() && out.back() != '.' && out.back() != '!' && out.back() != '?') out += '.';
    if (out.empty()) return std::string(second);
    if (second.empty()) return out;
    return out + " " + std::string(second);
}

std::string asSentence(std::string_view text) {
    std::string out(text);
    while (!out.empty() &&
           (out.back() == ' ' || out.back() == '\t' || out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // Returning here also keeps back() below from being called on an empty string.
    if (out.empty()) return "Something went wrong, and it gave no words for it.";
    if (out.back() != '.' && out.back() != '!' && out.back() != '?') out += '.';
    return out;
}

}  // namespace stillbrook

namespace stillbrook::PlainError {

namespace {

std::atomic<ForeignText> foreignLog{nullptr};

// The plain sentence of an error from outside the family; its own text goes
// to the log. A file or folder failure of the standard library is worded as
// the program's own.
std::string foreignSentence(const std::exception& error) {
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // replaces it meanwhile.
    if (ForeignText log = foreignLog.load()) log(error.what());
    if (auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return FileError::from(*file).plainSentence();
    return unexpectedSentence;
}

}  // namespace

void setForeignTextLog(ForeignText log) {
    foreignLog.store(log);
}

std::string describe(const std::exception& error) {
    if (auto* e = dynamic_cast<const Error*>(&error)) return asSentence(e->plainSentence());
    return asSentence(foreignSentence(error));
}

// Differs from describe only for the family's own errors, which can word a failure after part of
// the work differently.
std::string describeAfterPart(const std::exception& error) {
    if (auto* e = dynamic_cast<const Error*>(&error)) return asSentence(e->sentenceAfterPart());
    return asSentence(foreignSentence(error));
}

// An exception_ptr can be looked into only by rethrowing it; catching by reference keeps the real
// type for the casts in describe.
std::string describe(std::exception_ptr error) {
    if (!error) return "Unknown error.";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        // Not a std::exception: it carries no words to give.
        return "Unknown error.";
    }
}

}  // namespace stillbrook::PlainError
