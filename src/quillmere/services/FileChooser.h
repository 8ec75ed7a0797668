#pragma once
// Every file and folder chooser of the window. The toolkit's usual dialog
// opens each file it lists to judge its type and icon from its first bytes,
// and the desktop's dialog, loaded into this process, does the same. SQLite's
// locks on the database are POSIX locks, which the process loses when any of
// its descriptors of the file closes: a chooser showing the database's
// folder would hand the database to the next process that opens it, and the
// window's later writes would be lost. So this chooser is always the
// toolkit's widget dialog, judges files by their names only, and refuses a
// choice of the open database's files.
#include <QFileDialog>
#include <QString>
#include <QStringList>

class QAbstractFileIconProvider;

namespace quillmere {

class FileChooser : public QFileDialog {
public:
    FileChooser(QWidget* parent, const QString& caption, const QString& folder = QString(),
                const QString& filter = QString());

    // The sentence shown when the choice is a file of the open database.
    void setRefusal(const QString& sentence) { refusal_ = sentence; }

    // One existing file; empty when cancelled.
    static QString openFile(QWidget* parent, const QString& caption, const QString& folder = QString(),
                            const QString& filter = QString(), const QString& refusal = QString());
    // An App Store Connect key (a .p8 file) to read: starts in the home
    // folder, where a downloaded key is, with the key's kind as the first
    // filter; empty when cancelled.
    static QString openKeyFile(QWidget* parent, const QString& caption);
    // The filters of that chooser, the key's kind first.
    static QStringList keyFileFilters();
    // Existing files; empty when cancelled.
    static QStringList openFiles(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& lookIn = QString());
    // A file to write, starting with the proposed name; empty when cancelled.
    static QString saveFile(QWidget* parent, const QString& caption, const QString& proposed,
                            const QString& filter = QString());
    // An existing folder; empty when cancelled.
    static QString folder(QWidget* parent, const QString& caption, const QString& acceptLabel = QString());

    // The icons and types of the listed files, from their names alone.
    static QAbstractFileIconProvider& nameOnlyIcons();

protected:
    void accept() override;

private:
    QString refusal_;
};

}  // namespace quillmere
