/*
 * Each setter hands its field and the new value to assign and emits its signal only when that
 * returns true, so listeners hear nothing of a call for which it returns false.
 */
#include "quillmere/model/SheetsModel.h"

#include "quillmere/model/Assign.h"

namespace quillmere {

void SheetsModel::setAddAppOpen(bool open) {
    if (assign(addAppOpen_, open)) Q_EMIT sheetsChanged();
}

void SheetsModel::setDetailsOpen(bool open) {
    if (assign(detailsOpen_, open)) Q_EMIT sheetsChanged();
}

void SheetsModel::setExportOpen(bool open) {
    if (assign(exportOpen_, open)) Q_EMIT sheetsChanged();
}

void SheetsModel::setResearcherOpen(bool open) {
    if (assign(researcherOpen_, open)) Q_EMIT researcherOpenChanged();
}

void SheetsModel::setDataNote(const std::optional<std::string>& note) {
    if (assign(dataNote_, note)) Q_EMIT dataNoteChanged();
}

void SheetsModel::setSupport(const std::optional<SupportKind>& kind) {
    if (assign(support_, kind)) Q_EMIT supportChanged();
}

// Shares sheetsChanged with the add-app, details and export flags and the reports confirmation: a
// slot must read the values to learn which moved.
void SheetsModel::setPublishPlan(const std::optional<stillbrook::PublishPlan>& plan) {
    if (assign(publishPlan_, plan)) Q_EMIT sheetsChanged();
}

void SheetsModel::setReportsConfirm(const std::optional<stillbrook::TrackedApp>& app) {
    if (assign(reportsConfirm_, app)) Q_EMIT sheetsChanged();
}

}  // namespace quillmere
