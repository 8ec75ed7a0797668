#pragma once
// Opening a mail link in the user's mail program, with an answer that says
// whether a mail program took it. The desktop's opener reports success as
// soon as it has started, also where no mail program exists and it then
// fails: here a link counts as answered only when the desktop names a handler
// for mail links and its opener ends well (or is still showing the mail
// program after a while, as some openers stay until it closes; that answer
// says so, since such an opener may still fail).
#include <QUrl>
#include <functional>

class QObject;

namespace quillmere::MailLink {

// The longest wait for either step, in milliseconds.
inline constexpr int stepMs = 5000;

// How the desktop took a mail link.
enum class Answer {
    // No mail program took it.
    refused,
    // A mail program took it and its opener ended well.
    opened,
    // The opener still runs after the wait, showing the mail program as far
    // as anyone can tell; it may yet fail, so the draft is not safe with it.
    stillOpening,
};

// Opens `url` and calls `answered` on the GUI thread once it is known; never
// when `context` is destroyed first (the checks end with it). After
// `stillOpening`, `failedLater` runs on the GUI thread if that opener ends
// badly after all; it does not end with `context`, which is usually gone.
void open(const QUrl& url, QObject* context, std::function<void(Answer)> answered,
          std::function<void()> failedLater = {});

}  // namespace quillmere::MailLink
