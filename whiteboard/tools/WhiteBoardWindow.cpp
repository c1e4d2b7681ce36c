/*
 * Hosts one WhiteBoardBar in a fixed-position, borderless-looking tool window and acts as the
 * bar's delegate. It forwards each tool press unchanged to the room held as wdelegate.
 * initialize() sets the look and the fixed frame before adding the bar and tying it to the top of
 * the content.
 */
#include "whiteboard/tools/WhiteBoardWindow.h"

#include "platform/ui/View.h"
#include "whiteboard/tools/ToolWindowLook.h"
#include "whiteboard/tools/WhiteBoardBar.h"

WhiteBoardWindow::WhiteBoardWindow(platform::Rect contentRect, unsigned styleMask, platform::BackingStore backing,
    bool defer)
    : platform::Window(contentRect, styleMask, backing, defer)
{
}

void WhiteBoardWindow::initialize()
{
    platform::Window::initialize();
    setMovableByWindowBackground(true);
    makeBorderlessLooking(*this, kBackgroundWhite);
    // The frame is always kFrame, whatever contentRect the constructor was given.
    setFrame(kFrame, platform::Display::Now);
    configUI();
    layoutConfigUI();
}

void WhiteBoardWindow::configUI() { contentView()->addSubview(wbBar()); }

// This runs after configUI, so the bar is already inside the content view it is tied to.
void WhiteBoardWindow::layoutConfigUI()
{
    auto content = contentView();
    wbBar()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().top().equalTo(content);
        make.height().equalTo(kBarHeight);
    });
}

const std::shared_ptr<WhiteBoardBar>& WhiteBoardWindow::wbBar()
{
    if (!m_wbBar) {
        m_wbBar = platform::create<WhiteBoardBar>();
        // The bar holds this window only weakly, so it does not keep the window alive.
        m_wbBar->setDelegate(weakAs<WhiteBoardBarDelegate>());
        m_wbBar->layer().setBackgroundColor(platform::Color::grey(kBackgroundWhite));
    }
    return m_wbBar;
}

void WhiteBoardWindow::mouseClick(ZRBaseButton& button)
{
    // With no room, the press is dropped here. The bar still shows the tool as on, because its own
    // delegate, this window, was present.
    if (auto room = wdelegate())
        room->mouseClick(button);
}

void WhiteBoardWindow::brushClick(ZRBaseButton& button)
{
    if (auto room = wdelegate())
        room->brushClick(button);
}

void WhiteBoardWindow::formatClick(ZRBaseButton& button)
{
    if (auto room = wdelegate())
        room->formatClick(button);
}

void WhiteBoardWindow::laserPenClick(ZRBaseButton& button)
{
    if (auto room = wdelegate())
        room->laserPenClick(button);
}

void WhiteBoardWindow::eraseClick(ZRBaseButton& button)
{
    if (auto room = wdelegate())
        room->eraseClick(button);
}
