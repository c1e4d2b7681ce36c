#include "rooms/common/LocalMediaButtons.h"

#include "platform/foundation/Log.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/RoomOperationState.h"
#include "shell/widgets/ZRBaseButton.h"

namespace LocalMediaButtons {

namespace {

using Answer = std::function<void(bool)>;

// The press both buttons share: the button takes no presses while its wish
// (the opposite of what it shows) goes to the media service; the answer
// reaches `answered` with the button, unless the button is gone by then.
// `untilAnswered` off frees the button as soon as the wish is sent.
void askForOpposite(ZRBaseButton& button, bool untilAnswered,
    const std::function<void(bool wanted, Answer answer)>& ask, std::function<void(ZRBaseButton&, bool)> answered)
{
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    ask(!button.customStatus(), [weakButton = button.weakAs<ZRBaseButton>(), answered = std::move(answered)](bool reply) {
        auto pressed = weakButton.lock();
        if (!pressed)
            return;
        // Whatever the answer, the button takes presses again.
        pressed->setIgnoresClick(false);
        answered(*pressed, reply);
    });
    if (!untilAnswered)
        button.setIgnoresClick(false);
}

} // namespace

void switchMicrophone(AgoraManager& agora, ZRBaseButton& button, bool heldByMuteAll, const std::string& roomLabel,
    std::function<void(bool on)> switched)
{
    if (heldByMuteAll)
        return;
    askForOpposite(
        button, true, [&agora](bool wanted, Answer answer) { agora.enableLocalAudioForUser(wanted, std::move(answer)); },
        [roomLabel, switched = std::move(switched)](ZRBaseButton& pressed, bool accepted) {
            if (!accepted) {
                platform::Log::write(roomLabel + ": the microphone was not switched");
                return;
            }
            pressed.setCustomStatus(!pressed.customStatus());
            if (switched)
                switched(pressed.customStatus());
        });
}

void switchCamera(AgoraManager& agora, ZRBaseButton& button, std::shared_ptr<RoomOperationState> state,
    std::function<void(bool on)> switched)
{
    askForOpposite(
        button, false, [&agora](bool wanted, Answer answer) { agora.enableLocalVideoForUser(wanted, std::move(answer)); },
        [state = std::move(state), switched = std::move(switched)](ZRBaseButton& pressed, bool on) {
            pressed.setCustomStatus(on);
            if (state)
                state->setLocalVideoClose(!on);
            if (switched)
                switched(on);
        });
}

} // namespace LocalMediaButtons
