#pragma once
// The documentation pictures of the composer's template pages, without an
// AI: the template library is seeded with own templates made from canned AI
// answers, the composer is told which page to open, the template editor's
// state is filled the moment the editor makes it, and the run waits for the
// editor's checks and the thumbnails before the picture is taken. The hooks
// the composer reads (`page`, `librarySelection`) live with the composer's
// other hooks.
#include <QPointer>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerHooks.h"
#include "stillbrook/templates/TemplateLibrary.h"

namespace quillmere {

class AppModel;
class TemplateWrenlowState;

namespace SnapshotComposerP2b {

// The editor state the workshop preparation filled; empty before and after.
inline QPointer<TemplateWrenlowState> wrenlow;

// The screen names whose set-up starts here.
bool handles(const std::string& screen);
// Seeds the library and sets the hooks of the template screens:
// "screenshots-templates" opens the library with the first shot and "Ember
// tilt" selected; "screenshots-newtemplate", "screenshots-tweak" and
// "screenshots-tweak-code" open the editor on a copy of "Ember tilt" (the
// last two after one round of tweaks, the code shown in the last);
// "screenshots-newtemplate-empty" opens it with the ember request typed.
// Other names change nothing. Called before the window is built, through
// configure, the entry point of the template and simulator pages.
void configureWorkshop(AppModel& model, const std::string& screen);
// Makes sure the library holds "Ember tilt" (three AI versions), "Mint stack"
// (one) and "Plain dark" (a copy of "bold" recoloured), and returns the
// first two. A second call on the same folder adds nothing. None only when
// a canned answer does not read, which is a defect of that data.
std::optional<std::pair<stillbrook::UserTemplate, stillbrook::UserTemplate>> seedLibrary(
    stillbrook::TemplateLibrary& library);
// "reference.png" in the data folder, a 300 × 650 drawing of a phone on an
// orange gradient, drawn when the file is not there yet.
std::filesystem::path referencePicture(AppModel& model);
// Waits (bounded) until the editor's checks have ended and the composer's
// thumbnails are drawn, then a little more for the views to take them.
void settle();

}  // namespace SnapshotComposerP2b

}  // namespace quillmere
