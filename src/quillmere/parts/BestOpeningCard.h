#pragma once
// The card over the keyword map that names the phrase to go after first in
// the market shown, with its demand, difficulty and the user's rank; or,
// while none is known, how far the first run has come. A plain view: the
// host hands it every value and action and sets them again on each change.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "stillbrook/starter/BestOpening.h"

class QVBoxLayout;
class QGraphicsOpacityEffect;

namespace quillmere {

class CardText;
class SpringValue;

class BestOpeningCard : public QWidget {
    Q_OBJECT
public:
    using CellAction = std::function<void(const stillbrook::BestOpening::Cell&)>;

    struct Fields {
        std::optional<stillbrook::BestOpening::Pick> pick;
        std::string market;  // lower-case storefront code
        int checked = 0;
        int total = 0;
        bool running = false;
        bool animated = true;
        CellAction onShow;
        CellAction onWhy;
        std::function<void()> onClose;
    };

    explicit BestOpeningCard(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);
    const Fields& fields() const { return fields_; }

    static QString title(const std::optional<stillbrook::BestOpening::Pick>& pick, bool running);
    // "· " flag, space, the code in capitals.
    static QString marketTag(const std::string& market);
    static QString status(bool running, int checked);
    static QString explanation(const std::string& market, int checked, int total, bool running);
    static QString demandText(const stillbrook::BestOpening::Cell& cell);
    static QString difficultyText(const stillbrook::BestOpening::Cell& cell);
    static QString rankText(const stillbrook::BestOpening::Cell& cell);
    static QString accessibleLabel(const std::optional<stillbrook::BestOpening::Pick>& pick);

    // The texts shown now, top to bottom (tests read them).
    QStringList shownTexts() const;
    // The pick block's current opacity (1 once it has come in), and whether
    // it is still coming in.
    double pickOpacity() const;
    bool fading() const { return fadeIn_ != nullptr; }

    // Exactly 296 points wide, as high as its wrapped texts need there.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build(bool pickChanged);
    QWidget* makePick(const stillbrook::BestOpening::Pick& pick);

    Fields fields_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QGraphicsOpacityEffect* fadeIn_ = nullptr;
    SpringValue* entering_ = nullptr;
};

}  // namespace quillmere
