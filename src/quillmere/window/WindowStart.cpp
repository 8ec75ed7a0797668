#include "quillmere/window/WindowStart.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "quillmere/model/AppModel.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

int runWindow(int argc, char** argv, const WindowLaunch& launch) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    std::shared_ptr<stillbrook::Wrenlow> core;
    try {
        core = std::make_shared<stillbrook::Wrenlow>(launch.dbPath, nullptr, nullptr, launch.secrets, nullptr);
    } catch (...) {
        std::string sentence = stillbrook::PlainError::describe(std::current_exception());
        stillbrook::Log::error("cannot open database: " + sentence);
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Tessarine"),
                          QStringLiteral("Tessarine cannot open its database"));
        alert.setInformativeText(QString::fromStdString(sentence + "\n\n" + launch.dbPath));
        alert.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
        alert.exec();
        return 1;
    }
    std::optional<MainTab> tab;
    if (launch.launchTab) tab = tabFromRaw(*launch.launchTab);
    AppModel model(core, false, launch.launchApp, tab);
    model.setDataNote(launch.dataNote);
    MainWindow window(model, launch.executable);
    window.show();
    if (launch.screenshot) {
        // Wait for the first data to land, then keep a picture and quit.
        QTimer::singleShot(1500, &window, [&window, &launch] {
            window.grab().save(QString::fromStdString(*launch.screenshot), "PNG");
            QApplication::quit();
        });
    }
    return app.exec();
}

}  // namespace quillmere
