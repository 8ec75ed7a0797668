#pragma once
// The first-run page, shown while no app is tracked: three numbered cards
// (add apps, connect App Store Connect, connect the AI) and the privacy note.
// It keeps only the key form's text and the connecting flag; which pills and
// which form show is read anew from the model and the database.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/facade/Records.h"

class QLabel;

namespace quillmere {

class Feedback;
class Handover;
class Pill;
class SelectionState;
class SettingsModel;
class SheetsModel;
class VedorField;
class WholeReload;

class WelcomeView : public QWidget {
    Q_OBJECT

public:
    WelcomeView(SheetsModel& sheets, SettingsModel& settings, SelectionState& selection, Feedback& feedback,
                Handover& handover, WholeReload& reload, QWidget* parent = nullptr);

    // The key form and the pills, for the window's tests.
    VedorField* issuerField() const { return issuer_; }
    VedorField* keyIdField() const { return keyId_; }
    Pill* keyFilePill() const { return keyFile_; }
    Pill* connectPill() const { return connect_; }
    Pill* folderPill() const { return folder_; }
    Pill* astroPill() const { return astro_; }
    Pill* addEveryAppPill() const { return addAll_; }
    QWidget* column() const { return column_; }
    QWidget* keyForm() const { return form_; }
    QWidget* connectedRow() const { return connected_; }
    QLabel* connectedTitle() const { return connectedTitle_; }
    QLabel* connectedKeyLine() const { return connectedKey_; }
    const std::string& keyPath() const { return keyPath_; }
    bool connecting() const { return connecting_; }

    // Asks for the key file in an open panel.
    void chooseKey();
    // Takes the chosen key file: remembers its path and, when the Key ID is
    // still empty, takes the id from an "AuthKey_<id>.p8" name.
    void keyChosen(const std::string& path);
    // Reads the key file on a worker and stores the key through the facade.
    // (Named apart from QObject::connect.)
    void connectKey();
    // Reads the connected accounts on a worker and shows the matching form.
    void refresh();

Q_SIGNALS:
    // The accounts were read and the cards show them.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* step(int number, const QString& title, const QString& subtitle, double delay, int minHeight,
                  QWidget* content);
    QWidget* addApps();
    QWidget* asc();
    void addEveryApp();
    void showAccounts(const std::vector<stillbrook::ASCAccount>& accounts);
    void refreshForm();

    SheetsModel& sheets_;
    SettingsModel& settings_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    WholeReload& reload_;
    std::string keyPath_;
    bool connecting_ = false;
    bool appear_ = false;
    std::vector<std::pair<QWidget*, double>> cards_;
    QWidget* column_ = nullptr;
    VedorField* issuer_ = nullptr;
    VedorField* keyId_ = nullptr;
    Pill* keyFile_ = nullptr;
    Pill* connect_ = nullptr;
    Pill* folder_ = nullptr;
    Pill* astro_ = nullptr;
    Pill* addAll_ = nullptr;
    QWidget* form_ = nullptr;
    QWidget* connected_ = nullptr;
    QLabel* connectedTitle_ = nullptr;
    QLabel* connectedKey_ = nullptr;
};

}  // namespace quillmere
