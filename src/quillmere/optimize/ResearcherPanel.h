#pragma once
// The researcher: a chat side panel about the shown app, in two scopes
// (keywords and listing). It shows the chat of the scope, three starter
// prompts while the scope is empty, a busy row while an answer is on its way,
// and a composer with a text field, dictation and a send button. Answers are
// inline Markdown drawn from escaped text; links open on click, http(s) only.
// Message rows are kept by id, so a new answer adds one row.
#include <QLabel>
#include <QTextBrowser>
#include <QTextCursor>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/model/ChatMessage.h"

class QPlainTextEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace quillmere {

class DictationBackend;
class Feedback;
class OptimizeModel;
class PressButton;
class Segments;
class ShownAppModel;
class SpringValue;
class VoiceInput;

// The busy indicator: a ring and a 30 % arc that turns once every 1.1 s, at
// most 30 frames a second; still when not animated.
class ThinkingArc : public QWidget {
public:
    explicit ThinkingArc(bool animated, QWidget* parent = nullptr);
    bool ticking() const;
    bool animated() const { return animated_; }
    // Starts or stops turning (the desktop's reduce-motion wish can change
    // while the panel stands).
    void setAnimated(bool animated);
    // The arc's rotation in degrees at a time in seconds.
    static double rotation(double seconds, bool animated);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    bool animated_;
    QTimer* timer_;
};

// The text of one message: it wraps within the width it is given, breaking
// a word longer than a line (a keyword field is one long word of commas)
// instead of widening the list, grows to show every line, and can be
// selected for copying. A researcher's text is the escaped rich text built
// here; a click on a link is only announced, never followed by the view.
class MessageText : public QTextBrowser {
    Q_OBJECT

public:
    MessageText(const QString& text, Qt::TextFormat format, QWidget* parent);
    // What it was given: the plain text, or the rich text of an answer.
    QString text() const { return text_; }
    Qt::TextFormat textFormat() const { return format_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void linkActivated(const QString& href);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The list around it scrolls; the text itself always shows whole.
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Links take the look's link colour (the document would keep the one of
    // the moment it was made).
    void colourLinks();

    // Measures on a copy of the document: the shown one keeps the layout
    // of the width it has.
    int measure(int width) const;

    QString text_;
    Qt::TextFormat format_;
    // Heights by width and the one-line width, measured once each: a
    // layout asks for them again and again.
    mutable std::map<int, int> heights_;
    mutable int lineWidth_ = -1;
};

// One proposed action under an answer.
class ActionRow : public QWidget {
    Q_OBJECT

public:
    ActionRow(ShownAppModel& shown, OptimizeModel& optimize, std::int64_t messageId,
              const stillbrook::ProposedAction& action, QWidget* parent);
    void set(const stillbrook::ProposedAction& action);
    QString description() const;
    bool applied() const { return action_.applied.value_or(false); }
    PressButton* applyButton() const { return apply_; }
    QWidget* appliedMark() const { return appliedMark_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    ShownAppModel& shown_;
    OptimizeModel& optimize_;
    std::int64_t messageId_;
    stillbrook::ProposedAction action_;
    class ColourShape* icon_;
    QLabel* text_;
    PressButton* apply_;
    QWidget* appliedMark_;
};

// One message with its actions.
class MessageBubble : public QWidget {
public:
    MessageBubble(ShownAppModel& shown, OptimizeModel& optimize, const stillbrook::ChatMessage& message,
                  QWidget* parent);
    void set(const stillbrook::ChatMessage& message);
    bool mine() const { return mine_; }
    MessageText* textLabel() const { return text_; }
    std::vector<ActionRow*> actionRows() const { return rows_; }

private:
    ShownAppModel& shown_;
    OptimizeModel& optimize_;
    stillbrook::ChatMessage message_;
    bool mine_;
    QWidget* frame_;
    MessageText* text_;
    QVBoxLayout* actions_;
    std::vector<ActionRow*> rows_;
};

class ResearcherPanel : public QWidget {
    Q_OBJECT

public:
    ResearcherPanel(ShownAppModel& shown, OptimizeModel& optimize, Feedback& feedback,
                    QWidget* parent = nullptr);
    ~ResearcherPanel() override;

    // Makes the dictation backend of each new panel: this platform's own
    // unless replaced (tests and benchmarks feed it recordings).
    static std::function<std::unique_ptr<DictationBackend>()>& dictation();

    QString draft() const;
    void setDraft(const QString& text);
    bool canSend() const;
    void send();

    // What the panel shows (tests read them).
    std::vector<MessageBubble*> bubbles() const;
    QWidget* starterBlock() const { return starter_; }
    std::vector<PressButton*> starterButtons() const { return starterButtons_; }
    QWidget* busyRow() const { return busy_; }
    PressButton* sendButton() const { return send_; }
    PressButton* micButton() const { return mic_; }
    QPlainTextEdit* field() const { return field_; }
    VoiceInput& voice() const { return *voice_; }
    Segments* scopes() const { return scopes_; }
    QScrollArea* list() const { return scroll_; }
    ThinkingArc* busyArc() const { return arc_; }
    QString placeholder() const;
    // Follows the model's chat: a row for each new message of the scope, the
    // kept rows updated in place.
    void showChat();

    // How often the shown panel looks at the devices again.
    static constexpr int recheckEvery = 2000;  // milliseconds

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void pressMic();
    // Puts a dictation's whole text so far into the draft (see dictated_).
    void dictated(const QString& text);
    // Forgets where the running dictation's words stand: the next result
    // goes after the draft's text.
    void forgetDictated();
    void refreshStarter();
    void refreshComposer();
    void fitField();
    // Cuts the field's text at the message limit.
    void capDraft();
    void scrollTo(QWidget* row, bool animate);
    void scrollToNewest(bool animate);
    QWidget* newestOfScope() const;

    // The shown app's model (shown_ is the bubbles shown).
    ShownAppModel& shownModel_;
    OptimizeModel& optimize_;
    Feedback& feedback_;
    VoiceInput* voice_;
    Segments* scopes_;
    QScrollArea* scroll_;
    QWidget* listPage_;
    QVBoxLayout* listLayout_;
    QWidget* starter_;
    QLabel* intro_;
    std::vector<PressButton*> starterButtons_;
    QWidget* busy_;
    ThinkingArc* arc_;
    // Moves the list to a row along a spring when the move is animated.
    SpringValue* scrollSpring_;
    std::map<std::int64_t, MessageBubble*> shown_;
    MessageBubble* provisional_ = nullptr;
    std::size_t chatCount_ = 0;
    QWidget* composer_;
    QPlainTextEdit* field_;
    // The running dictation's words in the draft: between the two cursors,
    // which follow the user's edits around them. The words typed before and
    // meanwhile stay; each result replaces only these, in one undo step with
    // the dictation's earlier results.
    struct Dictated {
        bool placed = false;
        QTextCursor from, to;
        QString shown;          // what was put there last
        QString frozen;         // the transcription's start, left to the user who edited it
        bool joinable = false;  // nothing but the dictation edited the draft since
        bool capped = false;    // the draft was cut at its limit meanwhile
    } dictated_;
    bool dictating_ = false;  // the draft changes are the dictation's own
    QTimer* recheck_;
    PressButton* mic_;
    PressButton* send_;
};

}  // namespace quillmere
