#include "quillmere/templatelibrary/TemplateActions.h"

#include "quillmere/templatelibrary/TemplateLibraryPage.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/parts/CaptureParts.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/templatelibrary/TemplateCards.h"
#include "quillmere/templatelibrary/TemplateDetail.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/templates/TemplateFile.h"

namespace quillmere {

namespace fs = std::filesystem;
using stillbrook::UserTemplate;

TemplateActions::TemplateActions(TemplateLibraryPage& page) : page_(page) {}

void TemplateActions::use(const std::string& id) {
    page_.composer_.edits().setTemplate(id, false);
    if (auto set = page_.composer_.set()) {
        // Colours chosen for the previous template do not carry over.
        set->options.colors.clear();
        for (auto& shot : set->shots) shot.options.colors.clear();
        page_.composer_.publish(*set);
        page_.composer_.saver().scheduleSave();
    }
    page_.composer_.setPage(ComposerPage::set());
    const auto tpl = stillbrook::ComposerTemplates::get(id);
    page_.composer().feedback().flash((tpl ? tpl->manifest.name : std::string("Template")) +
                                      " is on every shot");
}

void TemplateActions::edit(const std::string& id) {
    if (TemplateLibraryPage::editorMissing()) return;
    page_.composer_.setPage(ComposerPage::wrenlow(id));
}

void TemplateActions::newTemplate() {
    if (TemplateLibraryPage::editorMissing()) return;
    page_.composer_.setPage(ComposerPage::wrenlow(std::nullopt));
}

void TemplateActions::duplicate(const std::string& id) {
    try {
        const UserTemplate copy = page_.library_.duplicate(id);
        page_.mine_ = page_.library_.all();
        page_.renaming_ = qs(copy.name);
        page_.filledFor_ = copy.id;
        // The copy is one of the user's own: with only ours shown its card
        // would be missing, and the keys would fall out of the library with
        // the button that made it. Both kinds show from now on.
        if (!page_.showsMine()) {
            page_.filter_ = QStringLiteral("all");
            page_.segments_->setSelection(page_.filter_, false);
        }
        // Set before the selection, whose change refreshes the page at once.
        page_.keysTo_ = copy.id;
        page_.composer_.setLibrarySelection(copy.id);
        page_.refresh();
        page_.composer().feedback().flash("Made " + copy.name);
    } catch (...) {
        page_.composer().feedback().fail(std::current_exception());
    }
}

void TemplateActions::rename(const std::string& id) {
    // A template whose file went away (or no longer reads) is left alone.
    if (!page_.library_.get(id)) {
        page_.reload();
        return;
    }
    try {
        page_.library_.rename(id, page_.renaming_.toStdString());
    } catch (...) {
        page_.composer().feedback().fail(std::current_exception());
        return;
    }
    page_.reload();
}

void TemplateActions::exportTo(const UserTemplate& tpl) {
    const QString proposed = qs(stillbrook::TemplateFile::fileName(tpl.name));
    std::optional<fs::path> target;
    if (savePicker_) {
        target = savePicker_(proposed);
    } else {
        FileChooser dialog(page_.window(), QStringLiteral("Export template"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(TemplateLibraryPage::fileType().section(QStringLiteral(";;"), 0, 0));
        dialog.setDefaultSuffix(QString::fromUtf8(stillbrook::TemplateFile::ext.data()));
        dialog.selectFile(proposed);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            target = fs::path(dialog.selectedFiles().front().toStdString());
    }
    if (!target || target->empty()) return;
    try {
        page_.library_.exportTo(tpl.id, *target);
    } catch (...) {
        page_.composer().feedback().fail(std::current_exception());
        return;
    }
    if (reveal_)
        reveal_(*target);
    else
        stillbrook::platform::revealInFileManager(target->string());
}

void TemplateActions::remove(const UserTemplate& shown) {
    // `shown` may be an entry of the list that reloading replaces.
    const UserTemplate tpl = shown;
    if (page_.confirmDelete_ != tpl.id) {
        page_.confirmDelete_ = tpl.id;
        page_.refresh();
        return;
    }
    page_.confirmDelete_.reset();
    // The keys go to the card after the deleted one among the own
    // templates, else the one before, else the new template's card.
    std::optional<std::string> neighbour;
    {
        const auto& mine = page_.mine_;
        const auto at = std::find_if(mine.begin(), mine.end(),
                                     [&](const UserTemplate& each) { return each.id == tpl.id; });
        if (at != mine.end() && at + 1 != mine.end())
            neighbour = (at + 1)->id;
        else if (at != mine.end() && at != mine.begin())
            neighbour = (at - 1)->id;
        else
            neighbour = std::string();
    }
    // The file goes first: when it cannot be removed nothing else changes
    // and the user reads why, rather than a "Deleted" that did not happen.
    try {
        page_.library_.remove(tpl.id);
    } catch (...) {
        page_.reload();
        page_.composer().feedback().fail(std::current_exception());
        return;
    }
    // Each change of the set below refreshes the page at once: the grid is
    // built without the deleted card from the first, and the keys go to
    // its neighbour then.
    page_.mine_ = page_.library_.all();
    page_.keysTo_ = std::move(neighbour);
    if (page_.composer_.set() && page_.composer_.set()->template_ == tpl.id)
        page_.composer_.edits().setTemplate("bold", false);
    if (auto set = page_.composer_.set()) {
        for (auto& shot : set->shots)
            if (shot.template_ == tpl.id) shot.template_.reset();
        page_.composer_.publish(*set);
        page_.composer_.saver().scheduleSave();
    }
    page_.composer_.setLibrarySelection(std::nullopt);
    page_.reload();
    page_.composer().feedback().flash("Deleted " + tpl.name);
}

void TemplateActions::importFile() {
    std::optional<fs::path> source;
    if (openPicker_) {
        source = openPicker_(TemplateLibraryPage::importMessage);
    } else {
        FileChooser dialog(page_.window(), TemplateLibraryPage::importMessage);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(TemplateLibraryPage::fileType());
        dialog.setLabelText(QFileDialog::LookIn, TemplateLibraryPage::importMessage);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            source = fs::path(dialog.selectedFiles().front().toStdString());
    }
    if (!source || source->empty()) return;
    try {
        const UserTemplate added = page_.library_.importFile(*source);
        page_.mine_ = page_.library_.all();
        page_.composer_.setLibrarySelection(added.id);
        page_.refresh();
        page_.composer().feedback().flash("Imported " + added.name);
    } catch (...) {
        page_.composer().feedback().fail(std::current_exception(), std::string("Import"));
    }
}

void TemplateActions::back() {
    page_.composer_.setPage(ComposerPage::set());
}

}  // namespace quillmere
