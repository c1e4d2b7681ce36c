#pragma once

#include "platform/ui/Object.h"
#include "platform/ui/WindowTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Button;
class Event;
class Image;
class Window;

// A message with informative text and one or more buttons, shown as a sheet
// on a window. The first button answers 1000, the second 1001, and so on.
// The alert keeps itself alive while it is shown.
class Alert : public Object {
public:
    Alert() = default;

    const std::string& messageText() const { return m_message; }
    void setMessageText(std::string text) { m_message = std::move(text); }
    const std::string& informativeText() const { return m_informative; }
    void setInformativeText(std::string text) { m_informative = std::move(text); }
    std::shared_ptr<Image> icon() const { return m_icon; }
    void setIcon(std::shared_ptr<Image> icon) { m_icon = std::move(icon); }

    // Adds a button to the right of the ones before it in answer order.
    std::shared_ptr<Button> addButton(const std::string& title);
    const std::vector<std::shared_ptr<Button>>& buttons() const { return m_buttons; }

    // The panel the alert shows in; its style may be changed before showing.
    std::shared_ptr<Window> window();

    // Shows the alert on `parent` (a free-standing panel without one);
    // `completion` hears the answer. A parent that shows a sheet already
    // shows this one after it.
    void beginSheetModal(const std::shared_ptr<Window>& parent, std::function<void(long response)> completion);
    bool isShown() const { return m_shown; }
    // Return presses the first button; Esc a button titled Cancel. False
    // when the key answers nothing.
    bool performKeyEquivalent(const Event& event);

private:
    void layoutPanel();
    void answer(long response);

    std::string m_message;
    std::string m_informative;
    std::shared_ptr<Image> m_icon;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::shared_ptr<Window> m_panel;
    std::weak_ptr<Window> m_parent;
    std::function<void(long)> m_freeCompletion;
    std::shared_ptr<Alert> m_keepAlive;
    bool m_shown { false };
};

} // namespace platform
