#pragma once
// The AI provider chooser: a card per command-line tool (claude, codex) and
// a row for a local Ollama server, each telling what the detection found,
// with the exact terminal commands that install the tool and sign it in,
// an own-API-key mode with its key field, and a test call. It installs and
// signs in nothing itself. Shown in the Settings AI card (stacked) and on
// the welcome screen (side by side), both over the shared AIState.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/theme/Vedor.h"

class QVBoxLayout;

namespace stillbrook {
struct AIProviderStatus;
}

namespace quillmere {

class AIState;
class Segments;
class Feedback;
class SettingsModel;

class AIChoices : public QWidget {
    Q_OBJECT
public:
    AIChoices(SettingsModel& settings, Feedback& feedback, AIState& ui, bool sideBySide,
              QWidget* parent = nullptr);

    // The status line of a tool card: its text and palette colour.
    struct Status {
        QString text;
        DynColor colour;
    };
    Status statusLine(const std::string& provider) const;
    // The hint under a terminal step: the steps, and " Also works: " with
    // the alternative when there is one.
    static QString stepHint(const std::optional<std::string>& alternative);

    // Rebuilds from the settings model and the shared state (every change calls it).
    void rebuild();

private:
    class ClickArea;
    // Rebuilds once on the next turn, for every change asked meanwhile.
    void rebuildSoon();
    // A change of the settings: only what the cards show of them (the
    // choice, each tool's access) is drawn anew.
    void settingsChanged();
    // Shows the choice made on the cards as they stand: the one left is
    // heard unchecked, then the one chosen checked, each once.
    void showChoice();
    std::optional<stillbrook::AIProviderStatus> status(const std::string& provider) const;
    bool signInWanted(const std::string& provider) const;
    QWidget* route(const std::string& provider);
    // A tool's card: its header (the choice) and its access stand while the
    // tools allowed stay the same; what they show is drawn anew inside.
    struct Route {
        std::string provider;
        bool allowed = false;
        QPointer<QWidget> card;
        QPointer<ClickArea> header;
        QPointer<Segments> mode;
        QPointer<QWidget> details;
    };
    void fillRoute(Route& route);
    QWidget* command(const QString& title, const std::string& line, const std::optional<std::string>& alt);
    QWidget* keyField(const std::string& provider);
    QWidget* ollamaRow();
    // Draws what the Ollama row shows anew inside it.
    void fillOllama();
    QWidget* bottomLine();

    SettingsModel& settings_;
    Feedback& feedback_;

    AIState& ui_;
    bool sideBySide_;
    QVBoxLayout* column_ = nullptr;
    bool rebuildPending_ = false;
    // One card's choice: its click area, and how it draws being chosen.
    struct Choice {
        std::string provider;
        QPointer<ClickArea> area;
        std::function<void(bool)> show;
    };
    std::vector<Choice> choices_;
    // The tools' access (plan or own key) the cards were built with.
    std::map<std::string, bool> builtKeyModes_;
    std::vector<Route> routes_;
    QPointer<ClickArea> ollama_;
    bool ollamaAllowed_ = false;
    QPointer<QWidget> bottom_;
};

}  // namespace quillmere
