#pragma once
// Opening a mail link in the user's mail program, with an answer that says
// whether a mail program took it. The desktop's opener reports success as
// soon as it has started, also where no mail program exists and it then
// fails: here a link counts as answered only when the desktop names a handler
// for mail links and its opener ends well (or is still showing the mail
// program after a while, as some openers stay until it closes).
#include <QUrl>
#include <functional>

class QObject;

namespace quillmere::MailLink {

// The longest wait for either step, in milliseconds.
inline constexpr int stepMs = 5000;

// Opens `url` and calls `answered` on the GUI thread once it is known; never
// when `context` is destroyed first (the checks end with it).
void open(const QUrl& url, QObject* context, std::function<void(bool)> answered);

}  // namespace quillmere::MailLink
