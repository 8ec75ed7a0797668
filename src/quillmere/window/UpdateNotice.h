#pragma once
// The start of the window on a database of an older format: the update runs
// while the database opens, which on a large file takes a while. The open runs
// on a worker, so the GUI thread never waits on the database, and once the
// update has taken longer than a moment a small window says what is happening
// and that the file is safe meanwhile.
#include <QWidget>
#include <functional>
#include <memory>

#include "stillbrook/facade/Records.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class ThemedLabel;

class UpdateNotice : public QWidget {
public:
    // How long an update runs before the window says so.
    static constexpr int showAfterMs = 400;

    explicit UpdateNotice(QWidget* parent = nullptr);
    // Shows what the update is doing now.
    void tell(const stillbrook::Migrations::Progress& progress);

    QString headline() const;
    QString detail() const;

protected:
    // The update goes on whatever the window does: closing it only hides it.
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedLabel* headline_ = nullptr;
    ThemedLabel* detail_ = nullptr;
};

// Opens the facade through `open` on a worker thread while the GUI thread
// keeps its event loop running, showing an UpdateNotice while an update of the
// file takes longer than UpdateNotice::showAfterMs. Returns the facade, or
// rethrows the error of opening it once the notice is gone.
using CoreOpener =
    std::function<std::shared_ptr<stillbrook::Wrenlow>(const stillbrook::Migrations::ProgressWatch& watch)>;
std::shared_ptr<stillbrook::Wrenlow> openShowingUpdate(const CoreOpener& open);

}  // namespace quillmere
