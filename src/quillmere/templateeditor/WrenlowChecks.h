#pragma once
// Two small views the editor's preview column places: the check summary of
// the version shown (five checks, a note when a chosen font cannot serve
// the set's Chinese, Japanese or Korean texts, the first failures) and the
// read-only code of that version. Neither keeps state of its own.
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/templateai/TemplateChecker.h"
#include "stillbrook/templates/UserTemplate.h"

class QAbstractButton;
class QPlainTextEdit;

namespace quillmere {

class TemplateWrenlowState;
class ThemedLabel;

class WrenlowChecks : public QWidget {
public:
    struct Chip {
        bool passed;
        QString title;
        bool operator==(const Chip&) const = default;
    };
    static constexpr std::size_t maxFailures = 3;

    WrenlowChecks(TemplateWrenlowState& state, QWidget* parent = nullptr);

    // What shows now: the chips with the note (empty before a report), the
    // failure lines, the waiting words (empty once a report is in).
    std::vector<Chip> shownChips() const { return shownChips_; }
    std::optional<QString> shownNote() const { return shownNote_; }
    std::vector<QString> shownFailures() const { return shownFailures_; }
    QString shownWaiting() const { return waiting_; }
    // 0.6 while a check runs, else 1.
    double shownOpacity() const { return dimmed_ ? 0.6 : 1; }

    // The five checks of a report, in display order.
    static std::vector<Chip> chips(const stillbrook::TemplateCheckReport& report);
    // The report's failure messages that show: the first three distinct ones.
    static std::vector<QString> failures(const stillbrook::TemplateCheckReport& report);
    // The words shown before the first report arrives.
    static QString waiting(bool checking);
    // "<language> uses the system font" for the first Chinese, Japanese or
    // Korean locale of the set, when the version's tweak names a font.
    static std::optional<QString> fontNote(const std::vector<std::string>& locales,
                                           const std::optional<stillbrook::UserTemplate>& tpl);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Where everything goes in a box `width` wide: the chip row's items
    // (chips, then the note) and the failure lines, in box coordinates.
    struct Plan {
        std::vector<QRect> items;
        std::vector<QRectF> lines;
        double height = 0;
    };
    Plan plan(int width) const;
    void refresh();

    TemplateWrenlowState& state_;
    std::vector<Chip> shownChips_;
    std::optional<QString> shownNote_;
    std::vector<QString> shownFailures_;
    QString waiting_;
    bool dimmed_ = false;
};

class CodeView : public QWidget {
public:
    CodeView(TemplateWrenlowState& state, QWidget* parent = nullptr);
    QPlainTextEdit* text() const { return text_; }
    QAbstractButton* closeButton() const { return close_; }

    // The version's manifest as JSON (its tweak under "tweak"), a blank line
    // and its HTML as stored; empty without a template.
    static QString code(const std::optional<stillbrook::UserTemplate>& tpl);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    TemplateWrenlowState& state_;
    QPlainTextEdit* text_;
    QAbstractButton* close_;
};

}  // namespace quillmere
