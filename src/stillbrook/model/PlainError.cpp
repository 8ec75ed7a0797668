#include "stillbrook/model/PlainError.h"

#include "stillbrook/model/Error.h"

namespace stillbrook::PlainError {

std::string describe(const std::exception& error) {
    if (auto* e = dynamic_cast<const Error*>(&error)) return e->plainSentence();
    return error.what();
}

std::string describe(std::exception_ptr error) {
    if (!error) return "Unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace stillbrook::PlainError
