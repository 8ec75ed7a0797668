// The spreadsheet side of the keyword export import: the CSV reader, picking
// a value by header synonyms and the country column.
#include <algorithm>

#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/private/ImportText.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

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

// Walks the records of the text in one pass and hands each finished row to
// `visit`. A row keeps at most `columns(rowIndex)` fields: the cells past
// them are walked but not kept, so a line of a million separators costs no
// memory; a blank line (one empty field) is no row.
template <typename Columns, typename Visit>
void eachRecord(std::string_view text, char separator, Columns&& columns, Visit&& visit) {
    std::vector<std::string> row;
    std::string field;
    std::size_t index = 0;   // rows handed on so far
    std::size_t fields = 0;  // fields of the current row, kept or not
    bool quoted = false;
    bool keep = columns(index) > 0;
    auto endField = [&] {
        if (keep) row.push_back(std::move(field));
        field.clear();
        ++fields;
        keep = fields < columns(index);
    };
    auto endRow = [&] {
        const bool blank = fields == 0 && field.empty();
        endField();
        if (!blank) {
            visit(row);
            ++index;
        }
        row.clear();
        fields = 0;
        keep = columns(index) > 0;
    };
    // A NUL byte is dropped: stored text must hold none.
    auto append = [&](char c) {
        if (keep && c != '\0') field.push_back(c);
    };
    // Runs of plain bytes are appended at once: the cell's bytes up to the
    // next byte that means something (or a NUL, which is dropped).
    const auto plainRun = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size()) {
            const char c = text[end];
            if (c == '"' || c == '\0' || (!quoted && (c == separator || c == '\r' || c == '\n'))) break;
            ++end;
        }
        return end;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const std::size_t end = plainRun(i); end > i) {
            if (keep) field.append(text.data() + i, end - i);
            i = end - 1;
            continue;
        }
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    append('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                append(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            endField();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
        } else {
            append(c);
        }
    }
    if (!field.empty() || fields > 0) endRow();
}

std::string headerKey(std::string_view cell) {
    std::string key = TextTools::unicodeLower(TextTools::trimSpaces(cell));
    const std::string bom = "\xEF\xBB\xBF";
    for (auto at = key.find(bom); at != std::string::npos; at = key.find(bom)) key.erase(at, bom.size());
    return key;
}

}  // namespace

void eachCSVRow(std::string_view text, const std::function<void(const CSVRow&)>& visit) {
    std::vector<std::string> header;
    // Per header cell: whether no cell before it has its name.
    std::vector<bool> firstOfName;
    bool haveHeader = false;
    // One row, refilled for each record: its entries (and their room) are
    // reused, as the rows of one file have the same columns.
    CSVRow row;
    // The header keeps at most maxCSVColumns cells; a data row only the cells
    // the header names.
    auto columns = [&](std::size_t index) { return index == 0 ? maxCSVColumns : header.size(); };
    eachRecord(text, separatorOf(text), columns, [&](std::vector<std::string>& cells) {
        if (!haveHeader) {
            for (const auto& cell : cells) {
                header.push_back(headerKey(cell));
                firstOfName.push_back(std::find(header.begin(), header.end() - 1, header.back()) ==
                                      header.end() - 1);
            }
            haveHeader = true;
            return;
        }
        const std::size_t given = std::min(cells.size(), header.size());
        for (std::size_t i = 0; i < given; ++i) {
            // An empty cell is kept as no entry: a later column of the same
            // name still wins over an earlier one, and pick passes over both.
            std::string value = TextTools::trimSpaces(cells[i]);
            if (value.empty())
                row.erase(header[i]);
            else
                row[header[i]] = std::move(value);
        }
        // The columns a short row lacks hold nothing, unless a cell of the
        // row gave their name.
        for (std::size_t i = given; i < header.size(); ++i) {
            if (!firstOfName[i]) continue;
            row.erase(header[i]);
        }
        visit(row);
    });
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

Picker::Picker(std::vector<std::vector<std::string>> lists) : lists_(std::move(lists)) {
    chosen_.assign(lists_.size(), 0);
}

void Picker::read(const CSVRow& row) {
    values_.clear();
    bool same = true;
    std::size_t filled = 0;
    for (const auto& [key, value] : row) {
        if (value.empty()) continue;
        if (same && (filled >= keys_.size() || keys_[filled] != key)) same = false;
        values_.push_back(&value);
        ++filled;
    }
    if (same && filled == keys_.size()) return;
    keys_.clear();
    for (const auto& [key, value] : row)
        if (!value.empty()) keys_.push_back(key);
    // As pick chooses: the first name that is a key, else the first key (in
    // the row's sorted order) that holds one of the names.
    for (std::size_t list = 0; list < lists_.size(); ++list) {
        const auto& names = lists_[list];
        std::size_t found = keys_.size();
        for (const auto& name : names) {
            auto it = std::lower_bound(keys_.begin(), keys_.end(), name);
            if (it != keys_.end() && *it == name) {
                found = std::size_t(it - keys_.begin());
                break;
            }
        }
        for (std::size_t at = 0; found == keys_.size() && at < keys_.size(); ++at) {
            for (const auto& name : names) {
                if (keys_[at].find(name) != std::string::npos) {
                    found = at;
                    break;
                }
            }
        }
        chosen_[list] = found;
    }
}

const std::string* Picker::at(std::size_t list) const {
    const std::size_t chosen = chosen_[list];
    return chosen < values_.size() ? values_[chosen] : nullptr;
}

std::optional<std::string> storefront(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    const std::string trimmed = TextTools::trimSpaces(*value);
    // Two characters (not bytes) go to the code table only.
    if (ImportText::characters(trimmed) == 2) {
        if (const Storefront* found = Markets::find(trimmed)) return found->code;
        return std::nullopt;
    }
    // The table's names lower-cased once, in table order.
    static const std::vector<std::pair<std::string, std::string>> names = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& s : Markets::all()) out.emplace_back(TextTools::unicodeLower(s.name), s.code);
        return out;
    }();
    const std::string wanted = TextTools::unicodeLower(trimmed);
    for (const auto& [name, code] : names) {
        if (name == wanted) return code;
    }
    for (const auto& [name, code] : names) {
        if (wanted.find(name) != std::string::npos) return code;
    }
    return std::nullopt;
}

}  // namespace stillbrook::Importers
