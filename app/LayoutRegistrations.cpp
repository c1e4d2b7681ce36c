#include "app/LayoutRegistrations.h"

#include "platform/ui/LayoutRegistry.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "shell/login/ViewController.h"

void registerApplicationLayouts()
{
    auto& registry = platform::LayoutRegistry::shared();
    registry.registerViewController("ViewController", [] { return platform::create<ViewController>(); });
    registry.registerWindowController("CRWindowController", [] { return platform::create<CRWindowController>(); });
    registry.registerViewController("CRViewController", [] { return platform::create<CRViewController>(); });
}
