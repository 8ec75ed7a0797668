/*
 * Finds a column by name without copying, answering absent names with one shared null.
 */
#include "stillbrook/db/Row.h"

namespace stillbrook {

const SQLValue& Row::operator[](std::string_view name) const {
    static const SQLValue missing;
    auto it = values.find(name);
    return it == values.end() ? missing : it->second;
}

}  // namespace stillbrook
