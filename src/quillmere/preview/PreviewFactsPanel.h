#pragma once
// The column beside the phone: where the app ranks, how many results sit
// above it, the phrase's demand, whether its first shot stands out from its
// neighbours, whether the phrase is in the listing and the new set's captions,
// and what the preview cannot show. "See all six" opens the results wall.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/theme/Panels.h"

namespace quillmere {

class SearchPreviewModel;

// The capsule that opens the wall.
class WallButton : public PressButton {
public:
    explicit WallButton(const SearchPreviewModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // "See all six", or as many as the wall would show now.
    QString text() const;
    // Follows the model's result: the label, its tooltip and the width.
    void refresh();

protected:
    void paintLabel(QPainter& painter) override;

private:
    const SearchPreviewModel& model_;
};

class PreviewFactsPanel : public QWidget {
    Q_OBJECT
public:
    // The texts as the panel shows them now, for the screen and its tests.
    struct Texts {
        QString header;
        QString title;
        QString rank;
        QString rankCaption;
        QString demand;
        QString above;
        QString aboveCaption;
        QString level;
        QString sentence;
        QString cells[3];
        QString facts[3][2];  // label, value
        QString languageNote;
        QString disclaimer;
    };

    // One text as the panel draws it: the whole text, what is shown of it
    // (cut with "…" only where its box is narrower than its word), the box
    // it takes and how it is drawn in it.
    struct Piece {
        enum class Kind { header, title, figure, caption, heading, level, cell, sentence, fact, note };
        Kind kind;
        QString text;
        QString shown;
        QRectF box;
        QFont font;
        QColor colour;
        int flags;
    };

    explicit PreviewFactsPanel(SearchPreviewModel& model, QWidget* parent = nullptr);
    Texts texts() const;
    // The texts as laid out at the panel's width now.
    std::vector<Piece> pieces() const;
    WallButton* wallButton() const { return wall_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Layout;
    Layout layOut(double width) const;

    SearchPreviewModel& model_;
    WallButton* wall_;
};

}  // namespace quillmere
