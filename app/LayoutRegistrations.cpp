#include "app/LayoutRegistrations.h"

#include "platform/ui/LayoutRegistry.h"
#include "rooms/classroom/PlaceholderRoomWindowController.h"
#include "shell/login/ViewController.h"

void registerApplicationLayouts()
{
    auto& registry = platform::LayoutRegistry::shared();
    registry.registerViewController("ViewController", [] { return platform::create<ViewController>(); });
    registry.registerWindowController(
        "CRWindowController", [] { return platform::create<PlaceholderRoomWindowController>(); });
}
