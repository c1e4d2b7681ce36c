#pragma once

#include "platform/rtm/SimulatedMessagingParticipant.h"

#include <functional>
#include <memory>
#include <string>

namespace testsupport {

// A remote user of the simulated messaging service, logged in to `appId`
// and, unless `channel` is empty, in that channel (a lesson's messaging
// channel, or a web-messaging group under its application key). `settle`
// runs the loop past the service's delivery delay after each step.
inline std::shared_ptr<platform::SimulatedMessagingParticipant> joinedMessagingParticipant(const std::string& appId,
    const std::string& userId, const std::string& channel, const std::function<void()>& settle)
{
    auto participant = platform::SimulatedMessagingParticipant::create(appId, userId);
    participant->login();
    settle();
    if (!channel.empty()) {
        participant->joinChannel(channel);
        settle();
    }
    return participant;
}

} // namespace testsupport
