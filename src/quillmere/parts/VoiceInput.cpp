/*
 * Drives one dictation at a time through idle, starting, listening and finishing, on top of a
 * backend whose callbacks may come on any thread. toggle() numbers each session and hands the
 * backend callbacks that go through post(), so opened() and received() run later on the GUI thread
 * and drop what an earlier session sent. finish() ends listening but waits for the last words,
 * while stop() returns to idle at once. Timers bound both listening and finishing, so neither goes
 * on without end.
 */
#include "quillmere/parts/VoiceInput.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "quillmere/parts/ResearcherRules.h"

namespace quillmere {

DictationBackend::Maker& DictationBackend::installed() {
    static Maker maker;
    return maker;
}

std::unique_ptr<DictationBackend> DictationBackend::platform() {
    if (const auto& make = installed()) return make();
    return std::make_unique<UnavailableDictation>(
        QStringLiteral("Dictation is not available in this program."));
}

void UnavailableDictation::start(Deliver deliver, Opened opened) {
    (void)deliver;
    if (opened) opened(reason_);
}

namespace {

// The text cut at `limit` characters, never between the halves of a
// surrogate pair.
QString capped(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // With a limit of 5 and four letters followed by an emoji of two units, unit 4 is a high
    // surrogate, so the cut moves back to 4.
    qsizetype at = limit;
    if (at > 0 && text.at(at - 1).isHighSurrogate()) --at;
    return text.left(at);
}

}  // namespace

VoiceInput::VoiceInput(std::unique_ptr<DictationBackend> backend, QObject* parent)
    : QObject(parent),
      backend_(std::move(backend)),
      textLimit_(ResearcherRules::messageLimit),
      limit_(new QTimer(this)) {
    limit_->setSingleShot(true);
    connect(limit_, &QTimer::timeout, this, &VoiceInput::finish);
    finishGuard_ = new QTimer(this);
    finishGuard_->setSingleShot(true);
    connect(finishGuard_, &QTimer::timeout, this, &VoiceInput::stop);
    devicesLook_ = new QTimer(this);
    devicesLook_->setInterval(devicesLookInterval);
    connect(devicesLook_, &QTimer::timeout, this, [this] { backend_->recheck(); });
    // The lambda holds its own share of the flag, so a late call can read it before touching a
    // member.
    std::shared_ptr<bool> alive = alive_;
    backend_->watch([this, alive] {
        if (!*alive) return;
        failure_.reset();
        // The microphone of a running dictation is gone: it ends with the
        // words heard so far, and says why.
        if (state_ == State::listening && backend_->unavailable()) {
            Q_EMIT brokeOff(QStringLiteral("The microphone went away; the words heard until then are kept."));
            finish();
        }
        Q_EMIT availabilityChanged();
    });
}

VoiceInput::~VoiceInput() {
    *alive_ = false;
    if (state_ != State::idle) backend_->stop();
}

std::optional<QString> VoiceInput::unavailable() const {
    if (auto why = backend_->unavailable()) return why;
    return failure_;
}

// Queued even when the caller is already on the GUI thread, so a backend that answers inside
// start() cannot re-enter toggle(). The application object is the receiver because this object may
// be gone by the time the work runs.
void VoiceInput::post(std::function<void()> work) {
    std::shared_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, work = std::move(work)] {
            if (*alive) work();
        },
        Qt::QueuedConnection);
}

void VoiceInput::recheck() {
    backend_->recheck();
}

void VoiceInput::toggle(TextHandler handler) {
    switch (state_) {
        case State::listening:
            finish();
            return;
        // The device is being opened: a press gives that start up (a second
        // start would open it twice).
        case State::starting:
            stop();
            return;
        // The last words are on their way; they end it.
        case State::finishing:
            return;
        case State::idle:
            break;
    }
    if (unavailable()) return;
    const int session = ++session_;
    handler_ = std::move(handler);
    state_ = State::starting;
    Q_EMIT startingChanged();
    backend_->start(
        [this, session](DictationBackend::Result result) {
            post([this, session, result] { received(result, session); });
        },
        [this, session](std::optional<QString> failure) {
            post([this, session, failure] { opened(failure, session); });
        });
}

void VoiceInput::opened(std::optional<QString> failure, int session) {
    // stop() leaves the session number as it is, so a start given up is recognised by the state
    // alone.
    if (session != session_ || state_ != State::starting) return;
    if (failure) {
        state_ = State::idle;
        failure_ = failure;
        Q_EMIT startingChanged();
        Q_EMIT availabilityChanged();
        return;
    }
    state_ = State::listening;
    limit_->start(timeLimit_);
    devicesLook_->start();
    Q_EMIT listeningChanged();
}

void VoiceInput::stop() {
    backend_->stop();
    limit_->stop();
    finishGuard_->stop();
    devicesLook_->stop();
    if (state_ == State::idle) return;
    // Read before the state changes, as it decides which signal goes out.
    const bool was = listening();
    state_ = State::idle;
    // A start given up changes what the button shows too.
    if (was) {
        Q_EMIT listeningChanged();
    } else {
        Q_EMIT startingChanged();
    }
}

void VoiceInput::finish() {
    if (state_ == State::starting) return stop();
    if (state_ != State::listening) return;
    state_ = State::finishing;
    limit_->stop();
    devicesLook_->stop();
    // toggle() ignores presses while finishing, so without this guard a recogniser that stays
    // silent would leave the dictation stuck there.
    finishGuard_->start(finishLimit_);
    backend_->finish();
}

void VoiceInput::received(DictationBackend::Result result, int session) {
    if (session != session_ || !listening()) return;
    bool full = false;
    if (result.text && handler_) {
        // Reaching the limit exactly also ends the dictation: with a limit of 100, a text of 99
        // goes on, one of 100 is handed over whole and stops it.
        full = result.text->size() >= textLimit_;
        handler_(capped(*result.text, textLimit_));
    }
    if (result.error && result.reason) Q_EMIT brokeOff(*result.reason);
    if (result.final || result.error || full) stop();
}

}  // namespace quillmere
