#include "quillmere/services/FileChooser.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QSignalBlocker>

#include "stillbrook/platform/DatabaseFiles.h"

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

// Before the dialog is made: the desktop's own dialog, which this process
// would load, must never be chosen for it.
QWidget* withoutDesktopDialogs(QWidget* parent) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    return parent;
}

bool answered(FileChooser& dialog) {
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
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
    return answered(dialog) ? dialog.selectedFiles().front() : QString();
}

QStringList FileChooser::openFiles(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& lookIn) {
    FileChooser dialog(parent, caption, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!lookIn.isEmpty()) dialog.setLabelText(QFileDialog::LookIn, lookIn);
    return answered(dialog) ? dialog.selectedFiles() : QStringList();
}

QString FileChooser::saveFile(QWidget* parent, const QString& caption, const QString& proposed,
                              const QString& filter) {
    FileChooser dialog(parent, caption, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return answered(dialog) ? dialog.selectedFiles().front() : QString();
}

QString FileChooser::folder(QWidget* parent, const QString& caption, const QString& acceptLabel) {
    FileChooser dialog(parent, caption);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!acceptLabel.isEmpty()) dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    return answered(dialog) ? dialog.selectedFiles().front() : QString();
}

}  // namespace quillmere
