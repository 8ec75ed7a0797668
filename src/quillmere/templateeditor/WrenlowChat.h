#pragma once
// The template editor's left column: the conversation with the user's AI
// (an intro while it is empty, one view per line, the busy row with Stop),
// the version history row with Undo, and the prompt box with its reference
// pictures. The whole column takes dropped picture files. Everything it
// shows is the editor state's; it keeps only whether a drag hovers over it.
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/templateeditor/WrenlowLine.h"
#include "quillmere/templateeditor/WrenlowParts.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace quillmere {

class TemplateWrenlowState;
class ThemedLabel;

// The prompt: plain text that grows from one to four lines, then scrolls;
// Return sends, Shift-Return starts a new line.
class PromptField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maxLines = 4;
    explicit PromptField(QWidget* parent = nullptr);
    // Lines the field is high now.
    int shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit();
};

class WrenlowChat : public GlassPanel {
    Q_OBJECT
public:
    static constexpr int columnWidth = 300;
    // The example prompts of the empty conversation.
    static const std::vector<QString>& examples();
    // Whether the send button stays off for this prompt: only spaces and
    // tabs (line breaks count as text here; send() itself ignores them).
    static bool blankForSend(const std::string& input);

    explicit WrenlowChat(TemplateWrenlowState& state, QWidget* parent = nullptr);

    bool dropping() const { return dropping_; }

    // Parts, for tests and the documentation pictures.
    QScrollArea* conversation() const { return scroll_; }
    // The views of the lines, in order (the intro and busy row excluded).
    const std::vector<QWidget*>& lineViews() const { return lineViews_; }
    QWidget* intro() const { return intro_; }
    QWidget* busyRow() const { return busyRow_; }
    QWidget* history() const { return history_; }
    std::vector<VersionChip*> chips() const;
    WrenlowButton* undoButton() const { return undo_; }
    QWidget* composerBox() const { return box_; }
    PromptField* promptField() const { return field_; }
    WrenlowButton* addPicturesButton() const { return addPictures_; }
    PressButton* sendButton() const { return send_; }
    // The remove badges of the pending pictures, in order.
    const std::vector<QAbstractButton*>& removeBadges() const { return badges_; }
    ThemedLabel* pendingCount() const { return count_; }
    std::vector<ExampleButton*> exampleButtons() const { return exampleButtons_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What a screen reader is told of a line as it arrives: a version's
    // note, its number and whether it passed the checks, or the failure's
    // sentence; nothing of the user's own request.
    static QString spokenLine(const WrenlowLine& line);
    void refresh();
    void buildConversation();
    QWidget* buildIntro(QWidget* parent);
    QWidget* buildLine(const WrenlowLine& line, QWidget* parent);
    QWidget* buildBusyRow(QWidget* parent);
    void buildHistory();
    void buildPending();
    void syncPrompt();
    void scrollToLast();
    void setDropping(bool dropping);

    TemplateWrenlowState& state_;
    bool dropping_ = false;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* intro_ = nullptr;
    QWidget* busyRow_ = nullptr;
    std::vector<QWidget*> lineViews_;
    std::vector<ExampleButton*> exampleButtons_;
    std::vector<WrenlowLine> shownLines_;
    std::optional<std::string> shownBusy_;
    bool built_ = false;
    SpringValue scrollSpring_;

    QWidget* history_ = nullptr;
    QHBoxLayout* chipRow_ = nullptr;
    WrenlowButton* undo_ = nullptr;
    std::vector<std::pair<bool, std::string>> shownVersions_;
    std::int64_t shownCurrent_ = -1;

    QWidget* box_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* stripRow_ = nullptr;
    ThemedLabel* count_ = nullptr;
    std::vector<QAbstractButton*> badges_;
    std::vector<std::filesystem::path> shownPending_;
    bool pendingBuilt_ = false;
    PromptField* field_ = nullptr;
    WrenlowButton* addPictures_ = nullptr;
    PressButton* send_ = nullptr;

    QWidget* outline_ = nullptr;
};

}  // namespace quillmere
