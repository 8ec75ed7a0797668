#pragma once
// The strip of shot tiles on the set page: a bracket over the three shots the
// store shows in search, one tile per shot (picture, caption, status), and
// "+ Shot" while the set has fewer than ten. Tiles select, open the editor,
// reorder by drag, take dropped image files and have a context menu.
#include <QWidget>
#include <map>
#include <optional>
#include <string>

class QMenu;
class QMimeData;

namespace quillmere {

class ComposerState;
class ShotPicture;

class SetRow : public QWidget {
    Q_OBJECT
public:
    SetRow(ComposerState& state, double tileWidth, QWidget* parent = nullptr);
    void setTileWidth(double tileWidth);
    double tileWidth() const { return tileWidth_; }
    std::optional<std::int64_t> dropTarget() const { return dropTarget_; }

    // The payload a drag of the shot carries: its id as text and its
    // screen files as URLs.
    QMimeData* dragData(std::int64_t shotId) const;
    // A drop on the tile of a shot, as the drop handler takes it: a shot id
    // reorders, image files are placed from that shot; false when refused.
    bool drop(std::int64_t shotId, const QMimeData& data);
    // The hover of a drag over a tile (entering and leaving).
    void dragEntered(std::int64_t shotId, const QMimeData& data);
    void dragLeft(std::int64_t shotId);
    // The context menu of a tile, built now; the caller owns it.
    QMenu* tileMenu(std::int64_t shotId, QWidget* parent);
    // The picture of a shot's tile (tests, the editor's drag preview).
    ShotPicture* picture(std::int64_t shotId) const;
    QWidget* addTile() const { return add_; }
    QString hint() const;
    // The first three tiles and their gaps.
    double bracketWidth() const;
    // A shot id as a drop carries it: an optional sign and digits only.
    static std::optional<std::int64_t> parseId(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    struct Tile {
        std::string signature;
        QWidget* widget = nullptr;
        ShotPicture* picture = nullptr;
    };
    ComposerState& state_;
    double tileWidth_;
    std::optional<std::int64_t> dropTarget_;
    std::map<std::int64_t, Tile> tiles_;
    QWidget* bracket_;
    QWidget* row_;
    QWidget* add_ = nullptr;
};

}  // namespace quillmere
