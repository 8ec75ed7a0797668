#include "quillmere/templatewrenlow/WrenlowChecks.h"

#include <nlohmann/json.hpp>

#include "quillmere/composer/ComposerParts.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/templateai/TemplateMaker.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace quillmere {

using stillbrook::TemplateCheckReport;
using Codes = std::set<std::string>;

std::vector<WrenlowChecks::Chip> WrenlowChecks::chips(const TemplateCheckReport& report) {
    const auto languages = report.languages.size();
    const QString contrast = report.worstContrast
                                 ? "Contrast " + QString::asprintf("%.1f", *report.worstContrast) + ":1"
                                 : QString("Contrast");
    return {
        {!report.failed(Codes{"template", "slow"}), "Renders at " + QString::number(report.sizes.size()) + " sizes"},
        {!report.failed(Codes{"clip", "lines", "fit"}),
         "Text fits in " + QString::number(languages) + " language" + (languages == 1 ? "" : "s")},
        {!report.failed("contrast"), contrast},
        {!report.failed("outside"), "No outside links"},
        {!report.failed(Codes{"safe", "overlap"}), "Safe areas"},
    };
}

std::vector<QString> WrenlowChecks::failures(const TemplateCheckReport& report) {
    std::vector<QString> out;
    for (const auto& line : report.failureLines()) {
        if (out.size() == shownFailures) break;
        out.push_back(qs(line));
    }
    return out;
}

QString WrenlowChecks::waiting(bool checking) {
    return checking ? QString("Checking every size…") : QString("Checks run on every result.");
}

std::optional<QString> WrenlowChecks::fontNote(const std::vector<std::string>& locales,
                                               const std::optional<stillbrook::UserTemplate>& tpl) {
    if (!tpl || !tpl->tweak().font) return std::nullopt;
    for (const auto& locale : locales) {
        if (stillbrook::ComposerEngine::isCJK(locale))
            return qs(stillbrook::Locales::languageName(locale)) + " uses the system font";
    }
    return std::nullopt;
}

QString CodeView::code(const std::optional<stillbrook::UserTemplate>& tpl) {
    if (!tpl || !tpl->version()) return {};
    const auto* version = tpl->version();
    return qs(stillbrook::TemplateMaker::manifestJSON(version->manifest, tpl->tweak().toJson()) + "\n\n" +
              version->html);
}

}  // namespace quillmere
