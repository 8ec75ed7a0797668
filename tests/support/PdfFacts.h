#pragma once
// What a reader of a written PDF sees, read with qpdf (the file is parsed by a
// program other than the one that wrote it).
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct PdfFacts {
    std::vector<std::array<double, 4>> mediaBoxes;  // one per page, in page order
    std::optional<std::string> creator;             // the document information's /Creator
    std::vector<std::string> drawings;              // each page's decoded drawing
};

// None when qpdf cannot read the file.
std::optional<PdfFacts> readPdf(const std::filesystem::path& file);

}  // namespace testsupport
