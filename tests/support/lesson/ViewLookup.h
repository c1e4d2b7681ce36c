#pragma once

#include <memory>
#include <string>

namespace platform {
class UIDriver;
class View;
class Window;
} // namespace platform

namespace testsupport {

// The first view in the tree under `root` (itself included, depth first in
// subview order) whose identifier is `identifier`; null when there is none.
std::shared_ptr<platform::View> findViewByIdentifier(const std::shared_ptr<platform::View>& root, const std::string& identifier);
// The same in a window's content view, or in every window of the application.
std::shared_ptr<platform::View> findViewByIdentifier(platform::Window& window, const std::string& identifier);
std::shared_ptr<platform::View> findViewInAnyWindow(const std::string& identifier);

// Why a press did not happen, so a test can say it plainly.
enum class PressResult { Pressed, NotFound, NotAButton, Hidden, Disabled };
const char* describe(PressResult result);

// Clicks the button with that identifier under `root` (a control bar, a
// tile, a window's content) through the driver, as a person would: only
// when it is shown and enabled.
PressResult pressButton(platform::UIDriver& driver, const std::shared_ptr<platform::View>& root, const std::string& identifier);

} // namespace testsupport
