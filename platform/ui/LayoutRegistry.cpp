/*
 * Keeps two name-keyed tables of factories, one for view controllers and one for window
 * controllers, in a single process-wide registry. It also reads per-name JSON layout resources
 * from the main bundle's "layouts" folder into a LayoutDescription. makeViewController and
 * makeWindow both go through description(), so every call rereads and reparses the file, and
 * nothing is cached. makeWindow builds a window from the description, and when the resource names
 * a content view controller it makes one through the view controller table, so that name must be
 * registered first. Missing resources and unregistered names yield null or defaults, and every
 * case except a missing resource file writes a log line.
 */
#include "platform/ui/LayoutRegistry.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Answers a rectangle only for an array of exactly four numbers, taken in x, y, width, height
// order: [10, 20, 300, 200] gives that rectangle, while [10, 20, 300] or an array holding a string
// gives nothing.
std::optional<Rect> rectAt(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != 4)
        return std::nullopt;
    for (const auto& number : *it)
        if (!number.is_number())
            return std::nullopt;
    return Rect { (*it)[0].get<double>(), (*it)[1].get<double>(), (*it)[2].get<double>(), (*it)[3].get<double>() };
}

} // namespace

LayoutRegistry& LayoutRegistry::shared()
{
    // The registry is allocated once and never deleted, so references to it stay valid for the
    // whole run, including during static destruction.
    static LayoutRegistry* registry = new LayoutRegistry;
    return *registry;
}

void LayoutRegistry::registerViewController(const std::string& name, ViewControllerFactory factory)
{
    // Registering a second factory under the same name replaces the first.
    m_viewControllers[name] = std::move(factory);
}

void LayoutRegistry::registerWindowController(const std::string& name, WindowControllerFactory factory)
{
    m_windowControllers[name] = std::move(factory);
}

std::optional<LayoutDescription> LayoutRegistry::description(const std::string& name) const
{
    // An empty path means the bundle has no such resource; that case answers nothing without a log
    // line, unlike a malformed file.
    auto path = Bundle::main().pathForResource(name, "json", "layouts");
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto json = parseJson(text.str());
    // Both unparseable text and valid JSON whose top level is an array or plain value end up here.
    if (!json || !json->is_object()) {
        Log::write("layout resource \"" + name + "\" is not a JSON object; ignored");
        return std::nullopt;
    }
    LayoutDescription description;
    // Every key is optional, and a missing or wrongly typed field keeps the LayoutDescription
    // default; for example, a negative or string "styleMask" leaves it at 15.
    if (auto window = json->find("window"); window != json->end() && window->is_object()) {
        description.contentRect = rectAt(*window, "contentRect");
        if (auto mask = window->find("styleMask"); mask != window->end() && mask->is_number_unsigned())
            description.styleMask = mask->get<unsigned>();
        // An absent title leaves the key empty, which makeWindow takes to mean no title.
        description.titleKey = textAt(*window, "title").value_or("");
        if (auto centered = window->find("centered"); centered != window->end() && centered->is_boolean())
            description.centered = centered->get<bool>();
    }
    if (auto view = json->find("view"); view != json->end() && view->is_object())
        description.viewFrame = rectAt(*view, "frame");
    description.contentViewController = textAt(*json, "contentViewController").value_or("");
    return description;
}

std::shared_ptr<ViewController> LayoutRegistry::makeViewController(const std::string& name) const
{
    auto factory = m_viewControllers.find(name);
    // A name registered with an empty function counts as unregistered here, even though
    // hasViewController answers true for it.
    if (factory == m_viewControllers.end() || !factory->second) {
        Log::write("layout: no view controller registered as \"" + name + "\"");
        return nullptr;
    }
    auto controller = factory->second();
    if (!controller)
        return nullptr;
    // The name and preferred frame are applied after the factory returns, so the factory's own
    // setup sees neither.
    controller->setLayoutName(name);
    // Reads the resource that has the controller's name; a missing resource, or one without a view
    // frame, leaves the controller's frame untouched.
    if (auto found = description(name); found && found->viewFrame)
        controller->setPreferredViewFrame(*found->viewFrame);
    return controller;
}

std::shared_ptr<WindowController> LayoutRegistry::makeWindowController(const std::string& name) const
{
    auto factory = m_windowControllers.find(name);
    if (factory == m_windowControllers.end() || !factory->second) {
        Log::write("layout: no window controller registered as \"" + name + "\"");
        return nullptr;
    }
    auto controller = factory->second();
    // Window controllers only receive the name; no resource is read for them here.
    if (controller)
        controller->setLayoutName(name);
    return controller;
}

std::shared_ptr<Window> LayoutRegistry::makeWindow(const std::string& name) const
{
    auto found = description(name);
    // With no resource, the window gets the defaults: style mask 15, not centred, no title, no
    // content controller, and the 800 by 600 rectangle at the origin from the fallback below.
    LayoutDescription layout = found.value_or(LayoutDescription {});
    if (!found)
        Log::write("layout: no window resource \"" + name + "\"; a plain window stands in");
    auto window = create<Window>(layout.contentRect.value_or(Rect { 0, 0, 800, 600 }), layout.styleMask);
    if (!layout.titleKey.empty())
        window->setTitle(localized(layout.titleKey));
    if (layout.centered)
        window->center();
    // If the named controller is not registered, makeViewController logs it and the window is
    // returned without content.
    if (!layout.contentViewController.empty())
        if (auto controller = makeViewController(layout.contentViewController))
            window->setContentViewController(controller);
    return window;
}

} // namespace platform
