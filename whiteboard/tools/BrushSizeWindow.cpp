/*
 * Hosts one BrushSizeView in a tool pop-up and acts as that view's delegate. A bar press comes in
 * through brushSizeSelected, which stores the pick in the whiteboard manager and gets back the
 * size in points. It then hands that size to the window's delegate and repaints the bars from the
 * manager's stored choices. The view is made lazily by sizeView(), so configUI and
 * resetShareScreenArea both get the same instance.
 */
#include "whiteboard/tools/BrushSizeWindow.h"

#include "whiteboard/tools/BrushSizeView.h"
#include "whiteboard/tools/ToolWindowLook.h"
#include "whiteboard/tools/WhiteBoardManager.h"

BrushSizeWindow::BrushSizeWindow(platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing,
    bool defer)
    : platform::Window(contentRect, styleMask, backing, defer)
{
}

void BrushSizeWindow::initialize()
{
    platform::Window::initialize();
    setMovableByWindowBackground(false);
    makeBorderlessLooking(*this, kBackgroundWhite);
    configUI();
    layoutConfigUI();
}

// Gives null when no delegate is set or when the delegate is not a BrushSizeWindowDelegate.
std::shared_ptr<BrushSizeWindowDelegate> BrushSizeWindow::sizeDelegate() const
{
    return std::dynamic_pointer_cast<BrushSizeWindowDelegate>(delegate());
}

void BrushSizeWindow::configUI() { contentView()->addSubview(sizeView()); }

const std::shared_ptr<BrushSizeView>& BrushSizeWindow::sizeView()
{
    if (!m_sizeView) {
        m_sizeView = platform::create<BrushSizeView>(platform::Rect { 0, 0, kWidth, kHeight });
        m_sizeView->layer().setBackgroundColor(platform::Color::grey(kBackgroundWhite));
        m_sizeView->setDelegate(weakAs<BrushSizeViewDelegate>());
    }
    return m_sizeView;
}

void BrushSizeWindow::resetShareScreenArea(platform::Point origin)
{
    placeToolPopUp(*this, *sizeView(), origin, { kWidth, kHeight });
}

// For example, index 2 with the default sizes stores 2, sends 7 and paints bar 2. An index out of
// range, such as 9, keeps the stored index, resends its size and repaints the same bar.
void BrushSizeWindow::brushSizeSelected(std::int64_t index)
{
    double size = WhiteBoardManager::wbManager()->getBrushSize(index);
    if (auto room = sizeDelegate())
        room->updateBrushSize(size);
    setBrusSizeColor();
}

void BrushSizeWindow::setBrusSizeColor()
{
    auto manager = WhiteBoardManager::wbManager();
    // Both indices come from the manager rather than from the press, so the bar stays in step with
    // a colour picked elsewhere. Passing the stored colour index back to getBrushColor stores it
    // again unchanged.
    sizeView()->updateBtnColor(manager->getBrushColor(manager->brushColorIndex()), manager->brushSizeIndex());
}
