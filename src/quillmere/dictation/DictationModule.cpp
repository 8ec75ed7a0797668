// The entry point of the dictation module (tessarine-dictation.so): the
// recogniser and the microphone, with Qt Multimedia and PocketSphinx, which
// the program loads the first time dictation is offered rather than at its
// start.
#include "quillmere/dictation/SoundSource.h"
#include "quillmere/dictation/SphinxDictation.h"

extern "C" __attribute__((visibility("default"))) quillmere::DictationBackend* tessarine_dictation_make() {
    return new quillmere::SphinxDictation(std::make_unique<quillmere::Microphone>());
}
