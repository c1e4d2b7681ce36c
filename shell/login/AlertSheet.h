#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class View;
}

// A confirm-or-cancel question shown as a sheet on a view's window.
class AlertSheet {
public:
    // `title` is the alert's headline and `message` its informative text.
    // A missing or empty `cancelTitle` shows the confirm button alone. The
    // first button runs `onOk`; any other ending (the second button, the
    // window closing under the sheet) runs `onCancel`. Without a window
    // nothing is shown and neither runs.
    static void show(const std::string& message, const std::string& title, const std::string& okTitle,
        const std::shared_ptr<platform::View>& view, const std::optional<std::string>& cancelTitle,
        std::function<void()> onOk, std::function<void()> onCancel);
};
