/*
 * Shows a confirm/cancel alert as a borderless sheet on a view's window and routes the answer to
 * one of two callbacks. Unlike ZRTools::alertMsg, it refuses to show anything when there is no
 * host window.
 */
#include "shell/login/AlertSheet.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

void AlertSheet::show(const std::string& message, const std::string& title, const std::string& okTitle,
    const std::shared_ptr<platform::View>& view, const std::optional<std::string>& cancelTitle,
    std::function<void()> onOk, std::function<void()> onCancel)
{
    auto host = view ? view->window() : nullptr;
    // No sheet is shown without a host window; the title is logged, and neither callback ever
    // runs.
    if (!host) {
        platform::Log::write("alert \"" + title + "\" not shown: the view has no window");
        return;
    }
    auto alert = platform::create<platform::Alert>();
    alert->addButton(okTitle);
    // The cancel button is added second, so only the confirm button answers with FirstButton.
    if (!platform::isMissingOptionalText(cancelTitle))
        alert->addButton(*cancelTitle);
    alert->setMessageText(title);
    alert->setInformativeText(message);
    alert->window()->setStyleMask(platform::WindowStyle::Borderless);
    // Any answer other than the first button, including the second button, goes to onCancel. A
    // missing callback is skipped.
    alert->beginSheetModal(host, [onOk = std::move(onOk), onCancel = std::move(onCancel)](long response) {
        if (response == platform::ModalResponse::FirstButton) {
            if (onOk)
                onOk();
        } else if (onCancel) {
            onCancel();
        }
    });
}
