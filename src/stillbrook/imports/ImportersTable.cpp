// The spreadsheet side of the keyword export import: the CSV reader, picking
// a value by header synonyms and the country column.
#include <algorithm>

#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/private/ImportText.h"
#include "stillbrook/markets/Markets.h"

namespace stillbrook::Importers {

namespace {

char separatorOf(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty()) {
            auto semicolons = std::count(line.begin(), line.end(), ';');
            auto commas = std::count(line.begin(), line.end(), ',');
            return semicolons > commas ? ';' : ',';
        }
        start = end + 1;
    }
    return ',';
}

std::vector<std::vector<std::string>> records(std::string_view text, char separator) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    auto endRow = [&] {
        row.push_back(std::move(field));
        field.clear();
        if (!(row.size() == 1 && row[0].empty())) rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
        } else {
            field.push_back(c);
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string headerKey(std::string_view cell) {
    std::string key = ImportText::lower(ImportText::trimSpaces(cell));
    const std::string bom = "\xEF\xBB\xBF";
    for (auto at = key.find(bom); at != std::string::npos; at = key.find(bom)) key.erase(at, bom.size());
    return key;
}

}  // namespace

std::vector<CSVRow> csv(std::string_view text) {
    auto rows = records(text, separatorOf(text));
    if (rows.size() < 2) return {};
    std::vector<std::string> header;
    for (const auto& cell : rows[0]) header.push_back(headerKey(cell));
    std::vector<CSVRow> out;
    out.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        CSVRow row;
        const std::size_t reach = std::min(rows[r].size(), header.size());
        for (std::size_t i = 0; i < reach; ++i) row[header[i]] = ImportText::trimSpaces(rows[r][i]);
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<std::string> pick(const CSVRow& row, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        auto it = row.find(name);
        if (it != row.end() && !it->second.empty()) return it->second;
    }
    // Keys in the row's (sorted) order; which of several containing columns
    // wins is not promised.
    for (const auto& [key, value] : row) {
        if (value.empty()) continue;
        for (const auto& name : names) {
            if (key.find(name) != std::string::npos) return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> storefront(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    const std::string trimmed = ImportText::trimSpaces(*value);
    // Two characters (not bytes) go to the code table only.
    if (ImportText::characters(trimmed) == 2) {
        if (const Storefront* found = Markets::find(trimmed)) return found->code;
        return std::nullopt;
    }
    // The table's names lower-cased once, in table order.
    static const std::vector<std::pair<std::string, std::string>> names = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& s : Markets::all()) out.emplace_back(ImportText::lower(s.name), s.code);
        return out;
    }();
    const std::string wanted = ImportText::lower(trimmed);
    for (const auto& [name, code] : names) {
        if (name == wanted) return code;
    }
    for (const auto& [name, code] : names) {
        if (wanted.find(name) != std::string::npos) return code;
    }
    return std::nullopt;
}

}  // namespace stillbrook::Importers
