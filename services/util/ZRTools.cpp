/*
 * Shared helpers for rooms and windows. They parse lesson times and JSON objects, fit a remote
 * canvas to the local aspect ratio, map the locale to "cn" or "us", show alert sheets, restyle
 * button titles and pick a screen. The current-screen lookup depends on the classroom state's
 * share-button point, so its answer follows the last position that state recorded.
 */
#include "services/util/ZRTools.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "services/roomstate/CROperationManager.h"

#include <cstdlib>
#include <string_view>

double ZRTools::computationsClassTimeDifference(const std::optional<std::string>& startTime,
    const std::optional<std::string>& accessTime)
{
    // A missing time is read as empty text. With start "1000" and access "1600", the result is
    // 600.
    auto start = platform::leadingInt64(startTime.value_or(std::string()));
    auto access = platform::leadingInt64(accessTime.value_or(std::string()));
    // Subtract in a wider type so that absurd server values cannot overflow.
    return static_cast<double>(static_cast<__int128>(access) - static_cast<__int128>(start));
}

std::optional<platform::Json> ZRTools::dictionaryWithJsonString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    auto parsed = platform::parseJson(*text);
    // Valid JSON that is not an object, such as an array, is refused like unparsable text, and the
    // log notes which case it was.
    if (!parsed || !parsed->is_object()) {
        platform::Log::write("json解析失败：" + std::string(parsed ? "not a JSON object" : "not JSON"));
        return std::nullopt;
    }
    return parsed;
}

platform::Size ZRTools::calculateRemoteCanvasSize(platform::Size remote, platform::Size local)
{
    // A remote size with no area would divide by zero below, so the local size is used as it is.
    if (remote == local || remote.width <= 0 || remote.height <= 0)
        return local;
    // A landscape local 1200×800 with a remote 1600×900 keeps the height: {800·1600/900 ≈ 1422.2,
    // 800}. A square local takes the other branch.
    if (local.width > local.height)
        return { local.height * remote.width / remote.height, local.height };
    // A portrait local 600×800 with a remote 1600×900 keeps the width: {600, 600·900/1600 =
    // 337.5}.
    return { local.width, local.width * remote.height / remote.width };
}

namespace {

// The first preferred language as a language tag ("zh-Hans-CN", "en-US"),
// from the locale the interface texts follow; nothing when none is set.
std::optional<std::string> firstPreferredLanguage()
{
    // The first non-empty variable in this order decides; later ones are not consulted.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string_view locale(value);
        // The encoding and modifier are dropped, so "zh_TW.UTF-8" becomes "zh_TW".
        locale = locale.substr(0, locale.find_first_of(".@"));
        // A C or POSIX locale ends the search with nothing, even if a later variable is set.
        if (locale == "C" || locale == "POSIX")
            return std::nullopt;
        std::string language(locale.substr(0, locale.find('_')));
        std::string region(locale.find('_') == std::string_view::npos ? "" : locale.substr(locale.find('_') + 1));
        if (language == "zh") {
            bool traditional = region == "TW" || region == "HK" || region == "MO";
            // Only TW, HK and MO map to traditional script. Any other region, or none, gives
            // "zh-Hans", so a bare "zh" becomes "zh-Hans".
            language += traditional ? "-Hant" : "-Hans";
        }
        // "en_US" gives "en-US", and "zh_TW" gives "zh-Hant-TW".
        return region.empty() ? language : language + "-" + region;
    }
    return std::nullopt;
}

} // namespace

std::string ZRTools::getCurrentSystemLanguage()
{
    auto language = firstPreferredLanguage().value_or(std::string());
    // Any tag containing either Chinese script maps to "cn". Everything else, including no locale
    // at all, maps to "us".
    if (language.find("zh-Hans") != std::string::npos || language.find("zh-Hant") != std::string::npos) {
        platform::Log::write("current Language == Chinese");
        return "cn";
    }
    platform::Log::write("current Language == English");
    return "us";
}

void ZRTools::alertMsg(const std::string& message, const std::string& title, const std::string& buttonOk,
    const std::shared_ptr<platform::View>& view, const std::optional<std::string>& buttonCancel,
    std::function<void()> onOk, std::function<void()> onCancel)
{
    auto alert = platform::create<platform::Alert>();
    alert->addButton(buttonOk);
    // The confirm button is always first, so it alone answers with FirstButton.
    if (!platform::isMissingOptionalText(buttonCancel))
        alert->addButton(*buttonCancel);
    alert->setMessageText(title);
    alert->setInformativeText(message);
    alert->setIcon(nullptr);
    alert->window()->setStyleMask(platform::WindowStyle::Borderless);
    // Without a view, or with a view in no window, a null parent is passed.
    auto parent = view ? view->window() : nullptr;
    alert->beginSheetModal(parent, [onOk = std::move(onOk), onCancel = std::move(onCancel)](long response) {
        // Every response other than the first button, including the second button, goes to
        // onCancel. A missing callback is simply skipped.
        const auto& answer = response == platform::ModalResponse::FirstButton ? onOk : onCancel;
        if (answer)
            answer();
    });
}

void ZRTools::setButtonTitleColor(platform::Button& button, const std::string& title, const platform::Color& color)
{
    platform::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.paragraphStyle = platform::ParagraphStyle { platform::TextAlignment::Center };
    // A copy of the current styled title is edited and then set back.
    auto styled = button.attributedTitle();
    // The new text takes the attributes of the old title's start, so its font stays.
    styled.setString(title);
    // Colour and centring are laid over the whole new text, and the attributes taken from the old
    // title stay.
    styled.addAttributes(attributes, 0, styled.length());
    button.setAttributedTitle(styled);
}

std::shared_ptr<platform::Screen> ZRTools::getFirstScreen()
{
    auto screens = platform::Screen::screens();
    return screens.empty() ? nullptr : screens.front();
}

std::shared_ptr<platform::Screen> ZRTools::getCurrentWindowOnScreen()
{
    auto point = CROperationManager::shareManager()->atScreenPointForShareBtn();
    auto screens = platform::Screen::screens();
    // Screens are tried in the system's order; the first whose left edge is at or left of the
    // point's x wins, with no check of width or y.
    for (const auto& screen : screens)
        if (screen->frame().x() <= point.x)
            return screen;
    return screens.empty() ? nullptr : screens.front();
}

platform::Rect ZRTools::getCurrentWindowOnScreenFrame()
{
    auto screen = getCurrentWindowOnScreen();
    // With no screen, a zero rectangle is returned instead of a frame.
    return screen ? screen->frame() : platform::Rect {};
}
