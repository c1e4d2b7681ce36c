#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/rtc/SimulatedMediaParticipant.h"
#include "platform/rtm/SimulatedMessagingParticipant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One other participant of a lesson, scripted by a test or a preview: it
// joins the lesson's media channel, its messaging channel and its
// web-messaging group, sends room records and group commands as its own
// user, switches its microphone and camera, shares its screen and leaves.
// Everything goes through the simulated services, so the client under test
// hears of it exactly as of a real participant, after the services' delays.
class ScriptedLessonParticipant {
public:
    // Where the lesson meets, as the lesson access names it.
    struct Lesson {
        std::string mediaAppId;
        std::string channel;
        std::string webMessagingAppKey;
        std::string group;

        // The lesson whose access the client holds now.
        static Lesson fromStoredAccess();
    };
    // Which of the two messaging services the room listens to for room
    // messages: the classroom to records on the messaging channel, the
    // small-class and one-to-one rooms to commands in the web-messaging group.
    enum class RoomMessages { Records, GroupCommands };

    // `settle` runs the loop past the services' delivery delays; the
    // participant calls it after each log-in and join.
    ScriptedLessonParticipant(std::string userId, Lesson lesson, RoomMessages roomMessages, std::function<void()> settle);

    const std::string& userId() const { return m_userId; }
    std::uint64_t mediaUid() const { return m_media.uid(); }

    // Joins the media channel, logs in to both messaging services and joins
    // the messaging channel and the group.
    void join();
    // Leaves every channel and logs out.
    void leave();
    // Drops out without a goodbye: its connection to the media service is
    // lost and its messaging sessions simply end.
    void dropOut();

    // --- room messages as this user ("startShareScreen", "audioMuteAll" ...)
    // A record on the messaging channel, to the whole lesson or to one user.
    void sendRoomRecord(const std::string& action);
    void sendRoomRecordTo(const std::string& userId, const std::string& action);
    // A command in the web-messaging group, to the whole lesson or to one user.
    void sendGroupCommand(const std::string& action);
    void sendGroupCommandTo(const std::string& userId, const std::string& action);
    // The room messages it received from others, in order (both services).
    std::vector<std::string> receivedActions() const;

    // --- media
    void muteMicrophone(bool muted) { m_media.muteAudio(muted); }
    void switchCamera(bool on) { m_media.enableVideo(on); }
    void muteCamera(bool muted) { m_media.muteVideo(muted); }
    void setNetworkQuality(int txQuality, int rxQuality) { m_media.setNetworkQuality(txQuality, rxQuality); }
    // Puts its screen on its video stream and tells the room, as a sharing
    // client does; stopSharingScreen() undoes both.
    void shareScreen(platform::Size screen = { 1920, 1080 });
    void stopSharingScreen();

    platform::SimulatedMessagingParticipant* messaging() const { return m_messaging.get(); }
    platform::SimulatedMessagingParticipant* groupMessaging() const { return m_groupMessaging.get(); }

private:
    void sendRoomMessage(const std::string& action);
    std::string record(const std::string& action, const std::string& activeGroup) const;

    std::string m_userId;
    Lesson m_lesson;
    RoomMessages m_roomMessages;
    std::function<void()> m_settle;
    platform::SimulatedMediaParticipant m_media;
    std::shared_ptr<platform::SimulatedMessagingParticipant> m_messaging;
    std::shared_ptr<platform::SimulatedMessagingParticipant> m_groupMessaging;
};

} // namespace testsupport
