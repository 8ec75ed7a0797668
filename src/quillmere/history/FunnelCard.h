#pragma once
// The History tab's lower card: the app's store funnel of the last 28 days by
// traffic source (impressions, page views, downloads as nested bars, with the
// view and conversion rates), how fresh the stored analytics are, and the
// pill that starts a read of App Store Connect's daily reports (read-only).
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/model/TrackedApp.h"

class QVBoxLayout;

namespace quillmere {

class ChecksModel;
class Feedback;
class Handover;
class SelectionState;
class ShownAppModel;

namespace FunnelLogic {
using Summary = stillbrook::FunnelSummary;
// "2 hr. ago" style text of an ISO 8601 time before `now`; the text unchanged
// when it is no such time.
std::string relative(const std::string& iso, std::chrono::system_clock::time_point now);
// 1234567 -> "1,234,567".
std::string n(std::int64_t value);
// The rows drawn: some traffic, at most the first four.
std::vector<Summary> shownRows(const std::vector<Summary>& rows);
// The largest impressions or page views, at least 1.
double scale(const std::vector<Summary>& rows);
// A referrer among the first four: page views without impressions.
bool referrerNote(const std::vector<Summary>& rows);
// Whole percentages, truncated; none when the base is 0.
std::optional<int> viewRate(const Summary& row);
std::optional<int> conversion(const Summary& row);
// "Data through 14 Mar · read 2 hr. ago"; none without a data day.
std::optional<std::string> freshnessLine(const std::optional<std::string>& latest,
                                         const std::optional<std::string>& pulled,
                                         std::chrono::system_clock::time_point now);
// What the card says without rows of the last 28 days. Older stored days
// (their last one in the header) are no reason to connect an account: the
// text says the last 28 days are empty and how newer reports come in.
std::string emptyText(bool connected, bool olderData);
// The pull pill: an App Store Connect account, the user's own app, and not a
// documentation snapshot.
bool showsPull(bool connected, const std::optional<stillbrook::TrackedApp>& app, bool snapshotMode);
}  // namespace FunnelLogic

class FunnelCard : public GlassPanel {
    Q_OBJECT
public:
    FunnelCard(ShownAppModel& shown, ChecksModel& checks, SelectionState& selection, Feedback& feedback,
               Handover& handover, QWidget* parent = nullptr);

    // What the screen read for this app on its last reload.
    void setReads(std::optional<std::string> latest, std::optional<std::string> pulled, bool connected);
    // Draws again from the model's funnel rows and job list.
    void refresh();
    void pull();

    Pill* pullPill() const { return pill_; }
    QString failureText() const;
    QString emptyText() const;
    QString freshnessText() const;
    int sourceRows() const;
    bool showsReferrerNote() const;

private:
    ShownAppModel& shownModel_;  // shown_ is what the card drew
    ChecksModel& checks_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    std::optional<std::string> latest_;
    std::optional<std::string> pulled_;
    bool connected_ = false;
    QLabel* freshness_ = nullptr;
    Pill* pill_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* referrer_ = nullptr;
    std::vector<FunnelLogic::Summary> shown_;
    bool activeJob_ = false;
    bool starting_ = false;  // the pull's job is being written
};

}  // namespace quillmere
