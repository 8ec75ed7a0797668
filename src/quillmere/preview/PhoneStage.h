#pragma once
// The phone mock-up of the preview: the mock App Store search screen scrolled
// to the user's row, inside a phone body, with the rank ladder beside it and a
// curve from the user's rung to the user's row. All of it is painted in this
// one widget from the preview model.
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "quillmere/theme/Motion.h"
#include "stillbrook/preview/PhoneRows.h"

namespace quillmere {

class SearchPreviewModel;
class StagePictures;

// The phone's fixed measures, in store-screen points.
namespace StoreMetrics {
inline constexpr double rowHeight = 352.01;
inline constexpr double gapHeight = 46;
inline constexpr double screenWidth = 393;
inline constexpr double screenHeight = 852;
inline constexpr double headerHeight = 108;
inline constexpr double tabBarHeight = 84;
inline constexpr double listHeight = 660;
}  // namespace StoreMetrics

using PhoneRowList = std::vector<std::optional<stillbrook::PreviewSlot>>;

// Where everything sits for a row list at a scale; computed on every paint.
struct StageGeometry {
    std::size_t meIndex = 0;
    double above = 0;
    double total = 0;
    double scroll = 0;
    double phoneWidth = 0;
    double phoneHeight = 0;
    double rowY = 0;
    int gaps = 1;
    double step = 0;
    double top = 0;
    double meY = 0;

    static StageGeometry of(const PhoneRowList& rows, double scale);
    // rowY for a list scrolled by `scroll` (the animated value).
    double rowYAt(double scroll, double scale) const;
};

// The rows the phone shows for the model now, and its spoken line.
PhoneRowList phoneRows(const SearchPreviewModel& model);
std::string phoneSummary(const SearchPreviewModel& model);

// Paints the store screen (393 x 852 points from the painter's origin); with
// `kept`, its rows are copied from pictures kept there between frames.
void paintStoreScreen(QPainter& painter, SearchPreviewModel& model, const PhoneRowList& rows, double offset,
                      StagePictures* kept = nullptr);

class PhoneStage : public QWidget {
    Q_OBJECT
public:
    PhoneStage(SearchPreviewModel& model, QWidget* parent = nullptr);
    ~PhoneStage() override;
    double scale() const { return scale_; }
    // The phone's scale and the least height the stage takes.
    void setScale(double scale, double height);
    QSize sizeHint() const override;
    // The list offset as drawn now (it springs to the geometry's scroll).
    double shownScroll() const { return scroll_.value(); }
    // Paints the whole stage (ladder, curve, phone) from the widget's origin.
    void paintFrame(QPainter& painter);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    SearchPreviewModel& model_;
    double scale_ = 0.84;
    double height_ = 0;
    SpringValue scroll_;
    bool shownResult_ = false;
    std::unique_ptr<StagePictures> pictures_;
};

}  // namespace quillmere
