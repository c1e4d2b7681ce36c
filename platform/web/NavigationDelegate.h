#pragma once

#include <string>

namespace platform {

class WebView;

// Hears how a web view's navigation ends; each event does nothing by default.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    virtual void didFinishNavigation(WebView&) { }
    virtual void didFailNavigation(WebView&, const std::string& /*error*/) { }
};

} // namespace platform
