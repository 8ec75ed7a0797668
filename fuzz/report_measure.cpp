// fuzz-areas: reportpdf
// The report page's measuring answer (height and blocks) read for cutting the
// PDF into pages; a refusal is the laid-out sentence, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "stillbrook/reportpdf/ReportPDF.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        stillbrook::ReportPDF::measured(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const stillbrook::ReportPDF::Failed&) {
    }
    return 0;
}
