// Dictation: the driver's states with a scripted backend (start, partial and
// final results, errors, a stop or a second press while starting, the last
// words handed over after a press, the time and length limits), the
// conversion of any sound format to what the recogniser takes, WAV files,
// recordings recognised for real through the same path as the microphone
// (also shaped as a microphone hands them over, and stopped mid-sentence),
// and devices that come and go without a signal.
#include <gtest/gtest.h>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "quillmere/dictation/SoundSource.h"
#include "quillmere/dictation/SphinxDictation.h"
#include "quillmere/parts/VoiceInput.h"

using namespace quillmere;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A backend that records what the driver asks of it and answers when told.
class Scripted : public DictationBackend {
public:
    std::optional<QString> unavailable() const override { return reason; }
    void start(Deliver d, Opened o) override {
        ++starts;
        deliver = std::move(d);
        opened = std::move(o);
    }
    void stop() override { ++stops; }
    void finish() override { ++finishes; }
    void watch(std::function<void()> c) override { changed = std::move(c); }

    void open(std::optional<QString> failure = std::nullopt) {
        opened(failure);
        settle();
    }
    void send(Result result) {
        deliver(std::move(result));
        settle();
    }

    std::optional<QString> reason;
    int starts = 0, stops = 0, finishes = 0;
    Deliver deliver;
    Opened opened;
    std::function<void()> changed;
};

struct Driven {
    Scripted* backend;
    std::unique_ptr<VoiceInput> voice;
    QStringList seen;
    VoiceInput::TextHandler handler() {
        return [this](const QString& text) { seen << text; };
    }
};

std::unique_ptr<Driven> driven() {
    auto d = std::make_unique<Driven>();
    auto owned = std::make_unique<Scripted>();
    d->backend = owned.get();
    d->voice = std::make_unique<VoiceInput>(std::move(owned));
    return d;
}

TEST(VoiceInputDriver, ListensOnceOpenedAndHandsOverTheWholeTextOfEachResult) {
    auto d = driven();
    QSignalSpy changes(d->voice.get(), &VoiceInput::listeningChanged);
    d->voice->toggle(d->handler());
    EXPECT_TRUE(d->voice->starting());
    EXPECT_FALSE(d->voice->listening());
    d->backend->open();
    EXPECT_TRUE(d->voice->listening());
    EXPECT_EQ(changes.count(), 1);
    d->backend->send({QStringLiteral("go"), false, false});
    d->backend->send({std::nullopt, false, false});  // nothing, and no stop
    EXPECT_TRUE(d->voice->listening());
    d->backend->send({QStringLiteral("go forward"), false, false});
    d->backend->send({QStringLiteral("go forward ten meters"), true, false});
    EXPECT_EQ(d->seen, (QStringList{"go", "go forward", "go forward ten meters"}));
    EXPECT_FALSE(d->voice->listening());
    EXPECT_GE(d->backend->stops, 1);
    EXPECT_EQ(changes.count(), 2);

    // The next dictation is a new one; the old one's late results are dropped.
    auto oldDeliver = d->backend->deliver;
    d->voice->toggle(d->handler());
    d->backend->open();
    EXPECT_EQ(d->backend->starts, 2);
    oldDeliver({QStringLiteral("stale"), false, false});
    settle();
    EXPECT_EQ(d->seen.back(), "go forward ten meters");
}

TEST(VoiceInputDriver, APressWhileListeningHandsOverTheLastWordsBeforeItStops) {
    auto d = driven();
    QSignalSpy changes(d->voice.get(), &VoiceInput::listeningChanged);
    d->voice->toggle(d->handler());
    d->backend->open();
    d->backend->send({QStringLiteral("go forward"), false, false});
    const int stopsBefore = d->backend->stops;
    d->voice->toggle(d->handler());
    // The recogniser is asked for its last pass, not told to drop it.
    EXPECT_EQ(d->backend->finishes, 1);
    EXPECT_EQ(d->backend->stops, stopsBefore);
    EXPECT_TRUE(d->voice->finishing());
    EXPECT_TRUE(d->voice->listening());
    EXPECT_EQ(changes.count(), 1);
    // Another press while the last words come changes nothing.
    d->voice->toggle(d->handler());
    EXPECT_EQ(d->backend->finishes, 1);
    EXPECT_EQ(d->backend->starts, 1);
    d->backend->send({QStringLiteral("go forward ten meters"), true, false});
    EXPECT_EQ(d->seen, (QStringList{"go forward", "go forward ten meters"}));
    EXPECT_FALSE(d->voice->listening());
    EXPECT_FALSE(d->voice->finishing());
    EXPECT_EQ(changes.count(), 2);

    // A recogniser that never answers is given up after a while; what it
    // sends later is dropped.
    d->voice->setFinishLimit(std::chrono::milliseconds(50));
    d->voice->toggle(d->handler());
    d->backend->open();
    d->voice->finish();
    ASSERT_TRUE(d->voice->finishing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->voice->listening(); }, 5000));
    d->backend->send({QStringLiteral("too late"), true, false});
    EXPECT_EQ(d->seen.back(), "go forward ten meters");
    // Sending the message stops at once instead: nothing more comes in.
    d->voice->toggle(d->handler());
    d->backend->open();
    const int finishes = d->backend->finishes;
    d->voice->stop();
    EXPECT_EQ(d->backend->finishes, finishes);
    EXPECT_FALSE(d->voice->listening());
    d->backend->send({QStringLiteral("dropped"), true, false});
    EXPECT_EQ(d->seen.back(), "go forward ten meters");
}

TEST(VoiceInputDriver, AnErrorStopsAfterHandingOverItsText) {
    auto d = driven();
    d->voice->toggle(d->handler());
    d->backend->open();
    d->backend->send({QStringLiteral("hello"), false, false});
    d->backend->send({QStringLiteral("hello there"), false, true});
    EXPECT_EQ(d->seen, (QStringList{"hello", "hello there"}));
    EXPECT_FALSE(d->voice->listening());
    // A further result after the stop changes nothing.
    d->backend->send({QStringLiteral("hello there again"), false, false});
    EXPECT_EQ(d->seen.size(), 2);
}

TEST(VoiceInputDriver, StopWhileStartingLeavesNothingRunning) {
    auto d = driven();
    QSignalSpy changes(d->voice.get(), &VoiceInput::listeningChanged);
    d->voice->toggle(d->handler());
    d->voice->stop();
    EXPECT_FALSE(d->voice->starting());
    EXPECT_EQ(d->backend->stops, 1);
    // The device answers late: the dictation was already given up.
    d->backend->open();
    d->backend->send({QStringLiteral("late"), false, false});
    EXPECT_FALSE(d->voice->listening());
    EXPECT_TRUE(d->seen.isEmpty());
    EXPECT_EQ(changes.count(), 0);
    // Stopping when nothing runs is harmless, twice as once.
    d->voice->stop();
    d->voice->stop();
    EXPECT_EQ(changes.count(), 0);
    // And a new press starts cleanly.
    d->voice->toggle(d->handler());
    d->backend->open();
    EXPECT_TRUE(d->voice->listening());
    EXPECT_EQ(d->backend->starts, 2);
    d->voice->stop();

    // A second press while the recogniser loads gives the start up, and
    // starts nothing more.
    QSignalSpy starting(d->voice.get(), &VoiceInput::startingChanged);
    const int stops = d->backend->stops;
    d->voice->toggle(d->handler());
    EXPECT_TRUE(d->voice->starting());
    d->voice->toggle(d->handler());
    EXPECT_FALSE(d->voice->starting());
    EXPECT_EQ(d->backend->starts, 3);
    EXPECT_EQ(d->backend->stops, stops + 1);
    EXPECT_EQ(starting.count(), 2);
    d->backend->open();
    d->backend->send({QStringLiteral("after the cancel"), false, false});
    EXPECT_FALSE(d->voice->listening());
    EXPECT_EQ(d->seen, QStringList{});
}

TEST(VoiceInputDriver, ADictationEndsItselfAfterItsTimeLimit) {
    EXPECT_EQ(dictationLimit, std::chrono::minutes(5));
    auto d = driven();
    d->voice->setTimeLimit(std::chrono::milliseconds(60));
    d->voice->toggle(d->handler());
    d->backend->open();
    ASSERT_TRUE(d->voice->listening());
    // At the limit the last words are asked for, and handed over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->backend->finishes == 1; }, 5000));
    d->backend->send({QStringLiteral("the last words"), true, false});
    EXPECT_EQ(d->seen, QStringList{"the last words"});
    EXPECT_FALSE(d->voice->listening());
}

TEST(VoiceInputDriver, TextIsCutAtTheLimitAndTheDictationEndsThere) {
    struct Case {
        QString text;
        QString handed;
        bool ends;
    };
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    const std::vector<Case> cases = {
        {QStringLiteral("short"), QStringLiteral("short"), false},
        {QStringLiteral("exactly10!"), QStringLiteral("exactly10!"), true},
        {QStringLiteral("one two three four"), QStringLiteral("one two th"), true},
        // Never half a character.
        {QStringLiteral("abcdefghi") + smile, QStringLiteral("abcdefghi"), true},
    };
    for (const auto& c : cases) {
        auto d = driven();
        d->voice->setTextLimit(10);
        d->voice->toggle(d->handler());
        d->backend->open();
        d->backend->send({c.text, false, false});
        EXPECT_EQ(d->seen, QStringList{c.handed}) << c.text.toStdString();
        EXPECT_EQ(d->voice->listening(), !c.ends) << c.text.toStdString();
    }
}

TEST(VoiceInputDriver, ResultsQueuedForADriverThatIsGoneAreDropped) {
    auto d = driven();
    d->voice->toggle(d->handler());
    d->backend->open();
    auto deliver = d->backend->deliver;
    deliver({QStringLiteral("in flight"), false, false});
    d->voice.reset();
    settle();
    EXPECT_TRUE(d->seen.isEmpty());
}

// ---- Sound conversion ---------------------------------------------------------

QAudioFormat formatOf(QAudioFormat::SampleFormat kind, int channels, int rate) {
    QAudioFormat f;
    f.setSampleFormat(kind);
    f.setChannelCount(channels);
    f.setSampleRate(rate);
    return f;
}

template <typename T>
QByteArray bytesOf(const std::vector<T>& values) {
    QByteArray out(qsizetype(values.size() * sizeof(T)), '\0');
    for (std::size_t i = 0; i < values.size(); ++i) qToLittleEndian(values[i], out.data() + i * sizeof(T));
    return out;
}

std::vector<std::int16_t> converted(const QAudioFormat& format, const QByteArray& bytes, qsizetype piece) {
    SpeechAudio audio(format);
    std::vector<std::int16_t> out;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        audio.convert(bytes.constData() + at, std::min(piece, bytes.size() - at), out);
    return out;
}

TEST(SpeechAudioConversion, SixteenKilohertzMonoPassesUnchangedInAnyPieces) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back(std::int16_t((i * 977) % 65536 - 32768));
    const QByteArray bytes = bytesOf(samples);
    for (qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(320), bytes.size()})
        EXPECT_EQ(converted(formatOf(QAudioFormat::Int16, 1, 16000), bytes, piece), samples) << piece;
}

// A tone of `hz` at a quarter of full scale, `seconds` long, in each format.
QByteArray tone(const QAudioFormat& f, double hz, double seconds, bool oppositeChannels = false) {
    const int frames = int(f.sampleRate() * seconds);
    QByteArray out;
    for (int i = 0; i < frames; ++i) {
        const double v = 0.25 * std::sin(2 * M_PI * hz * i / f.sampleRate());
        for (int c = 0; c < f.channelCount(); ++c) {
            const double s = oppositeChannels && c % 2 ? -v : v;
            char buf[4];
            switch (f.sampleFormat()) {
                case QAudioFormat::UInt8:
                    out.append(char(uchar(std::lround(128 + s * 127))));
                    break;
                case QAudioFormat::Int16:
                    qToLittleEndian(qint16(std::lround(s * 32767)), buf);
                    out.append(buf, 2);
                    break;
                case QAudioFormat::Int32:
                    qToLittleEndian(qint32(std::llround(s * 2147483647.0)), buf);
                    out.append(buf, 4);
                    break;
                case QAudioFormat::Float:
                    qToLittleEndian(float(s), buf);
                    out.append(buf, 4);
                    break;
                default:
                    break;
            }
        }
    }
    return out;
}

TEST(SpeechAudioConversion, EveryFormatBecomesTheSameToneAtSixteenKilohertz) {
    struct Case {
        QAudioFormat format;
        double tolerance;  // of full scale
    };
    const std::vector<Case> cases = {
        {formatOf(QAudioFormat::Int16, 2, 48000), 0.01}, {formatOf(QAudioFormat::Float, 2, 48000), 0.01},
        {formatOf(QAudioFormat::Int32, 1, 44100), 0.02}, {formatOf(QAudioFormat::Float, 6, 96000), 0.01},
        {formatOf(QAudioFormat::UInt8, 1, 8000), 0.03},  {formatOf(QAudioFormat::Int16, 1, 22050), 0.02},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.format.sampleRate()) + " Hz, " +
                                 std::to_string(c.format.channelCount()) + " channels, kind " +
                                 std::to_string(int(c.format.sampleFormat()));
        const QByteArray bytes = tone(c.format, 300, 0.5);
        const auto whole = converted(c.format, bytes, bytes.size());
        // A second's worth of the input's rate is a second at 16 kHz.
        EXPECT_NEAR(double(whole.size()), 8000.0, 2.0) << name;
        double worst = 0;
        for (std::size_t n = 2; n + 2 < whole.size(); ++n) {
            const double expected = 0.25 * std::sin(2 * M_PI * 300 * double(n) / 16000.0);
            worst = std::max(worst, std::abs(whole[n] / 32768.0 - expected));
        }
        EXPECT_LT(worst, c.tolerance) << name;
        // Pieces that split frames and samples give the very same samples.
        EXPECT_EQ(converted(c.format, bytes, 7), whole) << name;
        EXPECT_EQ(converted(c.format, bytes, 4096 + 3), whole) << name;
    }
}

TEST(SpeechAudioConversion, ChannelsAreAveragedNotPicked) {
    const QAudioFormat stereo = formatOf(QAudioFormat::Int16, 2, 16000);
    const auto out = converted(stereo, tone(stereo, 300, 0.1, true), 64);
    ASSERT_EQ(out.size(), 1600u);
    for (auto s : out) ASSERT_LE(std::abs(s), 1);
}

TEST(SpeechAudioConversion, UnknownFormatsAreRefused) {
    EXPECT_FALSE(SpeechAudio(QAudioFormat()).supported());
    EXPECT_FALSE(SpeechAudio(formatOf(QAudioFormat::Int16, 0, 16000)).supported());
    EXPECT_FALSE(SpeechAudio(formatOf(QAudioFormat::Int16, 1, 0)).supported());
    EXPECT_TRUE(SpeechAudio(formatOf(QAudioFormat::Float, 2, 48000)).supported());
}

// ---- WAV files --------------------------------------------------------------------

QByteArray wave(int tag, int channels, int rate, int bits, const QByteArray& sound, qint64 claimed = -1) {
    auto u16 = [](int v) {
        char b[2];
        qToLittleEndian(quint16(v), b);
        return QByteArray(b, 2);
    };
    auto u32 = [](qint64 v) {
        char b[4];
        qToLittleEndian(quint32(v), b);
        return QByteArray(b, 4);
    };
    QByteArray fmt = u16(tag) + u16(channels) + u32(rate) + u32(qint64(rate) * channels * bits / 8) +
                     u16(channels * bits / 8) + u16(bits);
    QByteArray body = "WAVE" + QByteArray("LIST") + u32(3) + "abc" + QByteArray(1, '\0') + "fmt " +
                      u32(fmt.size()) + fmt + "data" + u32(claimed >= 0 ? claimed : sound.size()) + sound;
    return "RIFF" + u32(body.size()) + body;
}

TEST(WaveFiles, FormatAndSoundAreReadAndBadFilesSaySo) {
    const QByteArray sound(400, '\x01');
    QString error;
    auto read = readWave(wave(3, 2, 48000, 32, sound), &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->first.sampleFormat(), QAudioFormat::Float);
    EXPECT_EQ(read->first.channelCount(), 2);
    EXPECT_EQ(read->first.sampleRate(), 48000);
    EXPECT_EQ(read->second, sound);

    struct Case {
        QByteArray file;
        QString error;
    };
    const std::vector<Case> cases = {
        {QByteArray("not a wave at all"), "The recording is not a WAV file."},
        {wave(1, 1, 16000, 24, sound), "The recording's sound format is not supported."},
        {wave(1, 0, 16000, 16, sound), "The recording's sound format is not supported."},
        {wave(1, 1, 16000, 16, sound, 0xFFFFFFFFLL), "The recording is cut short."},
        {wave(1, 1, 16000, 16, sound).left(60), "The recording is cut short."},
        {wave(1, 1, 16000, 16, sound).left(48), "The recording holds no sound."},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(readWave(c.file, &error));
        EXPECT_EQ(error, c.error);
    }
}

// ---- Recognised for real ------------------------------------------------------------

// Passes a source through, noting the threads it is started and read on.
class Watched : public SoundSource {
public:
    explicit Watched(std::unique_ptr<SoundSource> inner) : inner_(std::move(inner)) {}
    std::optional<QString> missing() const override { return inner_->missing(); }
    std::optional<QString> start(Sink sink) override {
        threads.push_back(QThread::currentThread());
        auto audio = sink.audio;
        sink.audio = [this, audio](const char* data, qsizetype bytes) {
            if (QThread::currentThread() != threads.front()) strayRead = true;
            audio(data, bytes);
        };
        return inner_->start(std::move(sink));
    }
    QAudioFormat format() const override { return inner_->format(); }
    void stop() override { inner_->stop(); }

    std::vector<QThread*> threads;
    bool strayRead = false;

private:
    std::unique_ptr<SoundSource> inner_;
};

QString recordings() {
    return QString::fromUtf8(SPHINX_TEST_DATA);
}

// Why the recogniser cannot be tried here, if it cannot.
std::optional<std::string> notInstalled() {
    if (!SphinxDictation::installed(SphinxDictation::defaultModel()))
        return "PocketSphinx's American English model is not installed (pocketsphinx-en-us)";
    if (!QFileInfo(recordings() + "/goforward.raw").isFile())
        return "PocketSphinx's test recordings are not installed (pocketsphinx-testdata)";
    return std::nullopt;
}

// The recording of "go forward ten meters" as a 48 kHz stereo float WAV, as a
// sound server tends to hand over a microphone.
QString asWideFloatWave(const QString& raw, const QString& folder) {
    QFile in(raw);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray mono = in.readAll();
    QByteArray sound;
    for (qsizetype i = 0; i + 1 < mono.size(); i += 2) {
        const float v = float(qFromLittleEndian<qint16>(mono.constData() + i)) / 32768.0f;
        char b[4];
        qToLittleEndian(v, b);
        for (int k = 0; k < 6; ++k) sound.append(b, 4);  // three frames of two channels
    }
    const QString path = folder + "/goforward-48k-stereo.wav";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(wave(3, 2, 48000, 32, sound));
    return path;
}

TEST(DictationRecogniser, ARecordingIsHeardThroughTheMicrophonesPath) {
    if (auto why = notInstalled()) GTEST_SKIP() << *why;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<QString> files = {recordings() + "/goforward.raw",
                                        asWideFloatWave(recordings() + "/goforward.raw", folder.path())};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        auto owned = std::make_unique<Watched>(std::make_unique<Recording>(file));
        Watched* source = owned.get();
        VoiceInput voice(std::make_unique<SphinxDictation>(std::move(owned)));
        ASSERT_EQ(voice.unavailable(), std::nullopt);
        QStringList seen;
        bool onGui = true;
        voice.toggle([&](const QString& text) {
            seen << text;
            onGui = onGui && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return voice.listening(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.listening(); }, 60000));
        ASSERT_GE(seen.size(), 2) << seen.join(" | ").toStdString();
        const QString final = seen.back();
        for (const char* word : {"go", "forward", "ten", "meters"})
            EXPECT_TRUE(final.split(' ').contains(QString::fromLatin1(word))) << final.toStdString();
        // A partial result came first, with fewer words than the whole.
        EXPECT_LT(seen.front().split(' ').size(), final.split(' ').size()) << seen.join(" | ").toStdString();
        EXPECT_TRUE(onGui);
        ASSERT_EQ(source->threads.size(), 1u);
        EXPECT_NE(source->threads.front(), QCoreApplication::instance()->thread());
        EXPECT_FALSE(source->strayRead);
    }
}

TEST(DictationRecogniser, StoppingWhileTheModelLoadsHandsNothingOver) {
    if (auto why = notInstalled()) GTEST_SKIP() << *why;
    VoiceInput voice(
        std::make_unique<SphinxDictation>(std::make_unique<Recording>(recordings() + "/goforward.raw")));
    QStringList seen;
    voice.toggle([&](const QString& text) { seen << text; });
    voice.stop();
    QTest::qWait(1500);
    EXPECT_FALSE(voice.listening());
    EXPECT_TRUE(seen.isEmpty());
    // A second dictation on the same backend runs to its end.
    voice.toggle([&](const QString& text) { seen << text; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.listening(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.listening(); }, 60000));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.back().contains("forward")) << seen.back().toStdString();
}

TEST(DictationRecogniser, WhatCannotBeHeardSaysWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // No model: unavailable, with the reason.
    SphinxDictation noModel(std::make_unique<Recording>(recordings() + "/goforward.raw"), folder.path());
    EXPECT_EQ(noModel.unavailable(),
              std::optional<QString>("The speech model for American English is not installed."));
    if (auto why = notInstalled()) GTEST_SKIP() << *why;
    // No recording: the source's own reason.
    SphinxDictation gone(std::make_unique<Recording>(folder.path() + "/none.wav"));
    EXPECT_EQ(gone.unavailable(), std::optional<QString>("The recording was not found."));
    // A source that fails to open: its sentence becomes the reason.
    const QString bad = folder.path() + "/bad.wav";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("RIFF\x10\0\0\0WAVEjunk\x64\0\0\0", 20));
    }
    VoiceInput voice(std::make_unique<SphinxDictation>(std::make_unique<Recording>(bad)));
    EXPECT_EQ(voice.unavailable(), std::nullopt);
    voice.toggle([](const QString&) { ADD_FAILURE() << "nothing to hear"; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.unavailable().has_value(); }, 60000));
    EXPECT_FALSE(voice.listening());
    EXPECT_EQ(voice.unavailable(), std::optional<QString>("The recording is cut short."));
}

// The recording of "go forward ten meters" as a microphone hands it over: 48
// kHz stereo, made from the 16 kHz recording by interpolation, a little
// louder, with a little noise of its own on each channel.
QString asMicrophone(const QString& raw, const QString& folder) {
    QFile in(raw);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = in.readAll();
    std::vector<double> mono;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        mono.push_back(qFromLittleEndian<qint16>(bytes.constData() + i) / 32768.0);
    std::uint32_t seed = 1;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5) * 0.03;
    };
    QByteArray sound;
    for (std::size_t i = 0; i + 1 < mono.size() * 3; ++i) {
        const std::size_t at = i / 3;
        const double part = double(i % 3) / 3.0;
        const double next = at + 1 < mono.size() ? mono[at + 1] : mono[at];
        const double v = 1.5 * (mono[at] + (next - mono[at]) * part);
        for (int channel = 0; channel < 2; ++channel) {
            char b[2];
            qToLittleEndian(qint16(std::clamp(std::lround((v + noise()) * 32767), -32768L, 32767L)), b);
            sound.append(b, 2);
        }
    }
    const QString path = folder + "/goforward-microphone.wav";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(wave(1, 2, 48000, 16, sound));
    return path;
}

// One whole dictation of a recording on a new recogniser; every text handed over.
QStringList dictate(const QString& file) {
    VoiceInput voice(std::make_unique<SphinxDictation>(std::make_unique<Recording>(file)));
    QStringList seen;
    voice.toggle([&](const QString& text) { seen << text; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return voice.listening(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !voice.listening(); }, 60000));
    return seen;
}

TEST(DictationRecogniser, TheFirstSentenceFromAMicrophoneIsHeardRight) {
    if (auto why = notInstalled()) GTEST_SKIP() << *why;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = asMicrophone(recordings() + "/goforward.raw", folder.path());
    ASSERT_FALSE(file.isEmpty());
    // The first recogniser of the process knows nothing of this microphone.
    SphinxDictation::forgetCalibration();
    const QStringList first = dictate(file);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.back().toStdString(), "go forward ten meters") << first.join(" | ").toStdString();
    // A panel opened later starts from what the first one learnt.
    const QStringList later = dictate(file);
    ASSERT_FALSE(later.isEmpty());
    EXPECT_EQ(later.back().toStdString(), "go forward ten meters") << later.join(" | ").toStdString();
    EXPECT_EQ(later.front().split(' ').front().toStdString(), "go") << later.join(" | ").toStdString();
}

TEST(DictationRecogniser, AStopHandsOverTheWordsSaidLast) {
    if (auto why = notInstalled()) GTEST_SKIP() << *why;
    // Played at the pace of speech: the press comes while words are said.
    VoiceInput voice(std::make_unique<SphinxDictation>(
        std::make_unique<Recording>(recordings() + "/goforward.raw", true)));
    QStringList seen;
    voice.toggle([&](const QString& text) { seen << text; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.listening(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.join(' ').contains("forward"); }, 10000))
        << seen.join(" | ").toStdString();
    const qsizetype before = seen.size();
    const QStringList heard = seen.back().split(' ');
    voice.toggle([&](const QString& text) { seen << text; });
    // Still handing over: it has not said that it stopped.
    EXPECT_TRUE(voice.listening());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.listening(); }, 10000));
    ASSERT_GT(seen.size(), before) << "no text after the press: " << seen.join(" | ").toStdString();
    const QStringList last = seen.back().split(' ');
    for (const QString& word : heard) EXPECT_TRUE(last.contains(word)) << seen.join(" | ").toStdString();
    EXPECT_GE(last.size(), heard.size());
}

// A sound source whose devices come and go the way the sound server shows
// them: only in the device list, with no word to anybody.
class Plugged : public SoundSource {
public:
    struct Devices {
        std::mutex lock;
        QString list;
        bool opens = false;
    };
    explicit Plugged(std::shared_ptr<Devices> devices) : devices_(std::move(devices)) {}
    std::optional<QString> missing() const override {
        std::lock_guard hold(devices_->lock);
        if (devices_->list.isEmpty()) return QStringLiteral("No microphone found");
        return std::nullopt;
    }
    QString devices() const override {
        std::lock_guard hold(devices_->lock);
        return devices_->list;
    }
    std::optional<QString> start(Sink) override {
        std::lock_guard hold(devices_->lock);
        if (!devices_->opens) return QStringLiteral("The microphone could not be opened.");
        return std::nullopt;
    }
    QAudioFormat format() const override { return formatOf(QAudioFormat::Int16, 1, 16000); }
    void stop() override {}

private:
    std::shared_ptr<Devices> devices_;
};

TEST(DictationRecogniser, AMicrophoneThatWouldNotOpenIsTheReasonUntilTheDevicesChange) {
    if (auto why = notInstalled()) GTEST_SKIP() << *why;
    auto devices = std::make_shared<Plugged::Devices>();
    VoiceInput voice(std::make_unique<SphinxDictation>(std::make_unique<Plugged>(devices)));
    QSignalSpy availability(&voice, &VoiceInput::availabilityChanged);
    EXPECT_EQ(voice.unavailable(), std::optional<QString>("No microphone found"));
    voice.recheck();
    EXPECT_EQ(availability.count(), 0);
    // A microphone is plugged in: the list shows it, nobody says so.
    devices->lock.lock();
    devices->list = QStringLiteral("usb-mic");
    devices->lock.unlock();
    settle();
    EXPECT_EQ(voice.unavailable(), std::optional<QString>("No microphone found"));
    voice.recheck();
    EXPECT_EQ(voice.unavailable(), std::nullopt);
    EXPECT_EQ(availability.count(), 1);
    // It will not open: that is the reason now, also on a second look.
    voice.toggle([](const QString&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.starting(); }, 60000));
    EXPECT_FALSE(voice.listening());
    EXPECT_EQ(voice.unavailable(), std::optional<QString>("The microphone could not be opened."));
    voice.recheck();
    EXPECT_EQ(voice.unavailable(), std::optional<QString>("The microphone could not be opened."));
    // Another one is plugged in: worth a try, and it opens.
    devices->lock.lock();
    devices->list = QStringLiteral("usb-mic\nheadset");
    devices->opens = true;
    devices->lock.unlock();
    voice.recheck();
    EXPECT_EQ(voice.unavailable(), std::nullopt);
    voice.toggle([](const QString&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.listening(); }, 60000));
    voice.stop();
    // Both are unplugged: no microphone again.
    devices->lock.lock();
    devices->list.clear();
    devices->lock.unlock();
    voice.recheck();
    EXPECT_EQ(voice.unavailable(), std::optional<QString>("No microphone found"));
}

// A microphone that is unplugged while it is heard: from then on it sends
// nothing and says nothing, and the device list no longer shows it, as a
// sound server shows a device that went away.
class Unplugging : public SoundSource {
public:
    explicit Unplugging(std::unique_ptr<SoundSource> inner) : inner_(std::move(inner)) {}
    std::optional<QString> missing() const override {
        if (gone) return QStringLiteral("No microphone found");
        return std::nullopt;
    }
    QString devices() const override { return gone ? QString() : QStringLiteral("usb-mic"); }
    std::optional<QString> start(Sink sink) override {
        auto audio = sink.audio;
        sink.audio = [this, audio](const char* data, qsizetype bytes) {
            if (!gone) audio(data, bytes);
        };
        // An unplugged microphone never ends its recording.
        sink.ended = [] {};
        return inner_->start(std::move(sink));
    }
    QAudioFormat format() const override { return inner_->format(); }
    void stop() override { inner_->stop(); }

    std::atomic<bool> gone{false};

private:
    std::unique_ptr<SoundSource> inner_;
};

TEST(DictationRecogniser, AMicrophoneUnpluggedWhileHeardEndsTheDictationWithItsWordsAndSaysSo) {
    if (auto why = notInstalled()) GTEST_SKIP() << *why;
    auto source =
        std::make_unique<Unplugging>(std::make_unique<Recording>(recordings() + "/goforward.raw", true));
    Unplugging& microphone = *source;
    VoiceInput voice(std::make_unique<SphinxDictation>(std::move(source)));
    QSignalSpy said(&voice, &VoiceInput::brokeOff);
    QStringList seen;
    voice.toggle([&](const QString& text) { seen << text; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.listening(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.join(' ').contains("forward"); }, 10000))
        << seen.join(" | ").toStdString();
    const QStringList heard = seen.back().split(' ');
    microphone.gone = true;
    // Nobody says so; the dictation notices by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.listening(); }, 10000));
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said.front().front().toString(),
              QStringLiteral("The microphone went away; the words heard until then are kept."));
    const QStringList last = seen.back().split(' ');
    for (const QString& word : heard) EXPECT_TRUE(last.contains(word)) << seen.join(" | ").toStdString();
    EXPECT_EQ(voice.unavailable(), std::optional<QString>("No microphone found"));
}

// A device that breaks off says why, and the words heard so far stay.
class BreakingOff : public SoundSource {
public:
    explicit BreakingOff(std::unique_ptr<SoundSource> inner) : inner_(std::move(inner)) {}
    std::optional<QString> missing() const override { return std::nullopt; }
    std::optional<QString> start(Sink sink) override {
        auto audio = sink.audio;
        auto failed = sink.failed;
        sink.audio = [this, audio, failed](const char* data, qsizetype bytes) {
            if (broken) return;
            audio(data, bytes);
            sent += bytes;
            // About two seconds in, past "go forward".
            if (sent >= 2 * 16000 * 2) {
                broken = true;
                failed(QStringLiteral("The microphone stopped sending sound."));
            }
        };
        sink.ended = [] {};
        return inner_->start(std::move(sink));
    }
    QAudioFormat format() const override { return inner_->format(); }
    void stop() override { inner_->stop(); }

private:
    std::unique_ptr<SoundSource> inner_;
    qsizetype sent = 0;
    bool broken = false;
};

TEST(DictationRecogniser, AMicrophoneThatBreaksOffHandsOverItsWordsAndSaysWhy) {
    if (auto why = notInstalled()) GTEST_SKIP() << *why;
    VoiceInput voice(std::make_unique<SphinxDictation>(
        std::make_unique<BreakingOff>(std::make_unique<Recording>(recordings() + "/goforward.raw", true))));
    QSignalSpy said(&voice, &VoiceInput::brokeOff);
    QStringList seen;
    voice.toggle([&](const QString& text) { seen << text; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.listening(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.listening(); }, 20000));
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said.front().front().toString(), QStringLiteral("The microphone stopped sending sound."));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.back().contains("forward")) << seen.join(" | ").toStdString();
}

TEST(DictationRecogniser, TheMicrophoneIsThereOrSaysWhyNot) {
    // This machine's own sound input: on a build server there is none, and
    // the reason is the one the button shows; with one, it opens and sound
    // of the format it names comes in, or it says why in one sentence.
    Microphone microphone;
    const bool present = !QMediaDevices::defaultAudioInput().isNull();
    EXPECT_EQ(microphone.missing().has_value(), !present);
    // The list the panel keeps looking at is steady while nothing changes.
    EXPECT_EQ(microphone.devices(), microphone.devices());
    qsizetype bytes = 0;
    bool failed = false;
    SoundSource::Sink sink{[&](const char*, qsizetype n) { bytes += n; }, [] {},
                           [&](const QString&) { failed = true; }};
    const std::optional<QString> failure = microphone.start(sink);
    if (!present) {
        EXPECT_EQ(microphone.missing(), std::optional<QString>("No microphone found"));
        EXPECT_EQ(failure, std::optional<QString>("No microphone found"));
        EXPECT_TRUE(microphone.devices().trimmed().isEmpty());
        return;
    }
    EXPECT_FALSE(microphone.devices().trimmed().isEmpty());
    if (failure) {
        EXPECT_TRUE(failure->endsWith('.')) << failure->toStdString();
        return;
    }
    EXPECT_TRUE(SpeechAudio(microphone.format()).supported());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes > 0 || failed; }, 5000));
    EXPECT_FALSE(failed);
    microphone.stop();
}

}  // namespace
