/*
 * Picks the native page implementation for a behaviour name; only the instant-messaging behaviour
 * is recognised, and every other name yields null.
 */
#include "platform/web/WebPage.h"

#include "platform/web/InstantMessagingPage.h"

namespace platform {

std::shared_ptr<WebPage> WebPage::make(const std::string& behaviour, std::weak_ptr<UserContentController> controller)
{
    if (behaviour == InstantMessagingPage::Behaviour)
        return InstantMessagingPage::create(std::move(controller));
    return nullptr;
}

} // namespace platform
