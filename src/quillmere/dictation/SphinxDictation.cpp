#include "quillmere/dictation/SphinxDictation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <future>
#include <mutex>
#include <vector>

#include "quillmere/dictation/SoundSource.h"
#include "quillmere/theme/Text.h"

// The recogniser's C headers, kept to this file.
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#ifndef TESSARINE_SPEECH_MODEL
#define TESSARINE_SPEECH_MODEL "/usr/share/pocketsphinx/model/en-us"
#endif

namespace quillmere {

namespace {

// A partial result is asked of the recogniser after this much speech
// (samples at 16 kHz): often enough for the words to follow the voice, rarely
// enough that asking costs little beside recognising.
constexpr std::size_t partialEvery = SpeechAudio::rate / 4;
// Text kept of one dictation; the dictation's time limit keeps it far below.
constexpr qsizetype keptText = 64 * 1024;

// The sound level the recogniser last heard, in the form it measures it (the
// mean of each cepstral coefficient), shared by every recogniser of the
// process: a new one starts from the microphone's level, not the model's.
struct Calibration {
    std::mutex lock;
    std::vector<mfcc_t> means;
};

Calibration& calibration() {
    static Calibration shared;
    return shared;
}

// A sentence longer than this (samples at 16 kHz) is not judged a second time.
constexpr std::size_t redoLimit = 30 * SpeechAudio::rate;

// One dictation's recognition. Speech is cut into utterances where the
// recogniser hears a pause, so that each search stays short however long the
// dictation; the text of the ended utterances is kept and the current one's
// best guess follows it.
class Recogniser {
public:
    ~Recogniser() { release(); }

    std::optional<QString> load(const QString& model) {
        if (ps_) return std::nullopt;
        static std::once_flag quiet;
        // The library logs every step to standard error unless told not to.
        std::call_once(quiet, [] { err_set_logfp(nullptr); });
        const QByteArray hmm = QFile::encodeName(model + QStringLiteral("/en-us"));
        const QByteArray lm = QFile::encodeName(model + QStringLiteral("/en-us.lm.bin"));
        const QByteArray dict = QFile::encodeName(model + QStringLiteral("/cmudict-en-us.dict"));
        config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                              "-dict", dict.constData(), nullptr);
        if (config_) ps_ = ps_init(config_);
        if (!ps_) {
            release();
            return QStringLiteral("The speech recogniser could not load its American English model.");
        }
        warm_ = false;
        return std::nullopt;
    }

    void release() {
        abandon();
        if (ps_) ps_free(ps_);
        if (config_) cmd_ln_free_r(config_);
        ps_ = nullptr;
        config_ = nullptr;
    }

    void begin() {
        abandon();
        done_.clear();
        shown_.clear();
        speech_ = false;
        sinceHyp_ = 0;
        if (!warm_) warm_ = takeCalibration();
        open_ = startUtterance();
    }

    // Takes samples; the whole text so far when it has changed.
    std::optional<QString> feed(const std::int16_t* samples, std::size_t count) {
        if (!open_ || count == 0) return std::nullopt;
        if (!warm_ && keep_) {
            if (heard_.size() + count > redoLimit) {
                heard_.clear();
                keep_ = false;
            } else {
                heard_.insert(heard_.end(), samples, samples + count);
            }
        }
        ps_process_raw(ps_, samples, count, FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(ps_) != 0;
        if (speech_ && !inSpeech) {
            // A pause: the utterance is done; its words join the kept text.
            done_ = joined(endUtterance());
            open_ = startUtterance();
            speech_ = false;
            sinceHyp_ = 0;
            return changed(done_);
        }
        if (!inSpeech) return std::nullopt;
        speech_ = true;
        sinceHyp_ += count;
        if (sinceHyp_ < partialEvery) return std::nullopt;
        sinceHyp_ = 0;
        return changed(joined(hypothesis()));
    }

    // Ends the dictation: the sentence in progress gets its last pass; the
    // whole text.
    QString finish() {
        if (open_) {
            open_ = false;
            done_ = joined(endUtterance());
        }
        shown_ = done_;
        return done_;
    }

    // Ends the dictation without judging what it heard last.
    void abandon() {
        if (open_) ps_end_utt(ps_);
        open_ = false;
        heard_.clear();
    }

private:
    bool startUtterance() {
        heard_.clear();
        keep_ = true;
        return ps_start_utt(ps_) == 0;
    }

    std::string hypothesis() const {
        const char* words = ps_get_hyp(ps_, nullptr);
        return words ? words : "";
    }

    // The last pass of the current utterance; its words.
    std::string endUtterance() {
        ps_end_utt(ps_);
        std::string words = hypothesis();
        if (!warm_ && keep_ && !heard_.empty()) {
            // The first sentence this recogniser hears was judged against the
            // model's idea of the sound's level, which a microphone seldom
            // matches (a word or two come out wrong); the pass that just
            // ended measured this microphone, so the sentence is judged again
            // with that.
            if (ps_start_utt(ps_) == 0) {
                ps_process_raw(ps_, heard_.data(), heard_.size(), FALSE, TRUE);
                ps_end_utt(ps_);
                words = hypothesis();
            }
        }
        heard_.clear();
        if (!qs(words).simplified().isEmpty()) {
            warm_ = true;
            keepCalibration();
        }
        return words;
    }

    cmn_t* levels() const {
        feat_t* feat = ps_get_feat(ps_);
        return feat ? feat->cmn_struct : nullptr;
    }

    bool takeCalibration() {
        cmn_t* cmn = levels();
        if (!cmn) return false;
        Calibration& shared = calibration();
        std::lock_guard hold(shared.lock);
        if (shared.means.size() != std::size_t(cmn->veclen)) return false;
        cmn_live_set(cmn, shared.means.data());
        return true;
    }

    void keepCalibration() {
        cmn_t* cmn = levels();
        if (!cmn || cmn->veclen <= 0) return;
        std::vector<mfcc_t> means(std::size_t(cmn->veclen));
        cmn_live_get(cmn, means.data());
        Calibration& shared = calibration();
        std::lock_guard hold(shared.lock);
        shared.means = std::move(means);
    }

    QString joined(const std::string& hypothesis) const {
        const QString words = qs(hypothesis).simplified();
        if (words.isEmpty() || done_.size() >= keptText) return done_;
        return done_.isEmpty() ? words : done_ + QLatin1Char(' ') + words;
    }
    std::optional<QString> changed(const QString& text) {
        if (text == shown_) return std::nullopt;
        shown_ = text;
        return text;
    }

    cmd_ln_t* config_ = nullptr;
    ps_decoder_t* ps_ = nullptr;
    QString done_;
    QString shown_;
    bool open_ = false;
    bool speech_ = false;
    // Whether the recogniser knows this microphone's level; until it does,
    // the sound of the sentence in progress is kept for a second pass.
    bool warm_ = false;
    std::vector<std::int16_t> heard_;
    bool keep_ = true;  // the sentence in progress fits in heard_
    std::size_t sinceHyp_ = 0;
};

}  // namespace

// Lives on the backend's thread: everything that touches the sound or the
// recogniser runs here, one step at a time, in the order it was asked for.
class SphinxDictation::Worker : public QObject {
public:
    Worker(SoundSource& source, QString model) : source_(source), model_(std::move(model)) {}

    void begin(int session, Deliver deliver, Opened opened) {
        end();
        if (auto why = recogniser_.load(model_)) return opened(why);
        session_ = session;
        auto failure = source_.start(SoundSource::Sink{
            [this](const char* data, qsizetype bytes) { heard(data, bytes); },
            // A source never stops from inside its own callback: finish later.
            [this, session] { later([this, session] { finish(session); }); },
            [this, session](const QString& why) { later([this, session, why] { fail(session, why); }); },
        });
        if (failure) return opened(failure);
        audio_.emplace(source_.format());
        if (!audio_->supported()) {
            source_.stop();
            return opened(QStringLiteral("The microphone's sound format is not supported."));
        }
        recogniser_.begin();
        deliver_ = std::move(deliver);
        running_ = true;
        opened(std::nullopt);
    }

    // Stops the sound and hands over the last words of the running dictation.
    void finishNow() { finish(session_); }

    void end() {
        if (!running_) return;
        running_ = false;
        source_.stop();
        recogniser_.abandon();
        deliver_ = nullptr;
    }

    void release() {
        end();
        recogniser_.release();
    }

private:
    void later(std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }

    void heard(const char* data, qsizetype bytes) {
        if (!running_) return;
        samples_.clear();
        audio_->convert(data, bytes, samples_);
        if (auto text = recogniser_.feed(samples_.data(), samples_.size())) deliver_({text, false, false});
    }

    void finish(int session) {
        if (!running_ || session != session_) return;
        // No more sound: what the sentence in progress heard is all it gets.
        source_.stop();
        const QString text = recogniser_.finish();
        Deliver deliver = deliver_;
        end();
        deliver({text.isEmpty() ? std::nullopt : std::optional<QString>(text), true, false});
    }

    // The device broke off: what was heard until then is handed over with
    // the reason.
    void fail(int session, const QString& why) {
        if (!running_ || session != session_) return;
        source_.stop();
        const QString text = recogniser_.finish();
        Deliver deliver = deliver_;
        end();
        deliver({text.isEmpty() ? std::nullopt : std::optional<QString>(text), false, true, why});
    }

    SoundSource& source_;
    QString model_;
    Recogniser recogniser_;
    std::optional<SpeechAudio> audio_;
    std::vector<std::int16_t> samples_;
    Deliver deliver_;
    int session_ = 0;
    bool running_ = false;
};

QString SphinxDictation::defaultModel() {
    return QStringLiteral(TESSARINE_SPEECH_MODEL);
}

bool SphinxDictation::installed(const QString& model) {
    return QFileInfo(model + QStringLiteral("/en-us/mdef")).isFile() &&
           QFileInfo(model + QStringLiteral("/en-us.lm.bin")).isFile() &&
           QFileInfo(model + QStringLiteral("/cmudict-en-us.dict")).isFile();
}

void SphinxDictation::forgetCalibration() {
    Calibration& shared = calibration();
    std::lock_guard hold(shared.lock);
    shared.means.clear();
}

SphinxDictation::SphinxDictation(std::unique_ptr<SoundSource> source, QString model)
    : source_(std::move(source)), model_(std::move(model)), thread_(std::make_unique<QThread>()) {
    devices_ = source_->devices();
    missing_ = reason();
    worker_ = new Worker(*source_, model_);
    thread_->setObjectName(QStringLiteral("dictation"));
    worker_->moveToThread(thread_.get());
    thread_->start();
}

SphinxDictation::~SphinxDictation() {
    QThread* gui = QThread::currentThread();
    Worker* worker = worker_;
    // The sound and the recogniser are closed where they were opened; then
    // the worker comes home to be deleted. It is handed back through a
    // standard promise: everything its thread wrote is then ordered before
    // the deletion here by a lock the thread checker sees, not only by Qt's
    // own (which it cannot see).
    std::promise<void> home;
    std::future<void> back = home.get_future();
    QMetaObject::invokeMethod(
        worker_,
        [worker, gui, &home] {
            worker->release();
            worker->moveToThread(gui);
            home.set_value();
        },
        Qt::QueuedConnection);
    back.wait();
    thread_->quit();
    thread_->wait();
    delete worker_;
}

std::optional<QString> SphinxDictation::reason() const {
    if (!installed(model_)) return QStringLiteral("The speech model for American English is not installed.");
    return source_->missing();
}

std::optional<QString> SphinxDictation::unavailable() const {
    return missing_;
}

void SphinxDictation::start(Deliver deliver, Opened opened) {
    const int session = ++sessions_;
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_,
        [worker, session, deliver = std::move(deliver), opened = std::move(opened)] {
            worker->begin(session, deliver, opened);
        },
        Qt::QueuedConnection);
}

void SphinxDictation::stop() {
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker] { worker->end(); }, Qt::QueuedConnection);
}

void SphinxDictation::finish() {
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker] { worker->finishNow(); }, Qt::QueuedConnection);
}

void SphinxDictation::watch(std::function<void()> changed) {
    changed_ = std::move(changed);
    watcher_ = std::make_unique<QObject>();
    source_->watch(watcher_.get(), [this] { recheck(); });
}

void SphinxDictation::recheck() {
    const QString now = source_->devices();
    if (now == devices_) return;
    devices_ = now;
    missing_ = reason();
    if (changed_) changed_();
}

}  // namespace quillmere
