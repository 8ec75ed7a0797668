#pragma once
// The edits of the composer's set: the texts of a shot in the shown
// language, the template and background of a shot or of the whole set, and
// adding, removing and moving shots. Each edit is shown at once and saved
// soon after (ComposerSaver.h).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "stillbrook/composer/ShotSet.h"

namespace quillmere {

class ComposerState;

class ComposerEdits {
public:
    explicit ComposerEdits(ComposerState& state);

    // The texts of a shot (the selected one when none is named) in the shown
    // language.
    stillbrook::ShotText text(std::optional<std::int64_t> shotId = std::nullopt) const;
    void setText(std::optional<std::int64_t> shotId, const std::function<void(stillbrook::ShotText&)>& edit);
    void setTemplate(const std::string& templateId, bool forShot);
    void setBackground(const std::string& colour, bool forShot);
    // Adds a shot at the end and selects it; saved at once.
    void addShot();
    // Removes a shot; the first is selected when it was; saved at once.
    void removeShot(std::int64_t shotId);
    void move(std::int64_t shotId, std::optional<std::int64_t> before);

private:
    ComposerState& state_;
};

}  // namespace quillmere
