#pragma once
// The cards of the Settings screen. Each card is the content of one glass
// panel: it reads what it shows from the models it is handed whenever
// they publish, and writes a change through them at once. Outside text
// (app names, paths, entries) is shown as plain text.
#include <QPlainTextEdit>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/searchads/AppleAdsAccount.h"
#include "stillbrook/searchads/AppleAdsWeb.h"

class QLabel;
class QVBoxLayout;
class QGridLayout;

namespace quillmere {

class AIChoices;
class ChecksModel;
class Feedback;
class Handover;
class SelectionState;
class SheetsModel;
class WholeReload;

// A card's column of parts, 12 points apart.
class CardBody : public QWidget {
public:
    explicit CardBody(QWidget* parent = nullptr);

protected:
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_;
};

// A capsule with a check circle and a title, on or off.
class ToggleChip : public PressButton {
public:
    ToggleChip(const QString& title, bool on, QWidget* parent = nullptr);
    bool isOn() const { return isChecked(); }
    void setOn(bool on);
    QString title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter) override;

private:
    QString title_;
};

// Model, parallel AI runs, and the provider chooser.
class AICard : public CardBody {
public:
    AICard(SettingsModel& settings, Feedback& feedback, QWidget* parent = nullptr);
    VedorField* modelField() const { return modelField_; }
    Segments* parallel() const { return parallel_; }

private:
    void refresh();
    SettingsModel& settings_;
    VedorField* modelField_ = nullptr;
    Segments* parallel_ = nullptr;
};

// Check speed, automatic checks, the background check and the Push demand.
class ChecksCard : public CardBody {
public:
    explicit ChecksCard(SettingsModel& settings, QWidget* parent = nullptr);
    Segments* speed() const { return speed_; }
    Segments* autoCheck() const { return autoCheck_; }
    VedorSwitch* background() const { return background_; }
    Segments* push() const { return push_; }

private:
    void refresh();
    SettingsModel& settings_;
    Segments* speed_ = nullptr;
    Segments* autoCheck_ = nullptr;
    VedorSwitch* background_ = nullptr;
    Segments* push_ = nullptr;
};

// Rank-change alerts: the switch, the unavailable note, the threshold and
// the kinds of change.
class AlertsCard : public CardBody {
public:
    explicit AlertsCard(SettingsModel& settings, QWidget* parent = nullptr);
    VedorSwitch* enabled() const { return enabled_; }
    Segments* threshold() const { return threshold_; }
    const std::vector<ToggleChip*>& kinds() const { return kinds_; }
    // The line under the switch when notifications cannot show; hidden otherwise.
    QWidget* unavailableNote() const { return unavailable_; }

private:
    void refresh();
    SettingsModel& settings_;
    VedorSwitch* enabled_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QWidget* options_ = nullptr;
    Segments* threshold_ = nullptr;
    std::vector<ToggleChip*> kinds_;
};

// The metrics of the board's cells and how details open.
class BoardCard : public CardBody {
public:
    explicit BoardCard(SettingsModel& settings, QWidget* parent = nullptr);
    const std::vector<ToggleChip*>& metrics() const { return metrics_; }
    Segments* details() const { return details_; }

private:
    void refresh();
    SettingsModel& settings_;
    std::vector<ToggleChip*> metrics_;
    Segments* details_ = nullptr;
};

// Reads a key file off the GUI thread: at most maxKeyBytes, UTF-8.
namespace KeyFile {
inline constexpr std::int64_t maxKeyBytes = 100000;
// The text, or the error with its sentence ("The key file ... is larger than
// 100,000 bytes. Nothing was saved.").
std::string read(const std::string& path);
}  // namespace KeyFile

// App Store Connect keys.
class AscCard : public CardBody {
public:
    AscCard(SheetsModel& sheets, ChecksModel& checks, SelectionState& selection, Feedback& feedback,
            Handover& handover, WholeReload& reload, QWidget* parent = nullptr);
    void connectKey();
    // The sentence naming what Connect still needs, none when every part is
    // there ("Choose the .p8 key file first.").
    static std::optional<std::string> missing(const QString& issuer, const QString& keyId,
                                              const QString& keyPath);
    void test(std::int64_t accountId);
    // Starts the job that reads the app's analytics into the funnel.
    void pullAnalytics(std::int64_t appId);
    // The chosen key file's name fills the key id when it is empty.
    void chooseKeyFile(const QString& path);
    VedorField* issuer() const { return issuer_; }
    VedorField* keyId() const { return keyId_; }
    VedorField* keyPath() const { return keyPath_; }
    QString testResult() const;
    // Rows of the connected keys, by key id, and whether each key is stored.
    std::map<std::string, bool> keysShown() const { return keysStored_; }
    bool busy() const { return reading_ > 0; }

private:
    void refresh();
    void readKeys();
    SheetsModel& sheets_;
    ChecksModel& checks_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    WholeReload& reload_;
    QWidget* rows_ = nullptr;
    VedorField* issuer_ = nullptr;
    VedorField* keyId_ = nullptr;
    VedorField* keyPath_ = nullptr;
    QWidget* result_ = nullptr;
    QWidget* analytics_ = nullptr;
    // Offered only once a key is connected, with why not until then.
    QWidget* addAll_ = nullptr;
    QWidget* addAllWhy_ = nullptr;
    std::map<std::string, bool> keysStored_;
    // The accounts whose last Test the service refused: their dot is not green.
    std::set<std::int64_t> refused_;
    // The accounts and each own app's analytics request, as last read on a
    // worker; the sentence of why the accounts could not be read.
    std::optional<std::vector<stillbrook::ASCAccount>> accounts_;
    std::optional<std::string> accountsUnread_;
    std::map<std::int64_t, bool> requested_;
    int reading_ = 0;
};

// Apple Ads: the account (web sign-in) and the API's weekly charts.
class AdsCard : public CardBody {
public:
    AdsCard(ChecksModel& checks, SelectionState& selection, Feedback& feedback, Handover& handover,
            WholeReload& reload, QWidget* parent = nullptr);
    void save();
    // The status line of a usable key: "Key in Keychain · pulled ..." .
    QString lastPull() const;
    static QString accountTitle(const stillbrook::AppleAdsWebStatus& status);
    static QString accountDetail(const stillbrook::AppleAdsWebStatus& status);
    static QString placeholder(const stillbrook::AppleAdsWebStatus& status);
    bool busy() const { return reading_ > 0; }
    VedorField* clientField() const { return client_; }
    void setKeyPath(const QString& path);

private:
    void refresh();
    void readState();
    void rebuild();
    void draw();
    ChecksModel& checks_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    WholeReload& reload_;
    using State = SettingsCardsWork::AppleAdsState;
    // What the card was last drawn from.
    struct Drawn {
        State state;
        std::optional<stillbrook::Job> reading, lastReading, pulling, lastPull;
        bool operator==(const Drawn&) const = default;
    };
    State state_;
    std::optional<Drawn> drawn_;
    QWidget* account_ = nullptr;
    QWidget* api_ = nullptr;
    VedorField* client_ = nullptr;
    VedorField* team_ = nullptr;
    VedorField* key_ = nullptr;
    VedorField* adAccount_ = nullptr;
    VedorField* adamId_ = nullptr;
    Pill* keyButton_ = nullptr;
    QString keyPath_;
    int reading_ = 0;
};

// The markets new apps start with.
class MarketsCard : public CardBody {
public:
    explicit MarketsCard(SettingsModel& settings, QWidget* parent = nullptr);
    // The storefront codes the filter shows, in table order.
    static std::vector<std::string> filtered(const QString& query);
    void setQuery(const QString& query);
    std::vector<std::string> tilesShown() const { return shown_; }
    // The grid's columns: four where each tile then holds its storefront's
    // longest name and language line whole, fewer in a narrower card.
    int gridColumns() const { return columns_; }
    static int columnsFor(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshChosen();
    void refreshGrid();
    SettingsModel& settings_;
    QWidget* chosen_ = nullptr;
    QWidget* grid_ = nullptr;
    VedorField* filter_ = nullptr;
    std::vector<std::string> shown_;
    int columns_ = 4;
};

// The gauge of a market's size score.
class SizeDial : public QWidget {
public:
    explicit SizeDial(double value, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_;
};

// The never-track list, edited as text and stored on Save. The list is read
// and stored on a worker; until it has been read the editor stays disabled,
// and a list that cannot be read says why in the card instead of showing as
// empty (a Save would then replace it).
class NeverTrackCard : public CardBody {
public:
    NeverTrackCard(Feedback& feedback, Handover& handover, QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return editor_; }
    Pill* saveButton() const { return save_; }
    // Why the list cannot be edited; hidden while it can.
    QLabel* problem() const { return problem_; }
    void save();
    bool edited() const { return draft_.has_value(); }
    // True while the list is being read or stored.
    bool busy() const { return reading_ || saving_; }

private:
    void refresh();
    void read();
    void saved(const stillbrook::NeverTrack& list, const QString& text, std::exception_ptr error);
    void showProblem(const std::optional<std::string>& text);
    Feedback& feedback_;
    Handover& handover_;
    QPlainTextEdit* editor_ = nullptr;
    Pill* save_ = nullptr;
    QLabel* problem_ = nullptr;
    std::optional<QString> draft_;
    bool filling_ = false;
    bool reading_ = false;
    bool saving_ = false;
    bool unread_ = true;  // no list read yet: nothing to edit
};

// The command that connects an AI agent to the MCP server.
class McpCard : public CardBody {
public:
    explicit McpCard(Feedback& feedback, QWidget* parent = nullptr);
    static QString explanation();
    // The number of tools of the server's catalogue.
    static int toolCount();
    QString command() const { return command_; }

private:
    Feedback& feedback_;
    QString command_;
};

// Where the data lives and what leaves the computer.
class DataCard : public CardBody {
public:
    DataCard(SettingsModel& settings, SelectionState& selection, Feedback& feedback, Handover& handover,
             WholeReload& reload, QWidget* parent = nullptr);
    static QString explanation();
    // The database path as drawn at the card's width (cut in its middle).
    QString shownPath() const;

private:
    SettingsModel& settings_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    WholeReload& reload_;
    QWidget* path_ = nullptr;
};

// The usage-sharing switch.
class PrivacyCard : public CardBody {
public:
    PrivacyCard(Feedback& feedback, Handover& handover, QWidget* parent = nullptr);
    VedorSwitch* sharing() const { return sharing_; }
    static QString privacyPolicyAddress();

private:
    Feedback& feedback_;
    Handover& handover_;
    VedorSwitch* sharing_ = nullptr;
};

// The database's backups.
class BackupsCard : public CardBody {
public:
    BackupsCard(SettingsModel& settings, SelectionState& selection, Handover& handover,
                QWidget* parent = nullptr);
    void refresh();
    // The rows shown and the closing line ("7 older in the Backups folder"),
    // or "No backups yet.".
    int rowsShown() const { return rowsShown_; }
    QString closingLine() const { return closing_; }
    // Opens the Backups folder in the file manager, creating it first.
    void showBackups();
    static std::string rowDate(std::chrono::system_clock::time_point date);

private:
    SettingsModel& settings_;
    SelectionState& selection_;
    Handover& handover_;
    QWidget* list_ = nullptr;
    int rowsShown_ = 0;
    QString closing_;
};

}  // namespace quillmere
