#pragma once
// Dictation for the researcher's composer: speech in, the whole transcription
// so far out, once per recognition result. The recogniser and microphone are a
// backend's; this build has none that works here, so the only backend says
// why it is unavailable and the panel shows the control disabled with that
// reason. No audio is opened and no text is made up.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

// What a speech backend offers. Results may arrive on any thread; the
// backend hands them over with `deliver`, which VoiceInput moves to the GUI
// thread.
class DictationBackend {
public:
    // One recognition result: the text so far (absent for none), whether it is
    // the last one, whether an error ended recognition.
    struct Result {
        std::optional<QString> text;
        bool final = false;
        bool error = false;
    };
    using Deliver = std::function<void(Result)>;

    virtual ~DictationBackend() = default;
    // Why dictation cannot run on this computer; none when it can.
    virtual std::optional<QString> unavailable() const = 0;
    // Starts listening; false when the engine would not start (nothing is
    // left running then).
    virtual bool start(Deliver deliver) = 0;
    // Ends listening; harmless when nothing runs, and twice in a row.
    virtual void stop() = 0;

    // The backend of this platform.
    static std::unique_ptr<DictationBackend> platform();
};

class VoiceInput : public QObject {
    Q_OBJECT

public:
    using TextHandler = std::function<void(const QString&)>;

    explicit VoiceInput(std::unique_ptr<DictationBackend> backend = DictationBackend::platform(),
                        QObject* parent = nullptr);
    ~VoiceInput() override;

    bool listening() const { return listening_; }
    std::optional<QString> unavailable() const { return backend_->unavailable(); }
    // Starts a dictation when none runs, stops the running one otherwise.
    void toggle(TextHandler handler);
    void stop();

signals:
    void listeningChanged();

private:
    void received(DictationBackend::Result result, int session);

    std::unique_ptr<DictationBackend> backend_;
    bool listening_ = false;
    TextHandler handler_;
    // Results of an earlier dictation that arrive late are dropped.
    int session_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillmere
