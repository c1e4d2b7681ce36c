#include "platform/audio/SoundServerModule.h"

#include "platform/audio/PulseAudioOutputs.h"

// The module's entry, looked up by name; the rest of the program (the log)
// is taken from the program that loads the module.
extern "C" std::shared_ptr<platform::AudioBackend> lessonConnectSoundServer(const std::string& server, double timeoutSeconds)
{
    return platform::PulseAudioOutputs::connect(server, timeoutSeconds);
}
