#include "rooms/common/LocalMediaButtons.h"

#include "platform/foundation/Log.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/RoomOperationState.h"
#include "shell/widgets/ZRBaseButton.h"

namespace LocalMediaButtons {

void switchMicrophone(AgoraManager& agora, ZRBaseButton& button, const std::string& roomLabel,
    std::function<void(bool on)> switched)
{
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    auto weakButton = button.weakAs<ZRBaseButton>();
    agora.enableLocalAudioForUser(!button.customStatus(), [weakButton, roomLabel, switched = std::move(switched)](bool accepted) {
        auto pressed = weakButton.lock();
        if (!pressed)
            return;
        // Refused or not, the button takes presses again.
        pressed->setIgnoresClick(false);
        if (!accepted) {
            platform::Log::write(roomLabel + ": the microphone was not switched");
            return;
        }
        pressed->setCustomStatus(!pressed->customStatus());
        if (switched)
            switched(pressed->customStatus());
    });
}

void switchCamera(AgoraManager& agora, ZRBaseButton& button, std::shared_ptr<RoomOperationState> state,
    std::function<void(bool on)> switched)
{
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    auto weakButton = button.weakAs<ZRBaseButton>();
    agora.enableLocalVideoForUser(!button.customStatus(), [weakButton, state, switched = std::move(switched)](bool on) {
        auto pressed = weakButton.lock();
        if (!pressed)
            return;
        pressed->setIgnoresClick(false);
        pressed->setCustomStatus(on);
        if (state)
            state->setLocalVideoClose(!on);
        if (switched)
            switched(on);
    });
    button.setIgnoresClick(false);
}

} // namespace LocalMediaButtons
