/*
 * Provides two helpers shared by the tool windows. makeBorderlessLooking hides the title-bar parts
 * of a titled window and colours its content. placeToolPopUp sets a pop-up's frame and replaces
 * the constraints that tie its single view to the content.
 */
#include "whiteboard/tools/ToolWindowLook.h"

#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowFrameView.h"

void makeBorderlessLooking(platform::Window& window, double white)
{
    // A standard button the window does not have is skipped.
    for (auto kind : { platform::WindowButton::Zoom, platform::WindowButton::Miniaturize, platform::WindowButton::Close }) {
        if (auto button = window.standardWindowButton(kind))
            button->setHidden(true);
    }
    window.setHasShadow(false);
    auto content = window.contentView();
    content->layer().setBackgroundColor(platform::Color::grey(white));
    // The title-bar container is found by comparing class names among the frame view's children.
    // This frame view is the content view's superview.
    if (auto frameView = content->superview()) {
        // A copy: removing changes the list.
        auto siblings = frameView->subviews();
        for (const auto& view : siblings) {
            if (view->className() == platform::TitlebarContainerView::ClassName)
                view->removeFromSuperview();
        }
    }
}

void placeToolPopUp(platform::Window& window, platform::View& view, platform::Point origin, platform::Size size)
{
    window.setFrame({ origin, size }, platform::Display::Now);
    auto content = window.contentView();
    // remakeConstraints drops the earlier ties, so calling this for each new position does not
    // pile up conflicting constraints.
    view.remakeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().top().equalTo(content);
        make.height().equalTo(size.height);
        make.width().equalTo(size.width);
    });
}
