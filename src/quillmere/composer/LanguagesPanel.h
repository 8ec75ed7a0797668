#pragma once
// The left panel of the set page: the languages of the set with a small
// picture of every shot, a status dot on each and a verdict per language;
// or, while no shot has a raw screen in any language, the card that offers
// the ways to get screens.
#include <QWidget>
#include <map>
#include <string>

#include "quillmere/theme/Panels.h"

class QMenu;
class QVBoxLayout;

namespace quillmere {

class ComposerState;
class ThemedLabel;

class LanguagesPanel : public GlassPanel {
    Q_OBJECT
public:
    LanguagesPanel(ComposerState& state, QWidget* parent = nullptr);
    QString header() const;
    QString countText() const;
    // The verdict line of a language as shown.
    QString verdict(const std::string& locale) const;
    DynColor verdictColour(const std::string& locale) const;
    QString verdictTooltip(const std::string& locale) const;
    QAbstractButton* row(const std::string& locale) const;
    QMenu* addMenu() const { return addMenu_; }

    struct Verdict {
        QString text;
        DynColor colour = Vedor::inkFaint;
        QString tooltip;
    };
    static Verdict verdictOf(ComposerState& state, const std::string& locale);

private:
    void refresh();
    void refreshVerdicts();
    ComposerState& state_;
    SectionLabel* label_ = nullptr;
    ThemedLabel* count_;
    QVBoxLayout* rows_;
    QMenu* addMenu_;
    struct Row {
        std::string signature;
        QAbstractButton* button = nullptr;
        ThemedLabel* verdict = nullptr;
    };
    std::map<std::string, Row> byLocale_;
    QWidget* header_;
};

class GetScreensCard : public QWidget {
    Q_OBJECT
public:
    explicit GetScreensCard(ComposerState& state, QWidget* parent = nullptr);
    QAbstractButton* storeButton() const { return store_; }
    QAbstractButton* filesButton() const { return files_; }
    QAbstractButton* simulatorButton() const { return simulator_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    ComposerState& state_;
    QAbstractButton* store_;
    QAbstractButton* files_;
    QAbstractButton* simulator_;
};

}  // namespace quillmere
