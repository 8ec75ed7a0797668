#pragma once
// The keyword inspector side panel for the model's selected cell: the
// keyword, the market and what the last reading there says. It follows the
// selection and closes by clearing it.
#include <QWidget>

class QLabel;

namespace quillmere {

class AppModel;

class InspectorPanel : public QWidget {
    Q_OBJECT
public:
    explicit InspectorPanel(AppModel& model, QWidget* parent = nullptr);
    QString title() const;
    // The reading's lines as shown, one per line.
    QString facts() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    AppModel& model_;
    QLabel* title_;
    QLabel* market_;
    QLabel* facts_;
};

}  // namespace quillmere
