/*
 * Creates the floating share control-bar window; initialize() adds its look, level and space
 * behaviour after the base window's own setup.
 */
#include "rooms/classroom/ZRShareScreenControlBar.h"

#include "whiteboard/tools/ToolWindowLook.h"

std::shared_ptr<ZRShareScreenControlBar> ZRShareScreenControlBar::initShareScreenControlBar()
{
    return platform::create<ZRShareScreenControlBar>();
}

ZRShareScreenControlBar::ZRShareScreenControlBar()
    : platform::Window({}, kStyleMask, platform::BackingStore::Buffered, false)
{
}

void ZRShareScreenControlBar::initialize()
{
    platform::Window::initialize();
    // Dragging anywhere on the background moves the window.
    setMovableByWindowBackground(true);
    setLevel(kLevel);
    makeBorderlessLooking(*this, kBackgroundWhite);
    setCollectionBehavior(kCollectionBehavior);
}
