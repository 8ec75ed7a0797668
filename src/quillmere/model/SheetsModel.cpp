#include "quillmere/model/SheetsModel.h"

#include "quillmere/model/Assign.h"

namespace quillmere {

void SheetsModel::setAddAppOpen(bool open) {
    if (assign(addAppOpen_, open)) emit sheetsChanged();
}

void SheetsModel::setDetailsOpen(bool open) {
    if (assign(detailsOpen_, open)) emit sheetsChanged();
}

void SheetsModel::setExportOpen(bool open) {
    if (assign(exportOpen_, open)) emit sheetsChanged();
}

void SheetsModel::setResearcherOpen(bool open) {
    if (assign(researcherOpen_, open)) emit researcherOpenChanged();
}

void SheetsModel::setDataNote(const std::optional<std::string>& note) {
    if (assign(dataNote_, note)) emit dataNoteChanged();
}

void SheetsModel::setSupport(const std::optional<SupportKind>& kind) {
    if (assign(support_, kind)) emit supportChanged();
}

void SheetsModel::setPublishPlan(const std::optional<stillbrook::PublishPlan>& plan) {
    if (assign(publishPlan_, plan)) emit sheetsChanged();
}

void SheetsModel::setReportsConfirm(const std::optional<stillbrook::TrackedApp>& app) {
    if (assign(reportsConfirm_, app)) emit sheetsChanged();
}

}  // namespace quillmere
