#pragma once
// The setters' one step: a field takes a new value only when it differs, and
// the caller announces only a real change.

namespace quillmere {

// Writes value into field and answers true when they differed; an equal
// value is not written.
template <typename T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace quillmere
