#include "quillmere/optimize/VoiceInput.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quillmere {

namespace {

// This platform has no on-device recogniser the program can use.
class NoDictation : public DictationBackend {
public:
    std::optional<QString> unavailable() const override {
        return QStringLiteral("Dictation is not available on this computer");
    }
    bool start(Deliver) override { return false; }
    void stop() override {}
};

}  // namespace

std::unique_ptr<DictationBackend> DictationBackend::platform() {
    return std::make_unique<NoDictation>();
}

VoiceInput::VoiceInput(std::unique_ptr<DictationBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {}

VoiceInput::~VoiceInput() {
    *alive_ = false;
    if (listening_) backend_->stop();
}

void VoiceInput::toggle(TextHandler handler) {
    if (listening_) {
        stop();
        return;
    }
    if (backend_->unavailable()) return;
    const int session = ++session_;
    handler_ = std::move(handler);
    std::shared_ptr<bool> alive = alive_;
    bool started = backend_->start([this, alive, session](DictationBackend::Result result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, session, result] {
                if (*alive) received(result, session);
            },
            Qt::QueuedConnection);
    });
    if (!started) return;
    listening_ = true;
    emit listeningChanged();
}

void VoiceInput::stop() {
    backend_->stop();
    if (!listening_) return;
    listening_ = false;
    emit listeningChanged();
}

void VoiceInput::received(DictationBackend::Result result, int session) {
    if (session != session_ || !listening_) return;
    if (result.text && handler_) handler_(*result.text);
    if (result.final || result.error) stop();
}

}  // namespace quillmere
