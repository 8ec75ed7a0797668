#pragma once
// Pieces both setup sheets are made of: the round close button, a one-line
// label that elides outside text with "…", a labelled field, and the ordered
// market list edited by removing chips and appending from a menu.
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "quillmere/theme/Panels.h"

class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace quillmere {

// The "xmark" in a 26 × 26 circle; Escape without modifiers presses it.
class CloseButton : public PressButton {
    Q_OBJECT
public:
    explicit CloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }
    QPainterPath focusShape() const override;

protected:
    void paintLabel(QPainter& painter) override;
};

// Plain text on one line, elided at the end to the width it gets. Never
// rich text: the text may come from the store or the user.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, double size, QFont::Weight weight, DynColor colour,
                QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return full_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    QString full_;
};

// A frameless line edit on a transparent base in the palette's ink, for the
// rounded boxes the sheets draw around their fields.
QLineEdit* plainLineEdit(const QFont& font, QWidget* parent = nullptr);

// A section label above its control, 6 points apart, left-aligned.
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent = nullptr);

// The markets of a new or edited entry, in order: a chip per market (a click
// removes every occurrence of that code) and a "plus" menu of the
// storefronts not in the list, in table order (a choice appends it).
class MarketList : public QWidget {
    Q_OBJECT
public:
    explicit MarketList(QStringList markets, QWidget* parent = nullptr);
    const QStringList& markets() const { return markets_; }
    void setMarkets(QStringList markets);
    // Removes every occurrence of the code.
    void remove(const QString& code);
    void append(const QString& code);
    // The codes the add menu offers now, in table order.
    QStringList offered() const;
    QToolButton* addButton() const { return add_; }

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    QStringList markets_;
    QHBoxLayout* row_ = nullptr;
    QToolButton* add_ = nullptr;
};

}  // namespace quillmere
