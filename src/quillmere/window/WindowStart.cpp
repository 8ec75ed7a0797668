#include "quillmere/window/WindowStart.h"

#include <QApplication>
#include <QMessageBox>

#include "quillmere/model/AppModel.h"
#include "quillmere/window/FirstPaint.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

std::optional<std::string> dataNoteFor(const stillbrook::DataHome::Outcome& outcome) {
    using Kind = stillbrook::DataHome::Outcome::Kind;
    switch (outcome.kind) {
        case Kind::failed:
            return "Tessarine couldn't copy your data to its new folder, so it opened it where it was. It will try "
                   "again next time it opens.";
        case Kind::waitingForOldApp:
            return "Quillmere is still open, so Tessarine is using your data in its old folder. Quit Quillmere and "
                   "reopen Tessarine to finish the move.";
        case Kind::moved:
        case Kind::nothingToMove: break;
    }
    return std::nullopt;
}

int runWindow(const WindowLaunch& launch) {
    int argc = 1;
    char name[] = "tessarine";
    char* argv[] = {name, nullptr};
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
    model.setDataNote(dataNoteFor(launch.dataMove));
    MainWindow window(model, QCoreApplication::applicationFilePath().toStdString());
    logFirstPaint(window);
    window.show();
    return app.exec();
}

}  // namespace quillmere
