#pragma once
// The core's composer headers for the window's composer.
#include "stillbrook/composer/ComposerColors.h"
#include "stillbrook/composer/ComposerExport.h"
#include "stillbrook/composer/ComposerFetch.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/ExportPreview.h"
#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composer/ShotSetEdits.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/composerbase/ComposerIssue.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/composerbase/RGB.h"
#include "stillbrook/templates/ComposerEngine.h"
#include "stillbrook/templates/ComposerTemplate.h"
namespace quillmere {
// The manifest's slot names (the member's name is Qt's macro).
inline const std::vector<std::string>& templateSlots(const stillbrook::TemplateManifest& manifest) {
    return manifest.slots;
}
}  // namespace quillmere
