#pragma once
// The big editor of one shot, in place of the set page: the column of shots,
// the shot as large as the window allows at the chosen export size, and an
// inspector with template strip, texts, screen, this shot's background and
// the store checks at that size.
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/composer/ComposerThumbs.h"

class QAbstractButton;
class QVBoxLayout;

namespace quillmere {

class ComposerState;
class Segments;
class ShotPicture;
class ThemedLabel;

// The findings of one checked render and its planning notes.
class CheckList : public QWidget {
public:
    CheckList(std::shared_ptr<ThumbBox> box, std::vector<stillbrook::ComposerIssue> notes,
              QWidget* parent = nullptr);
    // The lines as shown, marks first ("!", "·", "✓").
    QStringList shownLines() const;

private:
    void refresh();
    std::shared_ptr<ThumbBox> box_;
    std::vector<stillbrook::ComposerIssue> notes_;
    QStringList lines_;
};

class ComposerEditor : public QWidget {
    Q_OBJECT
public:
    ComposerEditor(ComposerState& state, QWidget* parent = nullptr);
    QString title() const;
    QString checksHeading() const { return checksHeading_; }
    QString dimensions() const;
    CheckList* checks() const { return checks_; }
    ShotPicture* canvasPicture() const { return canvasPicture_; }
    QAbstractButton* back() const { return back_; }
    // The shot column's rows (their accessible names carry the search remark).
    std::vector<QWidget*> columnRows() const { return rows_; }
    std::vector<QAbstractButton*> templateButtons() const { return templateButtons_; }
    QAbstractButton* wholeSet() const { return wholeSet_; }
    // "6.3\"" is "iphone-63", and so on: the size row's items.
    static const std::vector<std::pair<QString, QString>>& sizeItems();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void refreshCanvas();
    void refreshColumn();
    void refreshInspector();
    void buildInspector();
    void refreshPictures();

    ComposerState& state_;
    ThemedLabel* title_;
    QAbstractButton* back_;
    QWidget* column_;
    std::vector<QWidget*> rows_;
    QWidget* canvasArea_;
    ShotPicture* canvasPicture_ = nullptr;
    Segments* sizes_;
    ThemedLabel* dims_;
    QWidget* inspector_;
    QVBoxLayout* inspectorBody_;
    std::vector<QAbstractButton*> templateButtons_;
    QAbstractButton* wholeSet_ = nullptr;
    CheckList* checks_ = nullptr;
    QString checksHeading_;
    std::string columnSignature_;
    std::string canvasSignature_;
    std::string inspectorSignature_;
    std::string picturesSignature_;
    QWidget* stripHolder_ = nullptr;
    QWidget* checksHolder_ = nullptr;
    QTimer canvasLater_;
};

}  // namespace quillmere
