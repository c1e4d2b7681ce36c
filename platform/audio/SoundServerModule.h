#pragma once

// The module that holds the sound server's back end (and its client
// library), loaded by AudioSystem::useSoundServer() when first asked.
namespace platform {

inline constexpr const char* kSoundServerModuleFile = "liblesson-sound-server.so";
// std::shared_ptr<AudioBackend> (*)(const std::string& server, double timeoutSeconds)
inline constexpr const char* kSoundServerConnectSymbol = "lessonConnectSoundServer";

} // namespace platform
