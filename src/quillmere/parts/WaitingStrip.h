#pragma once
// The thin strip on the keyword map that shows, as a row of small rings, the
// phrases of the market still waiting for their first check, and which one is
// being checked now. A plain view: the host sets its values on each change.
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

namespace quillmere {

class SpringValue;

class WaitingStrip : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::vector<QString> phrases;
        std::optional<QString> current;
        QString market;  // as shown (the map passes the upper-case code)
        bool animated = true;
        std::optional<QString> finding;
    };

    static constexpr int maxRings = 28;

    explicit WaitingStrip(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);
    const Fields& fields() const { return fields_; }

    static QString label(const Fields& fields);
    // "+2" for 30 phrases; none up to 28.
    static std::optional<QString> overflow(std::size_t count);
    static QString ringTooltip(const QString& phrase, const std::optional<QString>& current);
    static QString accessibleLabel(const Fields& fields);
    static std::optional<QString> currentText(const Fields& fields);

    // Where ring i is drawn once settled, in widget coordinates.
    QRectF ringRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        QRectF label;
        std::optional<QRectF> divider;
        std::vector<QRectF> rings;
        std::optional<QRectF> overflow;
        std::optional<QRectF> current;
    };
    Layout layoutFor(const Fields& fields) const;
    void paintRing(QPainter& p, const QRectF& box, bool current, double scale, double opacity) const;

    Fields fields_;
    // Rings of the last change: where each phrase stood before, and the rings
    // that left, with their old places.
    std::map<QString, QRectF> before_;
    std::vector<std::pair<QString, QRectF>> leaving_;
    SpringValue* motion_;
};

}  // namespace quillmere
