#pragma once
// The AI provider chooser: a card per command-line tool (claude, codex) and
// a row for a local Ollama server, each telling what the detection found,
// with the exact terminal commands that install the tool and sign it in,
// an own-API-key mode with its key field, and a test call. It installs and
// signs in nothing itself. Shown in the Settings AI card (stacked) and on
// the welcome screen (side by side), both over the shared AIState.
#include <QWidget>
#include <optional>
#include <string>

#include "quillmere/theme/Vedor.h"

class QVBoxLayout;

namespace stillbrook {
struct AIProviderStatus;
}

namespace quillmere {

class AIState;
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
    // Rebuilds once on the next turn, for every change asked meanwhile.
    void rebuildSoon();
    std::optional<stillbrook::AIProviderStatus> status(const std::string& provider) const;
    bool signInWanted(const std::string& provider) const;
    QWidget* route(const std::string& provider);
    QWidget* command(const QString& title, const std::string& line, const std::optional<std::string>& alt);
    QWidget* keyField(const std::string& provider);
    QWidget* ollamaRow();
    QWidget* bottomLine();

    SettingsModel& settings_;
    Feedback& feedback_;

    AIState& ui_;
    bool sideBySide_;
    QVBoxLayout* column_ = nullptr;
    bool rebuildPending_ = false;
};

}  // namespace quillmere
