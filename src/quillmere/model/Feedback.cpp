/*
 * Puts one toast at a time into the shared status and sets a one-shot timer to take it down. Each
 * timer carries the text it was set for and clears only that text, so an older timer leaves a
 * newer toast alone.
 */
#include "quillmere/model/Feedback.h"

#include <QTimer>

#include "stillbrook/model/PlainError.h"

namespace quillmere {

void Feedback::flash(const std::string& text) {
    // What follows the removal of an app (its stopped check) keeps the
    // sentence about the phrase that was not added.
    if (kept_ && text != *kept_ && status_.toast() == kept_) {
        // "Removed" before a kept "X was not added." gives "Removed. X was not added."
        const std::string both = text + (text.empty() || text.back() == '.' ? " " : ". ") + *kept_;
        // The joined text becomes the kept one, so a third text is joined to both.
        kept_ = both;
        status_.setToast(both);
        QTimer::singleShot(StatusState::toastMillis(both), &status_, [this, both] {
            if (status_.toast() == both) status_.setToast(std::nullopt);
            if (kept_ == both) kept_.reset();
        });
        return;
    }
    status_.setToast(text);
    QTimer::singleShot(StatusState::toastMillis(text), &status_, [this, text] {
        if (status_.toast() == text) status_.setToast(std::nullopt);
    });
}

void Feedback::fail(std::exception_ptr error, const std::optional<std::string>& context) {
    std::string sentence = stillbrook::PlainError::describe(error);
    flash(context ? *context + ": " + sentence : sentence);
}

void Feedback::flashKept(const std::string& sentence) {
    // Set before the call, so that flash finds its own text kept and shows it plainly instead of
    // joining it to an older kept sentence.
    kept_ = sentence;
    flash(sentence);
    QTimer::singleShot(StatusState::toastMillis(sentence), &status_, [this, sentence] {
        if (kept_ == sentence) kept_.reset();
    });
}

}  // namespace quillmere
