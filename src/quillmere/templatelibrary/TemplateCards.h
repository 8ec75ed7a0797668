#pragma once
// The cards of the template library's grid: one live thumbnail per template
// with its name, badge and whether the set uses it, the dashed "New
// template" card, and the grid layout that fits as many columns as the width
// allows.
#include <QLayout>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ThemedLabel.h"

namespace quillmere {

class ShotPicture;

namespace LibraryCards {
// The card's picture: 116 points wide at the 6.3-inch iPhone's aspect.
inline constexpr double thumbWidth = 116;
inline constexpr double thumbRatio = 2622.0 / 1206.0;
inline constexpr double maxCellWidth = 132;
inline constexpr int columnGap = 14;
inline constexpr int rowGap = 16;
// Thumbnails are asked for at this pixel width.
inline constexpr int thumbPixels = 248;
}  // namespace LibraryCards

// One template: a click selects it, a double click applies it to the set.
// Tab stops at each card, heard as an item of the library's list, selected
// while it is the one the detail shows: Space selects it, Return applies it
// as a double click does, and the arrows ask for the neighbouring card.
class TemplateCard : public QWidget {
    Q_OBJECT
public:
    // `badge` is absent for our own (built-in) templates.
    TemplateCard(const stillbrook::ComposerTemplate& tpl, std::optional<QString> badge,
                 QWidget* parent = nullptr);

    const std::string& id() const { return id_; }
    QString name() const { return name_; }
    const std::optional<QString>& badge() const { return badge_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool inSet() const;
    void setInSet(bool inSet);
    // Whether the thumbnail was planned (cards off screen wait for it).
    bool planned() const { return planned_; }
    // Shows the rendered page of the box; none keeps the empty frame.
    void setBox(std::shared_ptr<ThumbBox> box);
    ShotPicture* picture() const { return picture_; }

Q_SIGNALS:
    void clicked(const std::string& id);
    void doubleClicked(const std::string& id);
    // An arrow key pressed on the card: its owner moves the keys on.
    void arrowed(const std::string& id, int key);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placePicture(std::shared_ptr<ThumbBox> box);

    std::string id_;
    QString name_;
    std::optional<QString> badge_;
    bool selected_ = false;
    bool planned_ = false;
    ShotPicture* picture_ = nullptr;
    ThemedLabel* inSet_ = nullptr;
};

// The dashed card that starts a new template. Without the template editor
// in this build it stays disabled and says why in place of its subline.
class NewTemplateCard : public PressButton {
    Q_OBJECT
public:
    explicit NewTemplateCard(std::optional<QString> unavailable, QWidget* parent = nullptr);
    QString subline() const;
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter) override;

private:
    std::optional<QString> unavailable_;
};

// Cells at least 116 and at most 132 points wide, 14 apart, rows 16 apart;
// each item keeps its own size at the top left of its cell.
class CardGrid : public QLayout {
public:
    explicit CardGrid(QWidget* parent = nullptr);
    ~CardGrid() override;

    // Columns that fit a width, and the cell width they get.
    static int columns(int width);
    static double cellWidth(int width);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int walk(const QRect& rect, bool place) const;
    std::vector<QLayoutItem*> items_;
};

}  // namespace quillmere
