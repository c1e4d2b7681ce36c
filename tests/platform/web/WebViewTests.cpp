#include "platform/foundation/Bundle.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "tests/platform/web/WebTestSupport.h"
#include "tests/support/ProcessFixture.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Tests WebView and its companions: loading a page file, running a script against it, passing
// posted messages to handlers, and clearing website data. Every completion and navigation callback
// is expected on a later turn, so each test calls advance(0) to run pending work before checking.
// The fixture registers the recording handler under "sendCMDMsgM" on the configuration's
// controller, then creates the view from that configuration and attaches the recording navigation
// delegate.
class WebViewTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        configuration.userContentController->addScriptMessageHandler(handler, "sendCMDMsgM");
        view = WebView::create({}, configuration);
        view->setNavigationDelegate(navigation);
    }
    std::filesystem::path writePage(const std::string& name, const std::string& content)
    {
        auto path = tempDir() / name;
        std::ofstream(path) << content;
        return path;
    }
    // Runs a script and returns std::nullopt on success or the error text. The "not called"
    // sentinel catches a completion that fires inside evaluateJavaScript. advance(0) must run
    // before returning, because the callback writes through a reference to the local `result`.
    std::optional<std::string> evaluate(const std::string& script)
    {
        std::optional<std::string> result = "not called";
        view->evaluateJavaScript(script, [&](const std::optional<std::string>& error) { result = error; });
        EXPECT_EQ(result, "not called") << "the completion must come on a later turn";
        advance(0);
        return result;
    }

    std::shared_ptr<webtest::RecordingHandler> handler { std::make_shared<webtest::RecordingHandler>() };
    std::shared_ptr<webtest::RecordingNavigation> navigation { std::make_shared<webtest::RecordingNavigation>() };
    WebViewConfiguration configuration;
    std::shared_ptr<WebView> view;
};

TEST_F(WebViewTest, LoadsTheMessagingPageFromTheResourcesAndRunsItsFunctions)
{
    auto page = Bundle::main().pathForResource("hxmsg", "html");
    ASSERT_FALSE(page.empty()) << "the messaging page is missing from the resources";
    view->loadFileURL(page);
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(navigation->finished, 0) << "navigation finishes on a later turn";
    // Before the page finishes, the error carries no "ReferenceError:" prefix; after loading, an
    // unknown function does carry one.
    EXPECT_EQ(evaluate("myMethdLogOut()"), "the page defines no function \"myMethdLogOut\"")
        << "functions exist only once the page has loaded";

    advance(0);
    EXPECT_EQ(navigation->finished, 1);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(evaluate("myMethdLogOut()"), std::nullopt);
    // myMethdLogin needs three arguments, so the call with two gives a TypeError.
    EXPECT_EQ(evaluate(R"(myMethdLogin("42", "secret"))"), "TypeError: myMethdLogin takes 3 arguments, not 2");
    EXPECT_EQ(evaluate("alert()"), "ReferenceError: the page defines no function \"alert\"");
}

TEST_F(WebViewTest, RefusedScriptsAreLoggedWithoutTheirContent)
{
    view->loadFileURL(Bundle::main().pathForResource("hxmsg", "html"));
    advance(0);
    log().clear();

    // The refused script hides a second statement after a valid-looking call; refusal must stop
    // the first call from running too.
    auto error = evaluate(R"(myMethdLogin("42", "pass-word-9", "key"); steal())");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("refused a script"), std::string::npos) << *error;
    EXPECT_TRUE(log().contains("web view: refused a script that is not a plain call of a page function"));
    // The log names the refusal but must not echo any argument, such as the password text.
    EXPECT_FALSE(log().contains("pass-word-9"));
    EXPECT_TRUE(handler->messages.empty());
}

TEST_F(WebViewTest, PagesThatCannotBeLoadedFailTheNavigation)
{
    // Each case fails for its reason: an empty path, a missing file, a directory, or a file one
    // byte over WebView::MaximumPageBytes.
    struct Case {
        std::filesystem::path file;
        const char* reason;
    } cases[] = {
        { {}, "no page file" },
        { tempDir() / "absent.html", "no page file" },
        { tempDir(), "no page file" },
        { writePage("huge.html", std::string(WebView::MaximumPageBytes + 1, 'x')), "too large" },
    };
    for (const auto& c : cases) {
        navigation->failures.clear();
        view->loadFileURL(c.file);
        advance(0);
        // Exactly one failure is expected per load, so the list is cleared before each case.
        ASSERT_EQ(navigation->failures.size(), 1u) << c.file;
        EXPECT_NE(navigation->failures[0].find(c.reason), std::string::npos) << navigation->failures[0];
    }
    EXPECT_EQ(navigation->finished, 0);
    EXPECT_TRUE(log().contains("web view: cannot load the page"));

    // A plain page loads but defines no functions; an unknown behaviour is named in the log.
    view->loadFileURL(writePage("plain.html", "<html><body>hello</body></html>"));
    advance(0);
    view->loadFileURL(writePage("odd.html", R"(<meta name="page-behaviour" content="telepathy">)"));
    advance(0);
    // Both pages above count as finished loads (two in all), though neither defines functions, so
    // the evaluate that follows returns an error.
    EXPECT_EQ(navigation->finished, 2);
    EXPECT_TRUE(log().contains("unknown behaviour \"telepathy\""));
    EXPECT_TRUE(evaluate("myMethdLogOut()"));
}

TEST_F(WebViewTest, ALaterLoadReplacesAnEarlierOneStillUnderWay)
{
    view->loadFileURL(tempDir() / "absent.html");
    // The second load starts before the first has run a turn, so only it completes: one finish and
    // no failure from the absent file.
    view->loadFileURL(Bundle::main().pathForResource("hxmsg", "html"));
    advance(0);
    EXPECT_EQ(navigation->finished, 1);
    EXPECT_TRUE(navigation->failures.empty());
}

TEST_F(WebViewTest, PostedMessagesReachTheHandlerOfTheirNameOnALaterTurn)
{
    auto controller = configuration.userContentController;
    controller->postMessage("sendCMDMsgM", Json { { "message", 2 } });
    // A name with no handler must be logged and must not reach other handlers.
    controller->postMessage("nobody", Json { { "message", 3 } });
    EXPECT_TRUE(handler->messages.empty());
    advance(0);
    EXPECT_EQ(handler->statuses("sendCMDMsgM"), std::vector<int> { 2 });
    EXPECT_TRUE(log().contains("no script message handler named \"nobody\""));

    // Handlers are held weakly: one that went away simply hears nothing.
    handler.reset();
    EXPECT_FALSE(controller->hasScriptMessageHandler("sendCMDMsgM"));
    controller->postMessage("sendCMDMsgM", Json { { "message", 0 } });
    advance(0);
}

TEST_F(WebViewTest, WebsiteDataIsRemovedByTypeAndModificationTime)
{
    auto& store = WebsiteDataStore::defaultDataStore();
    view->loadFileURL(Bundle::main().pathForResource("hxmsg", "html"));
    advance(0);
    ASSERT_EQ(store.records().size(), 1u) << "loading a page caches it";
    EXPECT_EQ(store.records()[0].type, WebsiteDataStore::DiskCache);

    // `before` is the load time of the disk-cache record. After advance(10), the local storage and
    // cookie records are written at before + 10.
    double before = clock().wallTime();
    advance(10);
    store.write(WebsiteDataStore::LocalStorage, "file://page", "user", "42");
    store.write(WebsiteDataStore::Cookies, "file://page", "session", "1");

    bool completed = false;
    // With a cut-off of before + 5, only records of the listed types modified after it are
    // removed: local storage goes, the earlier disk cache stays, and cookies stay because their
    // type is not listed.
    store.removeDataOfTypes({ WebsiteDataStore::LocalStorage, WebsiteDataStore::DiskCache }, before + 5,
        [&] { completed = true; });
    ASSERT_EQ(store.records().size(), 2u) << "only local storage changed after the date goes";
    EXPECT_EQ(store.records()[0].type, WebsiteDataStore::DiskCache);
    EXPECT_EQ(store.records()[1].type, WebsiteDataStore::Cookies);
    // The records are removed at once, but the completion waits for a later turn.
    EXPECT_FALSE(completed);
    advance(0);
    EXPECT_TRUE(completed);

    // A cut-off of 0 with every type removes all records; no completion is passed.
    store.removeDataOfTypes(WebsiteDataStore::allWebsiteDataTypes(), 0);
    EXPECT_TRUE(store.records().empty());
}

} // namespace
