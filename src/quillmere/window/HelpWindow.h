#pragma once
// The Help window: a search bar over the guide in a scrolling column; the
// guide narrows to the sections that mention the search text.
#include <QWidget>
#include <string>
#include <vector>

#include "quillmere/window/HelpGuide.h"

class QLineEdit;
class QVBoxLayout;

namespace quillmere {

class HelpView : public QWidget {
    Q_OBJECT
public:
    explicit HelpView(std::vector<HelpGuide::Block> blocks, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return search_; }
    // The Markdown given to a text label for a line of inline mark-up: block
    // markers at its start are escaped.
    static std::string inlineOnly(const std::string& text);
    // What a line of inline mark-up shows as, in the label's rich text: its
    // emphasis, code and links, every other character as the text it is.
    static QString inlineHtml(const std::string& text);
    // The blocks drawn now (tests read it).
    std::size_t shownCount() const { return shown_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    QWidget* blockView(const HelpGuide::Block& block);

    std::vector<HelpGuide::Block> blocks_;
    QLineEdit* search_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    std::size_t shown_ = 0;
};

}  // namespace quillmere
