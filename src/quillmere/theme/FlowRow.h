#pragma once
// A layout that sets its items left to right at their ideal sizes and
// starts a new line when the next item would run past the width. Lines are
// left-aligned and their items top-aligned; nothing is centred, squeezed or
// stretched. An item wider than the width takes a line of its own.
#include <QLayout>
#include <optional>
#include <vector>

namespace quillmere {

class FlowRow : public QLayout {
public:
    FlowRow(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~FlowRow() override;

    int gap() const { return spacing_; }
    int lineGap() const { return lineSpacing_; }

    // The size the wrapped lines take when the width is `limit` (none: as
    // wide as they like, so one line): as wide as the widest line but never
    // wider than the limit, as high as the lines and the gaps between them.
    static QSize sizeThatFits(const std::vector<QSize>& sizes, std::optional<int> limit, int spacing,
                              int lineSpacing);
    // The top-left corner of every item placed in `bounds`.
    static std::vector<QPoint> places(const std::vector<QSize>& sizes, const QRect& bounds, int spacing,
                                      int lineSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // All items on one line.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSize> sizes() const;

    std::vector<QLayoutItem*> items_;
    int spacing_;
    int lineSpacing_;
};

}  // namespace quillmere
