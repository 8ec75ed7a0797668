#include "quillmere/services/FileChooser.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <utility>

#include "quillmere/theme/Text.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/platform/Paths.h"

namespace quillmere {

namespace {

// Icons and type names from the file's name: the base class's answer for a
// file comes from its content, which it reads. The kinds of entry (folder,
// drive, file) take the style's icons where the desktop has no icon theme:
// the sidebar scaled a picture of an empty icon otherwise, and warned of a
// null pixmap each time a chooser opened.
class NameOnlyIcons : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return icon(Drive);
        if (info.isDir()) return icon(Folder);
        const QMimeType kind = byName(info);
        QIcon named = kind.isValid() ? QIcon::fromTheme(kind.iconName()) : QIcon();
        if (named.isNull() && kind.isValid()) named = QIcon::fromTheme(kind.genericIconName());
        return named.isNull() ? icon(File) : named;
    }

    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Drive");
        if (info.isDir()) return QStringLiteral("Folder");
        const QMimeType kind = byName(info);
        if (kind.isValid() && !kind.comment().isEmpty()) return kind.comment();
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    }

private:
    // The first type whose patterns match the name; nothing is opened.
    QMimeType byName(const QFileInfo& info) const {
        const QList<QMimeType> kinds = mimeTypes_.mimeTypesForFileName(info.fileName());
        return kinds.isEmpty() ? QMimeType() : kinds.front();
    }

    QMimeDatabase mimeTypes_;
};

// What assistive technology was told through before a chooser was made.
QAccessible::UpdateHandler toldBefore = nullptr;
bool quiet = false;

// While a chooser is made, what its own parts tell assistive technology is
// not passed on: its list of places picks its first place as it is filled,
// which the toolkit tells as a move of the keys onto that row, though the
// chooser does not show yet and the keys are still in the window. A screen
// reader would hear them go to a nameless part, gone by the time the
// chooser shows; the chooser is read whole once it shows. What the rest of
// the application tells meanwhile goes on as it comes.
void whileMade(QAccessibleEvent* event) {
    QObject* object = event->object();
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && !widget->window()->isVisible()) return;
    QAccessible::installUpdateHandler(toldBefore);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(whileMade);
}

void beginQuiet() {
    if (std::exchange(quiet, true)) return;
    toldBefore = QAccessible::installUpdateHandler(whileMade);
}

void endQuiet() {
    if (!std::exchange(quiet, false)) return;
    QAccessible::installUpdateHandler(std::exchange(toldBefore, nullptr));
}

// Before the dialog is made: the desktop's own dialog, which this process
// would load, must never be chosen for it.
QWidget* withoutDesktopDialogs(QWidget* parent) {
    beginQuiet();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    // The toolkit keeps every chooser's visited folders and layout in a
    // settings file of its own name ("QtProject.conf") in the user's
    // settings folder, shared with every other program built on it: this
    // program's go into its own settings folder, private to the user, with
    // its other settings. The dialog reads the file as it is made and writes
    // it as it goes.
    try {
        const auto own = stillbrook::platform::configHome(stillbrook::platform::userHome()) / "Tessarine";
        stillbrook::platform::makePrivateFolders(own);
        const QString path = qs(own.string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    } catch (const std::exception&) {
        // A settings folder that cannot be made: the chooser remembers
        // nothing; it still opens.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/nonexistent"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/nonexistent"));
    }
    return parent;
}

// The window the chooser was opened over is the active window again once
// the chooser closes, by either button. The window manager hands the
// keyboard back to it, but where that news comes while the chooser's list
// of completions for a typed name is still open, the toolkit sets it aside:
// the window, focused for the window system, would then be active for the
// toolkit never again, and the keys and assistive technology would find no
// window. So the window asks for the activation, and the toolkit is told
// what the window system says, now and as its later news comes in.
void handBack(QWidget* parent) {
    QWidget* top = parent ? parent->window() : nullptr;
    if (!top || !top->isVisible()) return;
    top->activateWindow();
    const QPointer<QWidget> held(top);
    auto agree = [held] {
        if (!held || !held->isVisible() || QApplication::activeWindow() ||
            QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
            QGuiApplication::focusWindow() != held->windowHandle())
            return;
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(held);
        QT_WARNING_POP
    };
    agree();
    for (int ms : {50, 200, 500, 1000}) QTimer::singleShot(ms, held, agree);
}

bool answered(FileChooser& dialog, QWidget* parent) {
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    handBack(parent);
    return chosen;
}

}  // namespace

QAbstractFileIconProvider& FileChooser::nameOnlyIcons() {
    // Never destroyed: a dialog's model may still ask it while the
    // application ends.
    static auto* icons = new NameOnlyIcons;
    return *icons;
}

FileChooser::FileChooser(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter)
    : QFileDialog(withoutDesktopDialogs(parent), caption, folder, filter),
      refusal_(QString::fromUtf8(stillbrook::platform::DatabaseFiles::refusal)) {
    // The listing of the first folder has begun on the model's thread, but
    // its icons and types are asked for on this thread, once its events
    // run: the provider is in place before then.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    setIconProvider(&nameOnlyIcons());
    endQuiet();
}

void FileChooser::accept() {
    for (const QString& file : selectedFiles()) {
        if (!stillbrook::platform::DatabaseFiles::holds(file.toStdString())) continue;
        // Over the chooser, which stays open for another choice.
        auto* refused =
            new QMessageBox(QMessageBox::Warning, windowTitle(), QString(), QMessageBox::Ok, this);
        refused->setAttribute(Qt::WA_DeleteOnClose);
        refused->setTextFormat(Qt::PlainText);
        refused->setText(refusal_);
        refused->open();
        // The refused file is no longer chosen: what the user types or
        // clicks next is the whole choice.
        for (auto* view : findChildren<QAbstractItemView*>())
            if (qobject_cast<QFileSystemModel*>(view->model()))
                if (view->selectionModel()) view->selectionModel()->clear();
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QSignalBlocker quiet(name);
            name->clear();
        }
        return;
    }
    QFileDialog::accept();
}

QString FileChooser::openFile(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter, const QString& refusal) {
    FileChooser dialog(parent, caption, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!refusal.isEmpty()) dialog.setRefusal(refusal);
    return answered(dialog, parent) ? dialog.selectedFiles().front() : QString();
}

QStringList FileChooser::keyFileFilters() {
    return {QStringLiteral("App Store Connect key (*.p8)"), QStringLiteral("All Files (*)")};
}

QString FileChooser::openKeyFile(QWidget* parent, const QString& caption) {
    FileChooser dialog(parent, caption, QDir::homePath());
    dialog.setNameFilters(keyFileFilters());
    dialog.selectNameFilter(keyFileFilters().front());
    dialog.setFileMode(QFileDialog::ExistingFile);
    return answered(dialog, parent) ? dialog.selectedFiles().front() : QString();
}

QStringList FileChooser::openFiles(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& lookIn) {
    FileChooser dialog(parent, caption, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!lookIn.isEmpty()) dialog.setLabelText(QFileDialog::LookIn, lookIn);
    return answered(dialog, parent) ? dialog.selectedFiles() : QStringList();
}

QString FileChooser::saveFile(QWidget* parent, const QString& caption, const QString& proposed,
                              const QString& filter) {
    FileChooser dialog(parent, caption, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return answered(dialog, parent) ? dialog.selectedFiles().front() : QString();
}

QString FileChooser::folder(QWidget* parent, const QString& caption, const QString& acceptLabel) {
    FileChooser dialog(parent, caption);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!acceptLabel.isEmpty()) dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    return answered(dialog, parent) ? dialog.selectedFiles().front() : QString();
}

}  // namespace quillmere
