#pragma once
// The "Add" sheet: finds apps by store search and tracks one as the user's
// own app or a competitor, or starts a brainstorm from a described niche.
// Both modes share the ordered market list and the brief. The sheet closes
// as soon as it starts work; the outcome is a toast of the app model.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/StoreApp.h"

class QLineEdit;
class QVBoxLayout;
class QLabel;

namespace quillmere {

class ChecksModel;
class Feedback;
class Handover;
class MarketList;
class Segments;
class SelectionState;
class SettingsModel;
class SheetsModel;
class VedorField;
class WholeReload;

class AddAppSheet : public GlassPanel {
    Q_OBJECT
public:
    // Delay between the last keystroke and the search it starts.
    static constexpr int debounceMs = 450;
    static constexpr std::size_t shownResults = 6;

    AddAppSheet(SheetsModel& sheets, ChecksModel& checks, SettingsModel& settings, SelectionState& selection,
                Feedback& feedback, Handover& handover, WholeReload& reload, const QString& query,
                std::optional<std::vector<stillbrook::StoreApp>> prefilled, QWidget* parent = nullptr);

    // Runs a store search for the field's text now.
    void search();
    // Schedules a search 0.45 s after the last change, for texts of three or
    // more characters that are still the field's text then.
    void debounce();
    // Tracks one result as `kind`.
    void add(const stillbrook::StoreApp& result);
    void startBrainstorm();

    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    const std::vector<stillbrook::StoreApp>& results() const { return results_; }
    bool searching() const { return searching_; }
    stillbrook::AppKind kind() const { return kind_; }
    void setKind(stillbrook::AppKind kind);
    const QString& mode() const { return mode_; }
    void setMode(const QString& mode);
    MarketList* marketList() const { return markets_; }
    VedorField* briefField() const { return brief_; }
    QLineEdit* searchField() const { return field_; }
    // The line under an empty result list; empty while it is hidden.
    QString statusText() const;
    // How many searches this sheet started (tests count them).
    int searchesStarted() const { return searchesStarted_; }

    // The detail line of a result: subtitle and developer joined with " · ".
    static QString detailLine(const stillbrook::StoreApp& app);
    // "No ratings", "1 rating", "12K ratings".
    static QString ratingsLabel(std::int64_t count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a started entry takes along (markets, brief, whether it is the
    // user's first); closes the sheet, whose work goes on in the model.
    struct HandOver {
        std::vector<std::string> markets;
        std::string brief;
        bool first = false;
    };
    HandOver handOver();
    QWidget* header();
    QWidget* appBody();
    QWidget* resultRow(const stillbrook::StoreApp& app);
    void showResults();
    void refreshMode();
    void refreshStart();
    void buildBrief();
    QString marketName() const;
    QString firstMarket() const;

    SheetsModel& sheets_;
    ChecksModel& checks_;
    SettingsModel& settings_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    WholeReload& reload_;
    QString query_;
    std::vector<stillbrook::StoreApp> results_;
    stillbrook::AppKind kind_ = stillbrook::AppKind::mine;
    QString mode_ = QStringLiteral("app");
    bool searching_ = false;
    bool appeared_ = false;
    int searchesStarted_ = 0;
    int searchGeneration_ = 0;
    std::optional<std::vector<stillbrook::StoreApp>> prefilled_;
    QTimer debounce_;
    QString pendingTerm_;

    QLineEdit* field_ = nullptr;
    ProgressArc* spinner_ = nullptr;
    QWidget* appBody_ = nullptr;
    QLabel* brainstormText_ = nullptr;
    QVBoxLayout* resultsColumn_ = nullptr;
    QLabel* status_ = nullptr;
    MarketList* markets_ = nullptr;
    QVBoxLayout* briefBox_ = nullptr;
    QWidget* briefBlock_ = nullptr;
    VedorField* brief_ = nullptr;
    QString briefText_;
    QLabel* hint_ = nullptr;
    Pill* startPill_ = nullptr;
    Segments* modeSegments_ = nullptr;
    Segments* kindSegments_ = nullptr;
};

}  // namespace quillmere
