/*
 * Loads the controller's view lazily and keeps it paired with its controller: the controller holds
 * the view strongly, and the view holds a weak link back, which is cleared when the view is
 * replaced. It forwards responder lookups to the view's superview or window. It also filters the
 * window's appear and disappear calls so that each hook runs once per change.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

std::shared_ptr<ViewController> ViewController::fromLayout(const std::string& name)
{
    return LayoutRegistry::shared().makeViewController(name);
}

std::shared_ptr<View> ViewController::view()
{
    if (!m_view) {
        loadView();
        // A loadView override that sets no view still leaves a plain view of the preferred frame,
        // so viewDidLoad has a view to work with.
        if (!m_view)
            setView(create<View>(m_viewFrame));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view)
        m_view->setViewController({});
    m_view = std::move(view);
    if (m_view)
        m_view->setViewController(weakAs<ViewController>());
}

void ViewController::loadView() { setView(create<View>(m_viewFrame)); }

std::shared_ptr<Window> ViewController::window() const { return m_view ? m_view->window() : nullptr; }

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    if (!m_view)
        return nullptr;
    if (auto parent = m_view->superview())
        return parent;
    return m_view->window();
}

void ViewController::setAppeared(bool appeared, bool will)
{
    if (will) {
        // A will-call is dropped when the state already holds or is already on its way, e.g. a
        // second viewWillAppear before viewDidAppear.
        if (appeared == m_appeared || appeared == m_appearing)
            return;
        m_appearing = appeared;
        appeared ? viewWillAppear() : viewWillDisappear();
        return;
    }
    if (appeared == m_appeared)
        return;
    m_appeared = appeared;
    m_appearing = appeared;
    appeared ? viewDidAppear() : viewDidDisappear();
}

} // namespace platform
