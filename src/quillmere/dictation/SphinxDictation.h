#pragma once
// Dictation recognised on this computer by PocketSphinx with its American
// English model: no sound leaves the machine. Sound comes from a SoundSource
// (the microphone, or a recording in tests) and is converted, recognised and
// turned into text on a worker thread of the backend's own; the GUI thread
// only asks it to start and stop.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "quillmere/parts/VoiceInput.h"

class QObject;
class QThread;

namespace quillmere {

class SoundSource;

class SphinxDictation : public DictationBackend {
public:
    explicit SphinxDictation(std::unique_ptr<SoundSource> source, QString model = defaultModel());
    ~SphinxDictation() override;

    std::optional<QString> unavailable() const override;
    void start(Deliver deliver, Opened opened) override;
    void stop() override;
    void finish() override;
    void watch(std::function<void()> changed) override;
    void recheck() override;

    // The folder of the US English model the build was made against.
    static QString defaultModel();
    // Whether the folder holds the model's acoustic model, language model
    // and dictionary.
    static bool installed(const QString& model);
    // Recognisers carry the sound level they last measured over to the next
    // one of the process; this forgets it, as at the process's start (tests).
    static void forgetCalibration();

private:
    class Worker;
    // Asked when made and whenever the devices change, not at every redraw.
    std::optional<QString> reason() const;

    std::unique_ptr<SoundSource> source_;
    QString model_;
    std::optional<QString> missing_;
    // The source's devices when missing_ was last asked.
    QString devices_;
    std::function<void()> changed_;
    std::unique_ptr<QThread> thread_;
    Worker* worker_;
    std::unique_ptr<QObject> watcher_;
    int sessions_ = 0;
};

}  // namespace quillmere
