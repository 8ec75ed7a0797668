#pragma once
// Where dictation's sound comes from, and its conversion to what the
// recogniser takes: 16 kHz, one channel, signed 16-bit samples. A source is
// started, read and stopped on the recogniser's worker thread (which runs an
// event loop); only missing(), devices() and watch() are asked from the GUI
// thread.
#include <QAudioFormat>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAudioSource;
class QIODevice;
class QMediaDevices;
class QTimer;

namespace quillmere {

class SoundSource {
public:
    // Where a running source hands its sound, on the worker thread.
    struct Sink {
        std::function<void(const char* data, qsizetype bytes)> audio;
        // No more sound will come (a recording ran out).
        std::function<void()> ended;
        // The device broke off; the sentence says how.
        std::function<void(const QString&)> failed;
    };

    virtual ~SoundSource() = default;
    // Why there is nothing to listen to; none when there is.
    virtual std::optional<QString> missing() const = 0;
    // Opens and starts; the one sentence why not otherwise (nothing is left
    // open then). format() tells what the sink will receive.
    virtual std::optional<QString> start(Sink sink) = 0;
    virtual QAudioFormat format() const = 0;
    // Closes; harmless when not started. Never called from inside a sink.
    virtual void stop() = 0;
    // What missing() and opening depend on, as a value that differs when
    // the inputs differ (which inputs there are, and which is the default);
    // asked again and again, so cheap.
    virtual QString devices() const { return {}; }
    // Calls `changed` on the GUI thread whenever missing() may answer
    // differently; `context` (a GUI-thread object) bounds how long. Not
    // every sound server says so: devices() is the one to trust.
    virtual void watch(QObject* context, std::function<void()> changed) {
        (void)context;
        (void)changed;
    }
};

// The system's default sound input, through Qt Multimedia.
class Microphone : public SoundSource {
public:
    Microphone();
    ~Microphone() override;
    std::optional<QString> missing() const override;
    std::optional<QString> start(Sink sink) override;
    QAudioFormat format() const override { return format_; }
    void stop() override;
    QString devices() const override;
    void watch(QObject* context, std::function<void()> changed) override;

private:
    std::unique_ptr<QAudioSource> input_;
    QIODevice* io_ = nullptr;
    QAudioFormat format_;
    Sink sink_;
};

// A recording played as though a microphone heard it: a WAV file (PCM of 8,
// 16 or 32 bits, or 32-bit float, any rate and channel count) or a headerless
// file of 16 kHz mono 16-bit little-endian samples. It is handed over in
// pieces of a tenth of a second, each as soon as the worker takes it, or each
// a tenth of a second after the last when `realTime` is set.
class Recording : public SoundSource {
public:
    // Longer files are refused rather than read.
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;

    explicit Recording(QString path, bool realTime = false);
    ~Recording() override;
    std::optional<QString> missing() const override;
    std::optional<QString> start(Sink sink) override;
    QAudioFormat format() const override { return format_; }
    void stop() override;
    // The sound's length, known once started.
    double seconds() const;

private:
    void next();

    QString path_;
    bool realTime_;
    QAudioFormat format_;
    QByteArray data_;
    qsizetype at_ = 0;
    qsizetype piece_ = 0;
    std::unique_ptr<QTimer> timer_;
    Sink sink_;
};

// Reads a WAV file's format and sound; none with the sentence in `error` when
// it is not one of the kinds Recording plays.
std::optional<std::pair<QAudioFormat, QByteArray>> readWave(const QByteArray& file, QString* error);

// Converts sound of one format into 16 kHz mono signed 16-bit samples, piece
// by piece: the pieces may split frames and samples anywhere, and the output
// is the same as for the whole sound at once. Channels are averaged; a rate
// above 16 kHz is averaged over each output sample's span, a lower one is
// interpolated.
class SpeechAudio {
public:
    static constexpr int rate = 16000;

    explicit SpeechAudio(const QAudioFormat& from);
    // Whether the format is one it converts.
    bool supported() const { return bytesPerFrame_ > 0; }
    void convert(const char* data, qsizetype bytes, std::vector<std::int16_t>& out);

private:
    float sample(const char* at) const;

    QAudioFormat::SampleFormat sampleFormat_;
    int channels_ = 0;
    int bytesPerSample_ = 0;
    int bytesPerFrame_ = 0;
    std::int64_t inRate_ = 0;
    QByteArray partial_;         // the start of a frame split between pieces
    std::vector<float> mono_;    // input not yet fully used
    std::int64_t position_ = 0;  // of the next output sample in mono_, times the output rate
};

}  // namespace quillmere
