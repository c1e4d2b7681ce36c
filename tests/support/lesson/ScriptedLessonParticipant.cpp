/*
 * Drives one scripted lesson participant through the simulated media service and two simulated
 * messaging sessions: one on the media app's channel and one in the web-messaging group. Room
 * messages are RtmMsgData JSON records. They are sent raw on the channel, or wrapped in an
 * instant-messaging command with a millisecond timestamp in the group. The sessions exist only
 * after join(), and until then every send is a no-op and nothing is received. The settle callback
 * runs the loop between steps that must reach the other side in order.
 */
#include "tests/support/lesson/ScriptedLessonParticipant.h"

#include "platform/foundation/RunLoop.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/web/InstantMessagingCommand.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/RtmMsgData.h"
#include "services/util/MediaUserID.h"
#include "tests/support/JoinedMessagingParticipant.h"

#include <cmath>

namespace testsupport {

// A value the client does not hold becomes an empty string.
ScriptedLessonParticipant::Lesson ScriptedLessonParticipant::Lesson::fromStoredAccess()
{
    auto keys = QVSecretKeyManager::shareManager();
    return Lesson { QVConfigManager::shareInstance()->agoraAppId().value_or(std::string()),
        keys->channelName().value_or(std::string()), keys->easemob_app_key().value_or(std::string()),
        keys->im_group_id().value_or(std::string()) };
}

ScriptedLessonParticipant::ScriptedLessonParticipant(
    std::string userId, Lesson lesson, RoomMessages roomMessages, std::function<void()> settle)
    : m_userId(std::move(userId))
    , m_lesson(std::move(lesson))
    , m_roomMessages(roomMessages)
    , m_settle(std::move(settle))
    , m_media(platform::SimulatedMediaService::shared()->participant(mediaUserIDFromText(m_userId)))
{
}

void ScriptedLessonParticipant::join()
{
    m_media.join(m_lesson.channel);
    // The channel session uses the media app id, and the group session uses the web-messaging app
    // key.
    m_messaging = joinedMessagingParticipant(m_lesson.mediaAppId, m_userId, m_lesson.channel, m_settle);
    m_groupMessaging = joinedMessagingParticipant(m_lesson.webMessagingAppKey, m_userId, m_lesson.group, m_settle);
}

void ScriptedLessonParticipant::leave()
{
    m_media.leave();
    // The list holds copies of both pointers; sessions not yet joined are null and are skipped.
    for (const auto& session : { m_messaging, m_groupMessaging }) {
        if (!session)
            continue;
        session->leaveChannel();
        // Settling between leaving and logging out lets the leave be delivered before the session
        // ends.
        m_settle();
        session->logout();
    }
    m_settle();
}

void ScriptedLessonParticipant::dropOut()
{
    // Unlike leave(), nothing is left explicitly: the media connection is dropped and the sessions
    // only log out.
    m_media.drop();
    for (const auto& session : { m_messaging, m_groupMessaging })
        if (session)
            session->logout();
    m_settle();
}

// activeGroup holds the lesson's group for messages to the whole lesson, and the target user's id
// for messages sent to one peer.
std::string ScriptedLessonParticipant::record(const std::string& action, const std::string& activeGroup) const
{
    return RtmMsgData { action, m_userId, activeGroup }.toJsonText();
}

void ScriptedLessonParticipant::sendRoomRecord(const std::string& action)
{
    if (m_messaging)
        m_messaging->sendToChannel(record(action, m_lesson.group));
}

void ScriptedLessonParticipant::sendRoomRecordTo(const std::string& userId, const std::string& action)
{
    if (m_messaging)
        m_messaging->sendToPeer(userId, record(action, userId));
}

namespace {

// Wall time is in seconds; for example 1.2345 s becomes 1234.5 ms, which llround rounds to 1235.
std::int64_t nowMillis() { return std::llround(platform::RunLoop::main().clock().wallTime() * 1000); }

} // namespace

void ScriptedLessonParticipant::sendGroupCommand(const std::string& action)
{
    if (m_groupMessaging)
        m_groupMessaging->sendToChannel(
            platform::InstantMessagingCommand { action, record(action, m_lesson.group), nowMillis() }.text());
}

void ScriptedLessonParticipant::sendGroupCommandTo(const std::string& userId, const std::string& action)
{
    if (m_groupMessaging)
        m_groupMessaging->sendToPeer(
            userId, platform::InstantMessagingCommand { action, record(action, userId), nowMillis() }.text());
}

// Channel messages come first, then group messages, so the order holds within each service but is
// not interleaved across the two.
std::vector<std::string> ScriptedLessonParticipant::receivedActions() const
{
    std::vector<std::string> actions;
    if (m_messaging)
        for (const auto& message : m_messaging->received())
            if (auto object = platform::parseJson(message.text); object && object->is_object())
                if (auto action = RtmMsgData::fromJson(*object).action)
                    actions.push_back(*action);
    if (m_groupMessaging)
        for (const auto& message : m_groupMessaging->received())
            if (auto command = platform::InstantMessagingCommand::fromText(message.text))
                actions.push_back(command->action);
    return actions;
}

void ScriptedLessonParticipant::sendRoomMessage(const std::string& action)
{
    // The room kind given at construction decides which service carries share and other room
    // messages.
    if (m_roomMessages == RoomMessages::Records)
        sendRoomRecord(action);
    else
        sendGroupCommand(action);
}

void ScriptedLessonParticipant::shareScreen(platform::Size screen)
{
    // The media change happens before the room is told, as the header describes for a sharing
    // client.
    m_media.shareScreen(screen);
    sendRoomMessage("startShareScreen");
}

void ScriptedLessonParticipant::stopSharingScreen()
{
    m_media.stopSharingScreen();
    sendRoomMessage("stopShareScreen");
}

} // namespace testsupport
