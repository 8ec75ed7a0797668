/*
 * Delivers sound in pieces of raw bytes, from a microphone or a recorded file, and converts such
 * pieces to 16-bit mono samples at SpeechAudio::rate. Both sources follow one course: start ends
 * any earlier run, settles the format, keeps the sink and returns nothing on success or a sentence
 * on failure; pieces then reach the sink from Qt signals until stop. SpeechAudio carries split
 * frames, unread samples and its position from one call to the next, so one object must be given
 * the pieces of one stream in order.
 */
#include "quillmere/dictation/SoundSource.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillmere {

namespace {

const QString unsupportedFormat = QStringLiteral("The recording's sound format is not supported.");

// What went wrong with the microphone, as one sentence.
QString sentence(QAudio::Error error) {
    switch (error) {
        case QAudio::OpenError:
            return QStringLiteral("The microphone could not be opened.");
        case QAudio::IOError:
            return QStringLiteral("The microphone stopped sending sound.");
        case QAudio::FatalError:
            return QStringLiteral("The microphone failed.");
        // NoError would land here too, so Microphone::start turns it into OpenError before asking
        // for a sentence.
        default:
            return QStringLiteral("The microphone could not be used.");
    }
}

// a / b rounded up, for any sign of a and b > 0.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    // Integer division cuts towards zero, which already rounds a negative quotient up: ceilDiv(7,
    // 2) is 8 / 2 = 4, and ceilDiv(-7, 2) is -(7 / 2) = -3.
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

// ---- Microphone ------------------------------------------------------------------

Microphone::Microphone() = default;

Microphone::~Microphone() {
    stop();
}

std::optional<QString> Microphone::missing() const {
    if (QMediaDevices::defaultAudioInput().isNull()) return QStringLiteral("No microphone found");
    return std::nullopt;
}

// The default input's id leads the list, so choosing another default changes the text even when
// the same devices are present.
QString Microphone::devices() const {
    // Qt keeps the sound server's device list itself; reading it is cheap.
    QString seen = QString::fromUtf8(QMediaDevices::defaultAudioInput().id());
    for (const QAudioDevice& input : QMediaDevices::audioInputs())
        seen += QLatin1Char('\n') + QString::fromUtf8(input.id());
    return seen;
}

void Microphone::watch(QObject* context, std::function<void()> changed) {
    // Both the watcher and its connection hang on context, so the callback ends when context is
    // destroyed.
    auto* devices = new QMediaDevices(context);
    QObject::connect(devices, &QMediaDevices::audioInputsChanged, context, [changed] { changed(); });
}

std::optional<QString> Microphone::start(Sink sink) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return QStringLiteral("No microphone found");
    // The recogniser's own format when the device offers it, so that nothing
    // needs converting; the device's own otherwise.
    QAudioFormat wanted;
    wanted.setSampleRate(SpeechAudio::rate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    const QAudioFormat format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    input_ = std::make_unique<QAudioSource>(device, format);
    sink_ = std::move(sink);
    io_ = input_->start();
    // A missing device, an error or a source that has already stopped all count as failure. If no
    // error is given, it is reported as a microphone that could not be opened.
    if (!io_ || input_->error() != QAudio::NoError || input_->state() == QAudio::StoppedState) {
        // The sentence is made before stop(), which destroys the source that holds the error.
        const QString why =
            sentence(input_->error() == QAudio::NoError ? QAudio::OpenError : input_->error());
        stop();
        return why;
    }
    // Read back from the source, since either the wanted or the preferred format may be in use.
    format_ = input_->format();
    QObject::connect(io_, &QIODevice::readyRead, input_.get(), [this] {
        const QByteArray bytes = io_->readAll();
        if (!bytes.isEmpty()) sink_.audio(bytes.constData(), bytes.size());
    });
    // Only a stop with an error is reported; one without an error passes silently.
    QObject::connect(input_.get(), &QAudioSource::stateChanged, input_.get(), [this](QAudio::State state) {
        if (state == QAudio::StoppedState && input_->error() != QAudio::NoError)
            sink_.failed(sentence(input_->error()));
    });
    return std::nullopt;
}

void Microphone::stop() {
    if (!input_) return;
    // Cut before the source is stopped, so that our own stop does not come back through
    // stateChanged as a failure.
    QObject::disconnect(input_.get(), nullptr, nullptr, nullptr);
    // This connection has io_ as its sender, so the line above does not cover it.
    if (io_) QObject::disconnect(io_, nullptr, input_.get(), nullptr);
    input_->stop();
    input_.reset();
    // The source owned the device behind io_, so the pointer is void once the source is gone.
    io_ = nullptr;
    sink_ = {};
}

// ---- Recording ------------------------------------------------------------------

std::optional<std::pair<QAudioFormat, QByteArray>> readWave(const QByteArray& file, QString* error) {
    // Walks the chunks of a RIFF file until the first data chunk and returns its bytes with the
    // format read before it. Unknown chunks are skipped, and error may be null.
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    const qsizetype size = file.size();
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return fail(QStringLiteral("The recording is not a WAV file."));
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= size) {
        const uchar* head = bytes + at;
        const qsizetype length = qFromLittleEndian<quint32>(head + 4);
        const qsizetype body = at + 8;
        // Compared with what is left, not added to the offset. In a file of 100 bytes the first
        // chunk's body starts at 20, so its length may be at most 80.
        if (length > size - body) return fail(QStringLiteral("The recording is cut short."));
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // The sample width is read from bytes 14 and 15, so a shorter chunk cannot be used.
            if (length < 16) return fail(unsupportedFormat);
            const uchar* f = bytes + body;
            int tag = qFromLittleEndian<quint16>(f);
            const int channels = qFromLittleEndian<quint16>(f + 2);
            // A value beyond the range of int turns negative here and is refused as a rate below
            // 4000.
            const int rate = int(qFromLittleEndian<quint32>(f + 4));
            const int bits = qFromLittleEndian<quint16>(f + 14);
            // The extensible form names its sample kind in its sub-format.
            if (tag == 0xFFFE && length >= 26) tag = qFromLittleEndian<quint16>(f + 24);
            // Pairs not named below stay Unknown and are refused, such as tag 1 with 24 bits, or
            // an extensible chunk under 26 bytes, whose tag is still 0xFFFE.
            QAudioFormat::SampleFormat kind = QAudioFormat::Unknown;
            if (tag == 1 && bits == 8) kind = QAudioFormat::UInt8;
            if (tag == 1 && bits == 16) kind = QAudioFormat::Int16;
            if (tag == 1 && bits == 32) kind = QAudioFormat::Int32;
            if (tag == 3 && bits == 32) kind = QAudioFormat::Float;
            if (kind == QAudioFormat::Unknown || channels < 1 || channels > 16 || rate < 4000 ||
                rate > 384000)
                return fail(unsupportedFormat);
            format.emplace();
            format->setSampleFormat(kind);
            format->setChannelCount(channels);
            format->setSampleRate(rate);
        } else if (std::memcmp(head, "data", 4) == 0) {
            // The format chunk must come first, as the data cannot be read without it.
            if (!format) return fail(unsupportedFormat);
            return std::make_pair(*format, file.mid(body, length));
        }
        // Chunks start at even offsets: a body of 5 bytes is followed by one of padding, so the
        // step is 6.
        at = body + length + (length & 1);
    }
    return fail(QStringLiteral("The recording holds no sound."));
}

Recording::Recording(QString path, bool realTime) : path_(std::move(path)), realTime_(realTime) {}

Recording::~Recording() {
    stop();
}

std::optional<QString> Recording::missing() const {
    if (!QFileInfo(path_).isReadable()) return QStringLiteral("The recording was not found.");
    return std::nullopt;
}

// Counts whole frames of the data last loaded, which stop() leaves in place. For 16-bit mono at
// 16000 Hz, 32000 bytes are 16000 frames, or 1 second.
double Recording::seconds() const {
    const int frame = format_.bytesPerFrame();
    return frame > 0 ? double(data_.size() / frame) / format_.sampleRate() : 0;
}

std::optional<QString> Recording::start(Sink sink) {
    stop();
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("The recording could not be opened.");
    if (file.size() > maxBytes) return QStringLiteral("The recording is too long.");
    // The read has its own bound, in case the file grows after the size check.
    const QByteArray bytes = file.read(maxBytes);
    if (bytes.startsWith("RIFF")) {
        QString why;
        auto wave = readWave(bytes, &why);
        if (!wave) return why;
        format_ = wave->first;
        data_ = wave->second;
    } else {
        // Without a RIFF header the whole file is taken as bare 16-bit mono samples at the
        // recogniser's rate.
        format_ = QAudioFormat();
        format_.setSampleFormat(QAudioFormat::Int16);
        format_.setChannelCount(1);
        format_.setSampleRate(SpeechAudio::rate);
        data_ = bytes;
    }
    // A tenth of a second in whole frames: at 16000 Hz in 16-bit mono, 1600 frames of 2 bytes make
    // 3200. It must not be 0, or next() would never reach the end.
    piece_ = std::max<qsizetype>(1, format_.sampleRate() / 10) * format_.bytesPerFrame();
    at_ = 0;
    sink_ = std::move(sink);
    timer_ = std::make_unique<QTimer>();
    // 100 ms matches the length of a piece; 0 sends the next piece as soon as the event loop is
    // free.
    timer_->setInterval(realTime_ ? 100 : 0);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { next(); });
    timer_->start();
    return std::nullopt;
}

void Recording::next() {
    if (at_ >= data_.size()) {
        // The timer stops first, so ended() is called once. It comes one tick after the last
        // piece, or on the first tick if there is no data.
        timer_->stop();
        sink_.ended();
        return;
    }
    const qsizetype n = std::min(piece_, data_.size() - at_);
    const qsizetype from = at_;
    // Moved on before the hand-over, so that nothing here is written after the sink has run.
    at_ += n;
    sink_.audio(data_.constData() + from, n);
}

void Recording::stop() {
    timer_.reset();
    sink_ = {};
}

// ---- SpeechAudio ----------------------------------------------------------------

SpeechAudio::SpeechAudio(const QAudioFormat& from)
    : sampleFormat_(from.sampleFormat()), channels_(from.channelCount()) {
    switch (sampleFormat_) {
        case QAudioFormat::UInt8:
            bytesPerSample_ = 1;
            break;
        case QAudioFormat::Int16:
            bytesPerSample_ = 2;
            break;
        case QAudioFormat::Int32:
        case QAudioFormat::Float:
            bytesPerSample_ = 4;
            break;
        default:
            // Leaves before the frame size and input rate are assigned; convert() does nothing for
            // a format that is not supported.
            return;
    }
    if (channels_ < 1 || from.sampleRate() <= 0) return;
    bytesPerFrame_ = bytesPerSample_ * channels_;
    inRate_ = from.sampleRate();
}

// Scales each kind to about -1 to 1. Unsigned 8-bit sound has its middle at 128, so 0 gives -1,
// 128 gives 0 and 255 gives about 0.99.
float SpeechAudio::sample(const char* at) const {
    switch (sampleFormat_) {
        case QAudioFormat::UInt8:
            return (float(uchar(*at)) - 128.0f) / 128.0f;
        case QAudioFormat::Int16:
            return float(qFromLittleEndian<qint16>(at)) / 32768.0f;
        case QAudioFormat::Int32:
            return float(double(qFromLittleEndian<qint32>(at)) / 2147483648.0);
        case QAudioFormat::Float: {
            const float v = qFromLittleEndian<float>(at);
            // A single NaN or infinity would spoil every average or interpolation it enters, so it
            // counts as silence.
            return std::isfinite(v) ? v : 0.0f;
        }
        default:
            return 0;
    }
}

void SpeechAudio::convert(const char* data, qsizetype bytes, std::vector<std::int16_t>& out) {
    if (!supported() || bytes <= 0) return;
    // Whole frames only; a frame split between pieces waits for its rest.
    QByteArray joined;
    if (!partial_.isEmpty()) {
        joined = partial_ + QByteArray(data, bytes);
        partial_.clear();
        // data now points into joined, which is declared outside this block so that it lasts
        // through the loop below.
        data = joined.constData();
        bytes = joined.size();
    }
    const qsizetype frames = bytes / bytesPerFrame_;
    // For 16-bit stereo a frame has 4 bytes, so a piece of 10 gives 2 frames and leaves 2 bytes
    // here for the next call.
    partial_ = QByteArray(data + frames * bytesPerFrame_, bytes - frames * bytesPerFrame_);
    mono_.reserve(mono_.size() + std::size_t(frames));
    for (qsizetype f = 0; f < frames; ++f) {
        const char* frame = data + f * bytesPerFrame_;
        float sum = 0;
        for (int c = 0; c < channels_; ++c) sum += sample(frame + c * bytesPerSample_);
        mono_.push_back(sum / float(channels_));
    }

    // Positions are kept as input samples times the output rate, so that
    // every step is exact and the pieces' boundaries change nothing.
    const std::int64_t in = inRate_, outRate = rate;
    const auto size = std::int64_t(mono_.size());
    auto put = [&out](float v) {
        // Full scale 1.0 becomes 32768, one more than 16 bits can hold, so it is clamped to 32767.
        // Float input beyond full scale is cut the same way.
        const float scaled = std::round(v * 32768.0f);
        out.push_back(std::int16_t(std::clamp(scaled, -32768.0f, 32767.0f)));
    };
    while (true) {
        if (in > outRate) {
            // Going down in rate, each output is the mean of the input samples around its
            // position. From 48000 to 16000, position 0 takes samples 0 and 1, and position 48000
            // takes 2 to 4. Each window starts where the last one ended, so no sample is skipped
            // or used twice.
            const std::int64_t lo = std::max<std::int64_t>(0, ceilDiv(2 * position_ - in, 2 * outRate));
            const std::int64_t hi = ceilDiv(2 * position_ + in, 2 * outRate);
            // The window reaches past the samples at hand, so this output waits for the next
            // piece.
            if (hi > size) break;
            float sum = 0;
            for (std::int64_t i = lo; i < hi; ++i) sum += mono_[std::size_t(i)];
            put(hi > lo ? sum / float(hi - lo) : 0.0f);
        } else {
            // Going up, the output lies on the line between two neighbours. From 8000 to 16000,
            // position 8000 gives i = 0 and rest = 8000, halfway between samples 0 and 1. With
            // equal rates rest stays 0 and samples pass unchanged.
            const std::int64_t i = position_ / outRate;
            const std::int64_t rest = position_ - i * outRate;
            // An exact hit needs sample i alone; anything between also needs the one after it.
            if (rest == 0 ? i >= size : i + 1 >= size) break;
            const float a = mono_[std::size_t(i)];
            put(rest == 0 ? a : a + (mono_[std::size_t(i + 1)] - a) * float(rest) / float(outRate));
        }
        position_ += in;
    }
    // Drop what no later output sample reads.
    const std::int64_t keep = in > outRate
                                  ? std::max<std::int64_t>(0, ceilDiv(2 * position_ - in, 2 * outRate))
                                  : position_ / outRate;
    const std::int64_t drop = std::min(keep, size);
    mono_.erase(mono_.begin(), mono_.begin() + drop);
    // Positions count from the front of mono_, so they move back with it. After 4 samples at 48000
    // to 16000, 2 are dropped and position 48000 becomes 16000, whose window of samples 0 to 2 is
    // the former 2 to 4.
    position_ -= drop * outRate;
}

}  // namespace quillmere
