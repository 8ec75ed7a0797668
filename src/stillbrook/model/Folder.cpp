/*
 * Writes a folder as a JSON object with four keys, reads it back, and hashes the same fields.
 */
#include "stillbrook/model/Folder.h"

#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::json;
using codec::put;

json Folder::toJson() const {
    json j = json::object();
    put(j, "id", id);
    put(j, "name", name);
    put(j, "kind", kind);
    put(j, "sort", sort);
    return j;
}

std::optional<Folder> Folder::fromJson(const json& j) {
    codec::FieldReader r(j);
    Folder folder;
    r.required("id", folder.id);
    r.required("name", folder.name);
    r.required("kind", folder.kind);
    r.required("sort", folder.sort);
    // One check after the last read, so a partly filled folder is never returned.
    if (!r.ok()) return std::nullopt;
    return folder;
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::Folder>::operator()(const stillbrook::Folder& f) const noexcept {
    // Hash only fields that the defaulted == compares, or equal folders could hash differently.
    return stillbrook::codec::hashFields(f.id, f.name, f.kind, f.sort);
}
