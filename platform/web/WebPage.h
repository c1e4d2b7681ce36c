#pragma once

#include "platform/web/UserContentController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The behaviour of a loaded page: the functions its script defines. Pages
// are native code of ours; a page file names the behaviour it stands for.
class WebPage {
public:
    virtual ~WebPage() = default;

    // Runs the page function `name` with `arguments`. Returns the error a
    // script would raise: the page has no such function or it refuses the
    // arguments; nothing when the call ran.
    virtual std::optional<std::string> callFunction(const std::string& name, const std::vector<std::string>& arguments) = 0;

    // The page of behaviour `behaviour`, posting its script messages through
    // `controller`; null for a behaviour we do not have.
    static std::shared_ptr<WebPage> make(const std::string& behaviour, std::weak_ptr<UserContentController> controller);
};

} // namespace platform
