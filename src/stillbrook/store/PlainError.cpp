/*
 * Turns a caught error into one sentence, chosen by its run-time type. The exception_ptr form
 * rethrows to recover the object and hands it to the reference form, which sends HTTP errors on to
 * describeHTTP.
 */
#include "stillbrook/store/PlainError.h"

#include "stillbrook/ai/AIError.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook::PlainError {

namespace {

std::string describeHTTP(const HTTPError& e) {
    const int s = e.status();
    const std::string& m = e.message();
    if (s == 0) return m;
    // Here, for 429 and for 5xx the message goes through StoreError::name to become the sentence's
    // subject; other statuses quote it unchanged.
    if (s == 401) return StoreError::name(m) + " refused the key (HTTP 401). Check the key in Settings.";
    if (s == 403) return "Access denied (HTTP 403)" + (m.empty() ? std::string() : ": " + m) + ".";
    if (s == 429) return StoreError::name(m) + " is limiting us (HTTP 429). Try again in a few minutes.";
    if (s >= 500 && s <= 599)
        return StoreError::name(m) + " had a server error (HTTP " + std::to_string(s) + "). Try again later.";
    return "HTTP " + std::to_string(s) + ": " + m;
}

}  // namespace

std::string describe(const std::exception& error) {
    // The first cast that matches decides, so a type derived from another one listed must be
    // tested before it.
    if (auto* e = dynamic_cast<const StoreError*>(&error)) return e->description();
    if (auto* e = dynamic_cast<const HTTPError*>(&error)) return describeHTTP(*e);
    if (auto* e = dynamic_cast<const TransportError*>(&error)) {
        if (auto se = StoreError::from(*e, Hosts::hostOf(e->failingURL()))) return se->description();
        return std::string("Network error: ") + e->what();
    }
    if (dynamic_cast<const CancellationError*>(&error)) return "Stopped";
    // A keyring error's text is already its whole sentence, as is any other
    // error of the system: they fall through to what().
    if (auto* e = dynamic_cast<const AIError*>(&error)) return e->description();
    if (auto* e = dynamic_cast<const DBError*>(&error)) return std::string("Database error: ") + e->what();
    return error.what();
}

std::string describe(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first.
    if (!error) return "Unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        // A thrown value not derived from std::exception has no what() to quote.
        return "Unknown error";
    }
}

}  // namespace stillbrook::PlainError
