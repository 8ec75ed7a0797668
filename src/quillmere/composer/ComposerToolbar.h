#pragma once
// The strip across the top of the composer: title and summary, the page
// switch, the progress of a store fetch, the language and template menus,
// "Get screens" and Export. Also the page switch itself and the container of
// the side pages (search preview, captions) under the toolbar.
#include <QWidget>
#include <vector>

#include "quillmere/composer/ComposerPage.h"
#include "quillmere/theme/Panels.h"

class QMenu;

namespace quillmere {

class ComposerState;
class ProgressArc;
class ThemedLabel;
class ToolbarSelect;

class ComposerPageSwitch : public QWidget {
    Q_OBJECT
public:
    explicit ComposerPageSwitch(ComposerState& state, QWidget* parent = nullptr);
    static const std::vector<ComposerPage>& pages();
    // The item's button (0 Set, 1 Search preview, 2 Captions).
    QAbstractButton* item(int index) const { return items_[std::size_t(index)]; }
    // The index shown as chosen; none when the page has no item.
    std::optional<int> chosen() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    ComposerState& state_;
    std::vector<QAbstractButton*> items_;
    bool shown_ = false;
};

class ComposerToolbar : public QWidget {
    Q_OBJECT
public:
    ComposerToolbar(ComposerState& state, QWidget* parent = nullptr);
    QString summary() const;
    // The fetch progress line as shown; empty while no fetch runs.
    QString fetchText() const;
    QMenu* languageMenu() const { return languageMenu_; }
    QMenu* templateMenu() const { return templateMenu_; }
    QMenu* screensMenu() const { return screensMenu_; }
    ToolbarSelect* languageSelect() const { return language_; }
    ToolbarSelect* templateSelect() const { return template_; }

    // The summary under the title: "6 shots · 3 languages · Bold".
    static QString summaryOf(const ComposerState& state);
    // "Downloading 2 of 8", or "Reading the App Store…" before the total is known.
    static QString fetchLine(std::pair<int, int> progress);
    // Fills a language menu: the set's languages, then "Add language" and,
    // with two or more, "Remove <language>".
    static void fillLanguageMenu(QMenu* menu, ComposerState& state);
    // The first 40 addable languages as actions of the menu.
    static void fillAddLanguages(QMenu* menu, ComposerState& state);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fillTemplateMenu();
    void fillScreensMenu();

    ComposerState& state_;
    ThemedLabel* summary_;
    QWidget* fetchRow_;
    ProgressArc* fetchArc_;
    ThemedLabel* fetchLabel_;
    ToolbarSelect* language_;
    ToolbarSelect* template_;
    QMenu* languageMenu_;
    QMenu* templateMenu_;
    QMenu* screensMenu_;
    QLayout* lines_ = nullptr;
    int shownLines_ = 1;
};

// The toolbar over the search preview or the captions page; an empty body
// for any other page.
class ComposerSidePage : public QWidget {
    Q_OBJECT
public:
    ComposerSidePage(ComposerState& state, QWidget* parent = nullptr);
    QWidget* body() const { return body_; }

private:
    void refresh();
    ComposerState& state_;
    QWidget* holder_;
    QWidget* body_ = nullptr;
    std::optional<ComposerPage> shown_;
};

}  // namespace quillmere
