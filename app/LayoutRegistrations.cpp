#include "app/LayoutRegistrations.h"

#include "platform/ui/LayoutRegistry.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/small_class/YBViewController.h"
#include "rooms/small_class/YBWindowController.h"
#include "shell/login/ViewController.h"

void registerApplicationLayouts()
{
    auto& registry = platform::LayoutRegistry::shared();
    registry.registerViewController("ViewController", [] { return platform::create<ViewController>(); });
    registry.registerWindowController("CRWindowController", [] { return platform::create<CRWindowController>(); });
    registry.registerViewController("CRViewController", [] { return platform::create<CRViewController>(); });
    // The small-class room: nothing on the login road opens it; the room
    // preview and the tests open it by this name.
    registry.registerWindowController("YBWindowController", [] { return platform::create<YBWindowController>(); });
    registry.registerViewController("YBViewController", [] { return platform::create<YBViewController>(); });
}
