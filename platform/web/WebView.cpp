/*
 * Loads a page file asynchronously, binds it to a native behaviour and runs checked function calls
 * against it. loadFileURL drops the current page, stamps a new navigation number and queues
 * finishLoading; the number lets only the latest load complete. finishLoading reads the file,
 * records it in the shared data store, builds the page from its meta behaviour and tells the
 * delegate. evaluateJavaScript parses the script as a single call, forwards it to the page and
 * reports the outcome to the completion on a later turn.
 */
#include "platform/web/WebView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/ScriptCall.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebsiteDataStore.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::optional<std::string> readPageFile(const std::filesystem::path& file, std::string& error)
{
    std::error_code ec;
    // An empty path, a directory or a missing file fails here; passing the error code keeps
    // is_regular_file from throwing.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        error = "no page file at \"" + file.string() + "\"";
        return std::nullopt;
    }
    auto size = std::filesystem::file_size(file, ec);
    // The size is checked before reading, so a file over MaximumPageBytes (1,048,576 bytes) is
    // never read into memory.
    if (ec || size > WebView::MaximumPageBytes) {
        error = "the page file \"" + file.string() + "\" is unreadable or too large";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // A stream that could not be opened is in a failed state without eof, so it is reported here
    // rather than producing an empty page.
    if (!in && !in.eof()) {
        error = "the page file \"" + file.string() + "\" cannot be read";
        return std::nullopt;
    }
    return content.str();
}

// The content of <meta name="page-behaviour" content="..."> as our page
// files write it; empty when the page names no behaviour.
std::string behaviourOf(const std::string& page)
{
    static constexpr std::string_view marker = R"(<meta name="page-behaviour" content=")";
    auto start = page.find(marker);
    if (start == std::string::npos)
        return {};
    start += marker.size();
    // The value ends at the next double quote, and only the first marker in the page counts.
    auto end = page.find('"', start);
    if (end == std::string::npos)
        return {};
    std::string behaviour = page.substr(start, end - start);
    // Example: "instant-messaging" passes; "a b", an empty value or one over 64 characters gives
    // empty, the same as naming no behaviour.
    bool plain = !behaviour.empty() && behaviour.size() <= 64
        && std::all_of(behaviour.begin(), behaviour.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
    return plain ? behaviour : std::string();
}

} // namespace

std::shared_ptr<WebView> WebView::create(const Rect& frame, WebViewConfiguration configuration)
{
    return std::shared_ptr<WebView>(new WebView(frame, std::move(configuration)));
}

WebView::WebView(const Rect& frame, WebViewConfiguration configuration)
    : m_frame(frame)
    , m_configuration(std::move(configuration))
{
    // A configuration whose controller was set to null gets a fresh one, so later code can pass it
    // on without checking.
    if (!m_configuration.userContentController)
        m_configuration.userContentController = UserContentController::create();
}

WebView::~WebView() = default;

void WebView::loadFileURL(const std::filesystem::path& file)
{
    // Leaving a page ends its script: its sessions and timers go with it.
    m_page.reset();
    m_url = file;
    m_loading = true;
    // Each load increments m_navigation and captures the new value, so a second loadFileURL before
    // this task runs makes the first task's number stale.
    dispatchMain([weak = weak_from_this(), navigation = ++m_navigation] {
        if (auto view = weak.lock())
            view->finishLoading(navigation);
    });
}

void WebView::finishLoading(std::uint64_t navigation)
{
    // Example: loads 1 and 2 are queued; task 1 sees m_navigation equal to 2 and returns, so only
    // the second file is read and reported.
    if (navigation != m_navigation)
        return;
    // Loading ends before the read, so isLoading is already false when a failed load is reported.
    m_loading = false;
    std::string error;
    auto page = readPageFile(m_url, error);
    if (!page) {
        failLoading(error);
        return;
    }
    std::string origin = "file://" + m_url.string();
    WebsiteDataStore::defaultDataStore().write(WebsiteDataStore::DiskCache, origin, m_url.string(), std::to_string(page->size()));
    if (auto behaviour = behaviourOf(*page); !behaviour.empty()) {
        // m_page stays null for no behaviour or an unknown one, and every evaluated call then
        // fails with "defines no function".
        m_page = WebPage::make(behaviour, m_configuration.userContentController);
        if (!m_page)
            Log::write("web view: the page \"" + m_url.filename().string() + "\" asks for the unknown behaviour \"" + behaviour + "\"");
    }
    if (auto delegate = m_navigationDelegate.lock())
        delegate->didFinishNavigation(*this);
}

void WebView::failLoading(const std::string& error)
{
    Log::write("web view: cannot load the page: " + error);
    if (auto delegate = m_navigationDelegate.lock())
        delegate->didFailNavigation(*this, error);
}

void WebView::evaluateJavaScript(const std::string& script, EvaluationCompletion completion)
{
    std::optional<std::string> error;
    std::string reason;
    auto call = ScriptCall::parse(script, &reason);
    if (!call) {
        // The script itself stays out of the log: its arguments may be secrets.
        error = "refused a script that is not a plain call of a page function: " + reason;
        Log::write("web view: " + *error);
    } else if (!m_page) {
        error = "the page defines no function \"" + call->function + "\"";
        Log::write("web view: " + *error);
    } else {
        // The page's own error, or nothing, becomes the result passed to the completion.
        error = m_page->callFunction(call->function, call->arguments);
        if (error)
            Log::write("web view: " + call->function + "() failed: " + *error);
    }
    // The error is copied into the task, and the completion runs on a later turn whether the
    // script was refused, had no page or ran.
    if (completion)
        dispatchMain([completion = std::move(completion), error] { completion(error); });
}

} // namespace platform
