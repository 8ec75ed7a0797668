#pragma once
// What the template library page does to the templates: puts one on every
// shot, opens the editor on one or on a new one, and copies, renames, exports,
// deletes and imports the user's own template files, then leaves for the set
// page. A failure is told in the window's toast; the page keeps what it shows.
#include <string>

#include "quillmere/templatelibrary/TemplateLibraryPage.h"

namespace quillmere {

class TemplateActions {
public:
    explicit TemplateActions(TemplateLibraryPage& page);

    void use(const std::string& id);
    void edit(const std::string& id);
    void newTemplate();
    void duplicate(const std::string& id);
    void rename(const std::string& id);
    // (export and delete are C++ words.)
    void exportTo(const stillbrook::UserTemplate& tpl);
    void remove(const stillbrook::UserTemplate& tpl);
    void importFile();
    void back();

    // ---- Seams ----
    void setOpenPicker(TemplateLibraryPage::OpenPicker picker) { openPicker_ = std::move(picker); }
    void setSavePicker(TemplateLibraryPage::SavePicker picker) { savePicker_ = std::move(picker); }
    void setReveal(TemplateLibraryPage::Reveal reveal) { reveal_ = std::move(reveal); }

private:
    TemplateLibraryPage& page_;
    TemplateLibraryPage::OpenPicker openPicker_;
    TemplateLibraryPage::SavePicker savePicker_;
    TemplateLibraryPage::Reveal reveal_;
};

}  // namespace quillmere
