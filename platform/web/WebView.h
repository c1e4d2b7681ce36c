#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/WebViewConfiguration.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class WebPage;

// A web view that is never shown: it loads a page file, tells its
// navigation delegate when the load ends, runs calls of the page's functions
// and carries the page's script messages to the configuration's handlers.
//
// A page file names its behaviour in a meta element,
//   <meta name="page-behaviour" content="instant-messaging">
// and the behaviour itself is native code (WebPage). Main thread only.
class WebView : public std::enable_shared_from_this<WebView> {
public:
    // The error a script raised, or nothing when it ran.
    using EvaluationCompletion = std::function<void(const std::optional<std::string>& error)>;

    // Page files larger than this are refused.
    static constexpr std::uintmax_t MaximumPageBytes = 1 << 20;

    static std::shared_ptr<WebView> create(const Rect& frame, WebViewConfiguration configuration);
    ~WebView();

    const Rect& frame() const { return m_frame; }
    const WebViewConfiguration& configuration() const { return m_configuration; }
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { m_navigationDelegate = std::move(delegate); }

    // Leaves the current page and loads `file`. The delegate hears that the
    // navigation finished or failed on a later turn of the main loop.
    void loadFileURL(const std::filesystem::path& file);
    bool isLoading() const { return m_loading; }
    // The file of the page shown (or being loaded).
    const std::filesystem::path& url() const { return m_url; }

    // Runs `script`, which must be one call of a page function with JSON text
    // literals as arguments (ScriptCall); any other script is refused with a
    // log line. The completion runs on a later turn of the main loop.
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion = {});

private:
    WebView(const Rect& frame, WebViewConfiguration configuration);
    void finishLoading(std::uint64_t navigation);
    void failLoading(const std::string& error);

    Rect m_frame;
    WebViewConfiguration m_configuration;
    std::weak_ptr<NavigationDelegate> m_navigationDelegate;
    std::filesystem::path m_url;
    std::shared_ptr<WebPage> m_page;
    std::uint64_t m_navigation { 0 };
    bool m_loading { false };
};

} // namespace platform
