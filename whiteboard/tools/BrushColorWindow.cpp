/*
 * Sets up the colour pop-up window around a lazily made BrushColorView and acts as that view's
 * delegate. A pick is stored in the manager, reframed in the view and then passed to the window
 * delegate, when it is a BrushColorWindowDelegate.
 */
#include "whiteboard/tools/BrushColorWindow.h"

#include "shell/widgets/ZRBaseButton.h"
#include "whiteboard/tools/BrushColorView.h"
#include "whiteboard/tools/ToolWindowLook.h"
#include "whiteboard/tools/WhiteBoardManager.h"

BrushColorWindow::BrushColorWindow(platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing,
    bool defer)
    : platform::Window(contentRect, styleMask, backing, defer)
{
}

void BrushColorWindow::initialize()
{
    platform::Window::initialize();
    setMovableByWindowBackground(false);
    makeBorderlessLooking(*this, kBackgroundWhite);
    configUI();
    layoutConfigUI();
    // The swatch of the index stored in the manager is framed when the window opens.
    brushColorView()->setSelectedColorBtn(WhiteBoardManager::wbManager()->brushColorIndex());
}

std::shared_ptr<BrushColorWindowDelegate> BrushColorWindow::colorDelegate() const
{
    // This is null when the delegate does not take colour picks.
    return std::dynamic_pointer_cast<BrushColorWindowDelegate>(delegate());
}

void BrushColorWindow::configUI() { contentView()->addSubview(brushColorView()); }

const std::shared_ptr<BrushColorView>& BrushColorWindow::brushColorView()
{
    if (!m_brushColorView) {
        m_brushColorView = platform::create<BrushColorView>(platform::Rect { 0, 0, kWidth, kHeight });
        // Handing over a weak pointer keeps the view from owning the window.
        m_brushColorView->setDelegate(weakAs<BrushColorViewDelegate>());
        m_brushColorView->layer().setBackgroundColor(platform::Color::grey(kBackgroundWhite));
    }
    return m_brushColorView;
}

void BrushColorWindow::resetShareScreenArea(platform::Point origin)
{
    placeToolPopUp(*this, *brushColorView(), origin, { kWidth, kHeight });
}

void BrushColorWindow::brushColorSelected(ZRBaseButton& button)
{
    std::int64_t tag = button.tag();
    // The manager is updated before the delegate hears of the pick, so the delegate can read the
    // new index there.
    WhiteBoardManager::wbManager()->setBrushColorIndex(tag);
    brushColorView()->setSelectedColorBtn(tag);
    if (auto room = colorDelegate())
        room->updateBrushColor(tag);
}
