/*
 * Every call that takes a completion answers ServiceUnreachable, posted to the main thread rather
 * than called at once. Channel calls make nothing.
 */
#include "app/UnreachableMessagingClient.h"

#include "platform/foundation/RunLoop.h"

namespace {

void failLater(platform::RtmCompletion completion)
{
    // A null completion is skipped; otherwise the failure arrives only after the request call has
    // returned.
    if (completion)
        platform::dispatchMain([completion] { completion(platform::RtmError::ServiceUnreachable); });
}

} // namespace

void UnreachableMessagingClient::login(const std::string&, const std::string&, platform::RtmCompletion completion)
{
    failLater(std::move(completion));
}

void UnreachableMessagingClient::logout(platform::RtmCompletion completion) { failLater(std::move(completion)); }

std::shared_ptr<platform::RtmChannel> UnreachableMessagingClient::createChannel(
    const std::string&, std::weak_ptr<platform::RtmChannelDelegate>)
{
    // No channel is made, so callers get null.
    return nullptr;
}

void UnreachableMessagingClient::destroyChannel(const std::string&) { }

void UnreachableMessagingClient::sendMessageToPeer(const platform::RtmMessage&, const std::string&,
    const platform::RtmSendMessageOptions&, platform::RtmCompletion completion)
{
    failLater(std::move(completion));
}
