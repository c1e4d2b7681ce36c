#pragma once

#include <functional>
#include <memory>
#include <string>

class AgoraManager;
class RoomOperationState;
class ZRBaseButton;

// The local microphone and camera buttons as every room presses them: the
// press goes to the media service, a refusal leaves the button as it was and
// usable, and an acceptance turns the button and hands the new state to the
// room, which shows it on its bar and tiles.
namespace LocalMediaButtons {

// The microphone: nothing while a received mute-all holds it
// (`heldByMuteAll`); otherwise the button takes no presses until the service
// answers. `switched` gets whether the microphone is on now; `roomLabel`
// names the room in the log line of a refusal.
void switchMicrophone(AgoraManager& agora, ZRBaseButton& button, bool heldByMuteAll, const std::string& roomLabel,
    std::function<void(bool on)> switched);

// The camera: the state's `localVideoClose` follows the answer, and
// `switched` gets whether the camera is on now. A refusal is not answered,
// so the button takes presses again at once.
void switchCamera(AgoraManager& agora, ZRBaseButton& button, std::shared_ptr<RoomOperationState> state,
    std::function<void(bool on)> switched);

} // namespace LocalMediaButtons
