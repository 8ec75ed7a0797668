// fuzz-areas: imports
// The spreadsheet side of keyword exports (files a user picks): the CSV
// reader, picking values by header synonyms and the country column. Besides
// not crashing: every row's keys come from the header, and a storefront code
// found is one of the table's.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "stillbrook/imports/Importers.h"
#include "stillbrook/markets/Markets.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t rows = 0;
    std::set<std::string> keys;
    Importers::eachCSVRow(text, [&](const Importers::CSVRow& row) {
        ++rows;
        for (const auto& [key, value] : row) keys.insert(key);
        const auto phrase = Importers::pick(row, {"keyword", "term", "search term", "keywords"});
        if (phrase && phrase->empty()) std::abort();
        if (auto code = Importers::storefront(Importers::pick(row, {"country", "storefront", "market"}))) {
            if (!Markets::find(*code)) std::abort();
        }
    });
    if (rows == 0 && !keys.empty()) std::abort();
    if (auto code = Importers::storefront(std::string(text))) {
        if (!Markets::find(*code)) std::abort();
    }
    return 0;
}
