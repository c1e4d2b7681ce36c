/*
 * Finds views by identifier with a depth-first walk of a view tree, in one window or across every
 * window of the application. Presses a button only after checking, in order, that it exists, is a
 * button, is shown and is enabled, and reports the first check that fails.
 */
#include "tests/support/lesson/ViewLookup.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace testsupport {

std::shared_ptr<platform::View> findViewByIdentifier(const std::shared_ptr<platform::View>& root, const std::string& identifier)
{
    if (!root)
        return nullptr;
    // The root is checked before its subviews, so the match nearest the top of each branch wins.
    if (root->identifier() == identifier)
        return root;
    for (const auto& subview : root->subviews())
        if (auto found = findViewByIdentifier(subview, identifier))
            return found;
    return nullptr;
}

std::shared_ptr<platform::View> findViewByIdentifier(platform::Window& window, const std::string& identifier)
{
    return findViewByIdentifier(window.contentView(), identifier);
}

std::shared_ptr<platform::View> findViewInAnyWindow(const std::string& identifier)
{
    // Windows are searched in the order the application lists them, and the first match is
    // returned.
    for (const auto& window : platform::Application::shared().windows())
        if (auto found = findViewByIdentifier(*window, identifier))
            return found;
    return nullptr;
}

const char* describe(PressResult result)
{
    switch (result) {
    case PressResult::Pressed:
        return "pressed";
    case PressResult::NotFound:
        return "no view with that identifier";
    case PressResult::NotAButton:
        return "the view is not a button";
    case PressResult::Hidden:
        return "the button is hidden";
    case PressResult::Disabled:
        return "the button is disabled";
    }
    // This is reached only for a value outside the enum.
    return "unknown";
}

PressResult pressButton(platform::UIDriver& driver, const std::shared_ptr<platform::View>& root, const std::string& identifier)
{
    auto view = findViewByIdentifier(root, identifier);
    if (!view)
        return PressResult::NotFound;
    auto button = std::dynamic_pointer_cast<platform::Button>(view);
    if (!button)
        return PressResult::NotAButton;
    // A button not in any window counts as hidden, even when neither it nor its ancestors are
    // marked hidden.
    if (button->isHiddenOrHasHiddenAncestor() || !button->window())
        return PressResult::Hidden;
    if (!button->isEnabled())
        return PressResult::Disabled;
    // The driver settles before returning, so the caller checks the state after the click has been
    // handled.
    driver.click(*button);
    driver.settle();
    return PressResult::Pressed;
}

} // namespace testsupport
