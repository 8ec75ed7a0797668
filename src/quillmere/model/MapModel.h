#pragma once
// The Map tab's part of the window's model: the storefront it shows and the
// keyword under the pointer, which the map's plot and its side panel share.
// The shown app's readings themselves are the shown app's model
// (ShownAppModel.h).
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

#include "quillmere/model/StatusState.h"

namespace quillmere {

class MapModel : public QObject {
    Q_OBJECT
public:
    MapModel() = default;

    // The storefront shown on the Map tab; cleared when the shown app no
    // longer lists it.
    std::optional<std::string> mapMarket() const { return mapMarket_; }
    void setMapMarket(const std::optional<std::string>& market);
    HoverState& hoverState() { return hover_; }
    std::optional<std::int64_t> mapHover() const { return hover_.id(); }
    void setMapHover(std::optional<std::int64_t> id) { hover_.setId(id); }

Q_SIGNALS:
    void mapMarketChanged();

private:
    std::optional<std::string> mapMarket_;
    HoverState hover_;
};

}  // namespace quillmere
