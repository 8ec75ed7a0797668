#pragma once
// The export sheet: the sizes to write (grouped, each with its switch), the
// folder tree the export will make, and the status: the number of images,
// the time it should take and the store checklist, then the progress of the
// run with Stop, then the result. Everything is drawn from the composer
// state each time it changes.
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

class ComposerState;
class ThemedLabel;

class ComposerExportSheet : public GlassPanel {
    Q_OBJECT
public:
    ComposerExportSheet(ComposerState& state, QWidget* parent = nullptr);
    // 1100 wide where the window has the room; the window that holds it
    // gives it no more than its own size, and its panels scroll inside.
    QSize sizeHint() const override;

    std::vector<stillbrook::ExportItem> items() const;
    QString tree() const;
    std::vector<stillbrook::CheckLine> precheck() const;
    QString summary() const;
    // "Ready", "Done".
    QString statusLabel() const;
    // The texts of the status panel as shown, top to bottom.
    QStringList statusTexts() const;
    QAbstractButton* sizeRow(const std::string& sizeId) const;
    QAbstractButton* closeButton() const { return close_; }
    QAbstractButton* actionButton() const { return action_; }

private:
    void refresh();
    void buildSizes(QWidget* panel);
    void refreshStatus();
    void refillStatus();
    // Opens the folder chooser and, once it has closed, takes the keys back.
    void chooseFolder();
    QWidget* lines(const std::vector<stillbrook::CheckLine>& lines, QWidget* parent);

    ComposerState& state_;
    ThemedLabel* summary_;
    QAbstractButton* close_;
    std::map<std::string, QAbstractButton*> sizeRows_;
    QWidget* tree_;
    QWidget* status_;
    QString statusLabel_;
    QAbstractButton* action_ = nullptr;
    std::string statusSignature_;
    // The step the action button is for ("ready", "run", "done" and its
    // folder): a refill within one step keeps the button itself.
    std::string actionStep_;
};

}  // namespace quillmere
