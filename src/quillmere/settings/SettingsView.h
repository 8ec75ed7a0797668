#pragma once
// The Settings screen: one scrolling column with the heading "Settings" and
// thirteen cards, each with its title and explanation on the left and its
// controls on a glass panel on the right. Every card reads the settings from
// the app model when it is drawn and writes a change through at once; the
// screen itself keeps only drafts, which start empty each time it is shown.
#include <QScrollArea>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

class ChecksModel;
class Feedback;
class Handover;
class SelectionState;
class SettingsModel;
class SheetsModel;
class WholeReload;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // The models are handed on to the cards.
    SettingsView(SheetsModel& sheets, ChecksModel& checks, SettingsModel& settings, SelectionState& selection,
                 Feedback& feedback, Handover& handover, WholeReload& reload, QWidget* parent = nullptr);

    // The card the screen opens scrolled to: in the snapshot mode the word
    // after "--settings-at" ("alerts", "ads", "never", "privacy", "updates").
    // Worked out once from the program's arguments; the snapshot mode (or a
    // test) may set it.
    static std::optional<std::string>& snapshotAnchor();
    static std::optional<std::string> anchorFromArguments(const std::vector<std::string>& arguments);

    // The card container: title and explanation 220 points wide on the
    // left, the content on a glass panel filling the rest.
    static QWidget* card(const QString& title, const QString& explanation, QWidget* content, QWidget* parent);
    // A labelled row: the label on the left, the control at the right edge.
    static QWidget* row(const QString& label, QWidget* control, QWidget* parent);

    QScrollArea* scrollArea() const { return scroll_; }
    // The card row with this anchor, or null.
    QWidget* anchored(const std::string& anchor) const;
    // Scrolls so that the anchored card is at the top (as far as the
    // content allows); an unknown anchor leaves the screen where it is.
    void scrollTo(const std::string& anchor);
    // The card rows, top to bottom, and their titles.
    const std::vector<std::pair<QString, QWidget*>>& cards() const { return cards_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void add(const QString& title, const QString& explanation, QWidget* content,
             const char* anchor = nullptr);

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    std::map<std::string, QWidget*> anchors_;
    std::vector<std::pair<QString, QWidget*>> cards_;
};

}  // namespace quillmere
