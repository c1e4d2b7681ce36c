#include "services/realtime/AgoraRtmManager.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"
#include "services/account/LessonServers.h"
#include "services/account/QVAccount.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/QVApiModel.h"
#include "services/api/TimedMessage.h"
#include "services/realtime/RoomMessageActions.h"
#include "services/util/ZRTools.h"

#include <algorithm>

using platform::Log;

std::shared_ptr<AgoraRtmManager> AgoraRtmManager::shareInstance()
{
    return ProcessWide<AgoraRtmManager>::instance("services.realtime.AgoraRtmManager");
}

// --- log-in

void AgoraRtmManager::loginAgoraRtm()
{
    stopRecovering();
    logIn();
}

void AgoraRtmManager::logIn()
{
    initRtmServer();
    auto keys = QVSecretKeyManager::shareManager();
    m_rtmToken = keys->rtm_token().value_or(std::string());
    m_channelID = keys->channelName().value_or(std::string());

    auto client = m_rtmKit;
    client->login(m_rtmToken, QVAccount::getUserID().value_or(std::string()),
        [weak = weak_from_this(), sent = std::weak_ptr(client)](int code) {
            auto self = weak.lock();
            // A completion of a session that has since been replaced changes nothing.
            if (!self || sent.lock() != self->m_rtmKit)
                return;
            if (code != 0) {
                Log::write("rtm login failed == " + std::to_string(code));
                self->m_loginRtmSuccess = false;
                // Without messaging the lesson's commands never arrive: a
                // log-in that could succeed later is tried again.
                if (code != platform::RtmError::InvalidArgument && code != platform::RtmError::AlreadyLoggedIn) {
                    self->m_recovering = true;
                    self->sessionDown();
                    self->recoverLater(code == platform::RtmError::LoginRejected);
                }
                return;
            }
            Log::write("login success");
            self->m_loginRtmSuccess = true;
            self->m_recovering = false;
            self->m_retryDelay = kFirstRetrySeconds;
            self->createChannelInfo();
        });
}

void AgoraRtmManager::initRtmServer()
{
    endPreviousSession();
    auto appId = QVConfigManager::shareInstance()->agoraAppId().value_or(std::string());
    m_rtmKit = platform::RtmClient::create(appId, weak_from_this());
}

void AgoraRtmManager::endPreviousSession()
{
    if (!m_rtmKit)
        return;
    // Leaving is asked for quietly: the outcome concerns a session nobody
    // listens to any more.
    if (m_rtmChannelKit) {
        m_rtmChannelKit->leave(nullptr);
        m_rtmKit->destroyChannel(m_rtmChannelKit->channelId());
        m_rtmChannelKit.reset();
    }
    m_rtmKit->logout(nullptr);
    m_rtmKit.reset();
    m_loginRtmSuccess = false;
    m_joinChannelSuccess = false;
}

void AgoraRtmManager::createChannelInfo()
{
    if (!m_rtmKit)
        return;
    m_rtmChannelKit = m_rtmKit->createChannel(m_channelID, weak_from_this());
    if (!m_rtmChannelKit) {
        Log::write("join failed: " + std::to_string(platform::RtmError::InvalidArgument));
        m_joinChannelSuccess = false;
        return;
    }
    joinChannel();
}

void AgoraRtmManager::joinChannel()
{
    auto channel = m_rtmChannelKit;
    channel->join([weak = weak_from_this(), joined = std::weak_ptr(channel)](int code) {
        auto self = weak.lock();
        if (!self || joined.lock() != self->m_rtmChannelKit)
            return;
        if (code != 0) {
            Log::write("join failed: " + std::to_string(code));
            self->m_joinChannelSuccess = false;
            self->joinLater();
            return;
        }
        Log::write("join success");
        self->m_joinChannelSuccess = true;
        self->m_retryDelay = kFirstRetrySeconds;
    });
}

// --- a session that does not stay down

double AgoraRtmManager::nextRetryDelay()
{
    auto delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, kLongestRetrySeconds);
    return delay;
}

void AgoraRtmManager::joinLater()
{
    // The lesson's room messages come only through the channel: without it
    // the lesson is not held, so the join is tried again while logged in.
    m_retry = platform::Timer::scheduled<AgoraRtmManager>(nextRetryDelay(), false, weak_from_this(),
        [client = std::weak_ptr(m_rtmKit)](AgoraRtmManager& self, platform::Timer&) {
            if (client.lock() != self.m_rtmKit || !self.m_rtmChannelKit || self.m_joinChannelSuccess)
                return;
            Log::write("messaging: joining channel " + self.m_channelID + " again");
            self.joinChannel();
        });
}

void AgoraRtmManager::recover(bool renewToken)
{
    auto stored = QVSecretKeyManager::shareManager()->rtm_token();
    // A fresh lesson access since the refused log-in brought its token already.
    if (!renewToken || (!platform::isMissingOptionalText(stored) && *stored != m_rtmToken)) {
        logIn();
        return;
    }
    Log::write("messaging: asking the lesson service for a fresh access");
    // The media token in use goes with the request, so that the service renews
    // it rather than putting the running media session out.
    QVApiModel::renewMessagingAccess(QVAccount::getMeetingID(), LessonServers::mediaServerToken(),
        [weak = weak_from_this()](std::optional<RenewedLessonAccess> access) {
        if (access && !platform::isMissingOptionalText(access->media.sfu_token))
            LessonServers::adoptRenewedMediaServerToken(*access->media.sfu_token, access->media.sfu_token_expires_in);
        auto self = weak.lock();
        if (!self || !self->m_recovering)
            return;
        if (!access) {
            Log::write("messaging: the lesson service gave no fresh access");
            self->recoverLater(true);
            return;
        }
        self->logIn();
    });
}

void AgoraRtmManager::recoverLater(bool renewToken)
{
    m_retry = platform::Timer::scheduled<AgoraRtmManager>(nextRetryDelay(), false, weak_from_this(),
        [renewToken](AgoraRtmManager& self, platform::Timer&) {
            if (self.m_recovering)
                self.recover(renewToken);
        });
}

void AgoraRtmManager::stopRecovering()
{
    m_recovering = false;
    m_retry.reset();
    m_retryDelay = kFirstRetrySeconds;
}

void AgoraRtmManager::sessionDown()
{
    if (m_downGrace || m_downReminder)
        return;
    m_downGrace = platform::Timer::scheduled<AgoraRtmManager>(kDownGraceSeconds, false, weak_from_this(),
        [](AgoraRtmManager& self, platform::Timer&) {
            self.tellSessionDown();
            self.m_downReminder = platform::Timer::scheduled<AgoraRtmManager>(kDownReminderSeconds, true,
                self.weak_from_this(), [](AgoraRtmManager& again, platform::Timer&) { again.tellSessionDown(); });
        });
}

void AgoraRtmManager::tellSessionDown()
{
    Log::write("messaging: not connected; trying again");
    TimedMessage::show(platform::localized("OVERLAY_MSG_MESSAGING_RECONNECTING"), kDownMessageSeconds);
}

void AgoraRtmManager::sessionUp()
{
    m_downGrace.reset();
    m_downReminder.reset();
}

// --- sending

void AgoraRtmManager::sendTextMessage(const std::optional<RtmMsgData>& message)
{
    if (!m_loginRtmSuccess || !m_rtmKit) {
        Log::write("消息系统登录失败");
        return;
    }
    if (!message) {
        Log::write("消息为空");
        return;
    }
    std::string text = message->toJsonText();
    if (text.empty()) {
        Log::write("消息转JSON错误");
        return;
    }
    platform::RtmMessage rtmMessage { text };

    auto groupId = QVSecretKeyManager::shareManager()->im_group_id();
    bool toGroup = message->activeGroup && groupId && *message->activeGroup == *groupId;
    if (toGroup) {
        if (!m_joinChannelSuccess || !m_rtmChannelKit) {
            Log::write("频道消息不能发送");
            return;
        }
        m_rtmChannelKit->sendMessage(rtmMessage, [](int code) { Log::write(code == 0 ? "sent success" : "sent failed"); });
        return;
    }
    // Only a participant online now gets a peer message; nothing is kept for later.
    platform::RtmSendMessageOptions options;
    options.enableOfflineMessaging = false;
    options.enableHistoricalMessaging = false;
    m_rtmKit->sendMessageToPeer(rtmMessage, message->activeGroup.value_or(std::string()), options,
        [](int code) { Log::write(code == 0 ? "Message successfully sent." : "sent failed"); });
}

void AgoraRtmManager::sendOnlineMsg()
{
    RtmMsgData record;
    record.activeGroup = QVSecretKeyManager::shareManager()->im_group_id();
    record.msgSender = QVAccount::getUserID();
    record.action = RoomMessageActions::UserOnline;
    sendTextMessage(record);
}

// --- receiving

bool AgoraRtmManager::isListedUser(const std::string& userId) const
{
    return QVSecretKeyManager::shareManager()->userInfoDic().contains(userId);
}

void AgoraRtmManager::messageReceivedFromPeer(
    platform::RtmClient& client, const platform::RtmMessage& message, const std::string& peerId)
{
    if (&client != m_rtmKit.get())
        return;
    Log::write("Message received from " + peerId + ": " + platform::logExtract(message.text));
    if (isListedUser(peerId))
        parsingMsg(message.text, peerId);
}

void AgoraRtmManager::messageReceived(
    platform::RtmChannel& channel, const platform::RtmMessage& message, const platform::RtmMember& member)
{
    if (&channel != m_rtmChannelKit.get())
        return;
    Log::write("message received from " + member.userId + " in channel " + member.channelId + ": "
        + platform::logExtract(message.text));
    if (isListedUser(member.userId) && member.channelId == m_channelID)
        parsingMsg(message.text, member.userId);
}

void AgoraRtmManager::parsingMsg(const std::optional<std::string>& text, const std::string& authenticatedSender)
{
    if (!text)
        return;
    auto object = ZRTools::dictionaryWithJsonString(text);
    if (!object)
        return;
    auto record = RtmMsgData::fromJson(*object);
    // A record speaks for its sender only when the service says it came from them.
    if (record.msgSender != authenticatedSender) {
        Log::write("message dropped: msgSender " + record.msgSender.value_or("(none)") + " is not the sender "
            + authenticatedSender);
        return;
    }
    if (record.action)
        RoomMessageActions::apply(*record.action, authenticatedSender);
}

void AgoraRtmManager::memberJoined(platform::RtmChannel& channel, const platform::RtmMember& member)
{
    if (&channel != m_rtmChannelKit.get())
        return;
    Log::write(member.userId + " joined channel " + member.channelId);
    if (isListedUser(member.userId) && member.channelId == m_channelID)
        RoomMessageActions::postUserOnline(member.userId);
}

void AgoraRtmManager::memberLeft(platform::RtmChannel& channel, const platform::RtmMember& member)
{
    if (&channel != m_rtmChannelKit.get())
        return;
    Log::write(member.userId + " left channel " + member.channelId);
}

void AgoraRtmManager::connectionStateChanged(
    platform::RtmClient& client, platform::RtmConnectionState state, platform::RtmConnectionChangeReason reason)
{
    if (&client != m_rtmKit.get())
        return;
    Log::write("Connection state changed to " + std::to_string(static_cast<int>(state)));
    using State = platform::RtmConnectionState;
    if (state == State::Connected) {
        sessionUp();
        return;
    }
    if (state == State::Reconnecting)
        sessionDown();
    if (state == State::Aborted && reason == platform::RtmConnectionChangeReason::RemoteLogin) {
        askWhoHoldsTheLesson();
        return;
    }
    // Refused once it was good: the service no longer takes the token (its
    // servers started anew), so a fresh lesson access brings the one it takes.
    if (state == State::Aborted && reason == platform::RtmConnectionChangeReason::LoginFailure && m_loginRtmSuccess
        && !m_recovering) {
        Log::write("messaging: the service refused this session's log-in; taking a fresh lesson access");
        m_recovering = true;
        sessionDown();
        recover(true);
    }
}

void AgoraRtmManager::askWhoHoldsTheLesson()
{
    // Another program logged in to the messaging as this user. Whether that
    // was a newer start of this lesson the lesson service alone knows: it
    // refuses this access if so, and the room leaves. Either way this
    // session is not made again, so that two programs never take the
    // messaging from each other in turn.
    Log::write("messaging: another program logged in as this user; its session ends here, and the lesson service "
               "is asked whether that program holds the lesson now");
    stopRecovering();
    // A renewal of the media token in use: the running media session goes on under its successor.
    QVApiModel::renewMessagingAccess(QVAccount::getMeetingID(), LessonServers::mediaServerToken(),
        [](std::optional<RenewedLessonAccess> access) {
            if (access && !platform::isMissingOptionalText(access->media.sfu_token))
                LessonServers::adoptRenewedMediaServerToken(*access->media.sfu_token, access->media.sfu_token_expires_in);
        });
}

// --- leaving

void AgoraRtmManager::leaveServer() { logoutAgoraRtm(); }

void AgoraRtmManager::logoutAgoraRtm()
{
    stopRecovering();
    sessionUp();
    logoutChannel();
    // The log-out does not wait for the channel to be left.
    if (m_rtmKit) {
        m_rtmKit->logout([](int code) {
            Log::write(code == 0 ? std::string("logout success") : "logout failed " + std::to_string(code));
        });
    }
}

void AgoraRtmManager::logoutChannel()
{
    if (!m_rtmChannelKit)
        return;
    // The channel is released through the client that made it, and only the
    // channel that was left: a later log-in's channel of the same name stays.
    auto channel = m_rtmChannelKit;
    channel->leave([weak = weak_from_this(), left = std::weak_ptr(channel), owner = std::weak_ptr(m_rtmKit)](int code) {
        if (code != 0) {
            Log::write("leave failed: " + std::to_string(code));
            return;
        }
        Log::write("leave success");
        auto channel = left.lock();
        if (auto client = owner.lock(); client && channel)
            client->destroyChannel(channel->channelId());
        if (auto self = weak.lock(); self && channel && self->m_rtmChannelKit == channel)
            self->m_rtmChannelKit.reset();
    });
}

void AgoraRtmManager::destroyChannel()
{
    if (m_rtmKit)
        m_rtmKit->destroyChannel(m_channelID);
    m_rtmChannelKit.reset();
}
