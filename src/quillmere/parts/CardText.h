#pragma once
// A text of the brainstorm screen and the first-run cards: always plain text
// (phrases and app names come from outside), in a palette colour resolved at
// paint time, on one line that may shrink and then ends in "…", or wrapped
// over a number of lines (0: as many as it needs) whose last ends in "…".
#include <QFont>
#include <QWidget>

#include "quillmere/theme/Vedor.h"

namespace quillmere {

class CardText : public QWidget {
    Q_OBJECT
public:
    CardText(const QString& text, const QFont& font, DynColor colour, int maxLines = 1,
             QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    // One line only: the text may shrink down to this fraction of its size
    // before it is cut.
    void setMinimumScale(double scale);
    void setLineSpacing(double extra);
    // Left (the default) or right.
    void setAlignment(Qt::Alignment horizontal);
    // The lines as drawn at the given width ("…" ending a cut line).
    QStringList shownLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont fittedFont(int width) const;

    QString text_;
    QFont font_;
    DynColor colour_;
    int maxLines_;
    double minimumScale_ = 1;
    double lineSpacing_ = 0;
    Qt::Alignment horizontal_ = Qt::AlignLeft;
};

// Takes a replaced view out of its parent at once (so it no longer shows or
// counts among the children) and deletes it once its own events are done.
void retireWidget(QWidget* widget);

}  // namespace quillmere
