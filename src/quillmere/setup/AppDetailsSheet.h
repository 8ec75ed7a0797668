#pragma once
// The "App details" sheet of one tracked entry: brief, markets, automatic
// re-check cadence, Google Play package, the three listing URLs and the
// revenue source, with a revenue read. Edits stay in the sheet until Save.
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "quillmere/theme/Panels.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/values/SQLValue.h"

class QLabel;
class QLineEdit;

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class Feedback;
class Handover;
class MarketList;
class Segments;
class SelectionState;
class SheetsModel;
class WholeReload;
class VedorField;

class AppDetailsSheet : public GlassPanel {
    Q_OBJECT
public:
    // How the sheet stores and reads an app's revenue source; both run on a
    // worker. `store` keeps the project id and secret key; `pull` reads the
    // revenue and returns the number of markets read. Empty while revenue
    // reading is not part of the build: the row then says so, disabled.
    struct RevenueRoute {
        std::function<void(stillbrook::Wrenlow&, std::int64_t appId, const std::string& projectId,
                           const std::string& secret)>
            store;
        std::function<int(stillbrook::Wrenlow&, std::int64_t appId)> pull;
    };
    // The route the window gives every sheet.
    static RevenueRoute& defaultRevenueRoute();

    // The edited fields as the sheet holds them.
    struct Edits {
        std::string brief;
        std::vector<std::string> markets;
        stillbrook::AutoCheck autoCheck = stillbrook::AutoCheck::default_;
        std::string playPackage;
        std::string support;
        std::string privacy;
        std::string terms;
    };

    AppDetailsSheet(SheetsModel& sheets, SelectionState& selection, Feedback& feedback, Handover& handover,
                    WholeReload& reload, stillbrook::TrackedApp app,
                    RevenueRoute revenue = defaultRevenueRoute(), QWidget* parent = nullptr);

    void save();
    void readRevenue();

    // The change Save writes.
    static stillbrook::AppChange columns(const Edits& edits);
    // The first URL field that is neither empty nor an http or https
    // address, as its label; none when all are fine.
    static std::optional<std::string> badURLField(const Edits& edits);
    // "Revenue by market: US 62% · GB 20%. Opportunities are weighted by it."
    // of the eight largest shares; empty without shares.
    static QString revenueLine(const std::map<std::string, double>& shares);

    Edits edits() const;
    const stillbrook::TrackedApp& app() const { return app_; }
    MarketList* marketList() const { return markets_; }
    Segments* autoCheckSegments() const { return autoCheck_; }
    VedorField* briefField() const { return brief_; }
    VedorField* supportField() const { return support_; }
    VedorField* privacyField() const { return privacy_; }
    VedorField* termsField() const { return terms_; }
    VedorField* playField() const { return play_; }
    VedorField* projectField() const { return project_; }
    QLineEdit* secretField() const { return secret_; }
    Pill* revenuePill() const { return revenuePill_; }
    QLabel* revenueLabel() const { return revenueText_; }
    bool reading() const { return reading_; }

private:
    QWidget* header();
    QWidget* revenueRow();
    void refreshSecretPrompt();
    void refreshRevenueLine();

    SheetsModel& sheets_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    WholeReload& reload_;
    stillbrook::TrackedApp app_;
    RevenueRoute revenue_;
    bool reading_ = false;
    int promptGeneration_ = 0;

    VedorField* brief_ = nullptr;
    MarketList* markets_ = nullptr;
    Segments* autoCheck_ = nullptr;
    VedorField* support_ = nullptr;
    VedorField* privacy_ = nullptr;
    VedorField* terms_ = nullptr;
    VedorField* play_ = nullptr;
    VedorField* project_ = nullptr;
    QLineEdit* secret_ = nullptr;
    Pill* revenuePill_ = nullptr;
    QLabel* revenueText_ = nullptr;
};

}  // namespace quillmere
