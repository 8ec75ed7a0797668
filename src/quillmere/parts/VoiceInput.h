#pragma once
// Dictation for the researcher's composer: speech in, the whole transcription
// so far out, once per recognition result, on the GUI thread. The recogniser
// and the microphone are a backend's; VoiceInput only drives one dictation at
// a time, keeps it bounded in time and length, and remembers why the
// microphone would not open so that the panel can say so.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace quillmere {

// A dictation ends itself after this long; pressing the button again starts
// a new one.
inline constexpr std::chrono::minutes dictationLimit{5};
// How long a finishing dictation waits for the recogniser's last words
// before it gives them up.
inline constexpr std::chrono::seconds finishLimit{5};
// How often a running dictation looks whether its microphone is still there.
inline constexpr std::chrono::milliseconds devicesLookInterval{1000};

// What a speech backend offers. Its callbacks may come on any thread;
// VoiceInput moves them to the GUI thread, in the order they were made.
class DictationBackend {
public:
    // One recognition result: the whole text so far (absent for none),
    // whether it is the last one, whether an error ended recognition.
    struct Result {
        Result(std::optional<QString> text = std::nullopt, bool final = false, bool error = false,
               std::optional<QString> reason = std::nullopt)
            : text(std::move(text)), final(final), error(error), reason(std::move(reason)) {}
        std::optional<QString> text;
        bool final = false;
        bool error = false;
        // What ended recognition, as one sentence, when an error did.
        std::optional<QString> reason;
    };
    using Deliver = std::function<void(Result)>;
    // How a start ended: none once sound is being recognised, otherwise the
    // one sentence why it could not start (nothing is left running then).
    using Opened = std::function<void(std::optional<QString> failure)>;

    virtual ~DictationBackend() = default;
    // Why dictation cannot run on this computer now; none when it can.
    virtual std::optional<QString> unavailable() const = 0;
    // Begins listening: `opened` is called once, then results come through
    // `deliver`. Returns at once; opening the device and loading the
    // recogniser happen off the GUI thread.
    virtual void start(Deliver deliver, Opened opened) = 0;
    // Ends listening, also a start still under way, and drops what was not
    // recognised yet; harmless when nothing runs, and twice in a row.
    virtual void stop() = 0;
    // Stops taking sound, lets the recogniser finish what it heard last and
    // hands that over as a final result (without text when nothing was
    // said); nothing when no dictation runs.
    virtual void finish() = 0;
    // Asks to be told, on the GUI thread, when what unavailable() says may
    // have changed (a microphone was plugged in or removed).
    virtual void watch(std::function<void()> changed) { (void)changed; }
    // Looks at the devices again now, telling the watcher when they changed:
    // the sound server does not always say when a microphone comes or goes.
    virtual void recheck() {}

    // The backend of this platform: what the installed maker makes (the
    // program installs one that loads the recogniser's module when first
    // asked), else one that says dictation is not available.
    static std::unique_ptr<DictationBackend> platform();
    using Maker = std::function<std::unique_ptr<DictationBackend>()>;
    static Maker& installed();
};

// A backend that never starts and says why.
class UnavailableDictation : public DictationBackend {
public:
    explicit UnavailableDictation(QString reason) : reason_(std::move(reason)) {}
    std::optional<QString> unavailable() const override { return reason_; }
    void start(Deliver deliver, Opened opened) override;
    void stop() override {}
    void finish() override {}

private:
    QString reason_;
};

class VoiceInput : public QObject {
    Q_OBJECT

public:
    using TextHandler = std::function<void(const QString&)>;

    explicit VoiceInput(std::unique_ptr<DictationBackend> backend = DictationBackend::platform(),
                        QObject* parent = nullptr);
    ~VoiceInput() override;

    // A dictation runs: it listens, or it is handing over its last words.
    bool listening() const { return state_ == State::listening || state_ == State::finishing; }
    // A start was asked for and has not answered yet (the recogniser loads).
    bool starting() const { return state_ == State::starting; }
    // Listening has ended and the last words are on their way.
    bool finishing() const { return state_ == State::finishing; }
    // Why dictation cannot start: the backend's reason, or the sentence the
    // microphone gave when it last failed to open (until the devices change).
    std::optional<QString> unavailable() const;
    // Starts a dictation when none runs; while one starts, gives it up; while
    // one listens, finishes it: the words said last are handed over before
    // it reports that it stopped.
    void toggle(TextHandler handler);
    // Ends the dictation at once; what was not handed over yet is dropped.
    void stop();
    // Ends listening and hands over the last words, then stops.
    void finish();
    // Looks at the devices again (the sound server may not have said).
    void recheck();

    // The longest text handed to the handler (the message field's limit);
    // a dictation that reaches it hands over the text cut there and ends.
    void setTextLimit(qsizetype characters) { textLimit_ = characters; }
    // How long one dictation may run; `dictationLimit` unless changed.
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    // How long finishing waits for the last words; `finishLimit` unless changed.
    void setFinishLimit(std::chrono::milliseconds limit) { finishLimit_ = limit; }

Q_SIGNALS:
    void listeningChanged();
    // A running dictation was ended by its microphone (it went away or
    // broke off); the words heard until then were handed over.
    void brokeOff(const QString& sentence);
    // A start began, or ended without a dictation (given up or failed).
    void startingChanged();
    void availabilityChanged();

private:
    enum class State { idle, starting, listening, finishing };
    void opened(std::optional<QString> failure, int session);
    void received(DictationBackend::Result result, int session);
    // Runs `work` on the GUI thread later, unless this object is gone by then.
    void post(std::function<void()> work);

    std::unique_ptr<DictationBackend> backend_;
    State state_ = State::idle;
    TextHandler handler_;
    std::optional<QString> failure_;
    qsizetype textLimit_;
    std::chrono::milliseconds timeLimit_ = dictationLimit;
    std::chrono::milliseconds finishLimit_ = finishLimit;
    QTimer* limit_;
    // Gives the last words up when the recogniser does not hand them over.
    QTimer* finishGuard_;
    // While listening, looks at the devices again: a microphone unplugged
    // mid-sentence may send nothing more and say nothing.
    QTimer* devicesLook_;
    // Results of an earlier dictation that arrive late are dropped.
    int session_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillmere
