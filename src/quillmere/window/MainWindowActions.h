#pragma once
// The modal layers of the main window. Each sheet is shown while its member
// of the app model is set, in a ModalScrim whose dismiss resets that member,
// and is built fresh every time it opens. The layers stack in a fixed order:
// the five sheets, the notice bar, the support sheet, the toast.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <optional>

class QWidget;

namespace quillmere {

class AppModel;
class ModalScrim;

class SheetLayers : public QObject {
    Q_OBJECT

public:
    enum class Layer { addApp, details, exportReport, publish, reportsConfirm, support };

    // `host` receives the scrims as children; `note` and `toast` are the
    // window's own overlays, stacked between and above them.
    SheetLayers(AppModel& model, QWidget* host, QWidget* note, QWidget* toast);
    // The scrim of a layer while it is open.
    ModalScrim* scrim(Layer layer) const;
    // Gives every scrim the area and restacks all overlays.
    void place(const QRect& area);
    // Whether any sheet is open.
    bool anyOpen() const;

Q_SIGNALS:
    // A sheet opened or closed.
    void openChanged();

private:
    // The identity of the sheet a layer shows now; none while closed. A new
    // identity builds a fresh sheet.
    std::optional<QString> identity(Layer layer) const;
    void refresh();
    // The sheet a layer opens with.
    QWidget* content(Layer layer);
    void dismiss(Layer layer);
    void restack();

    AppModel& model_;
    QWidget* host_;
    QWidget* note_;
    QWidget* toast_;
    QRect area_;
    struct Open {
        QPointer<ModalScrim> scrim;
        QString identity;
    };
    std::array<Open, 6> open_;
};

}  // namespace quillmere
