#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <string>

namespace platform {

class View;
class Window;

// Owns a view and hears its life: loaded once, appearing and disappearing
// each time its window is shown or hidden, laid out after each layout pass.
// Made by the layout registry from a named layout resource, or directly.
class ViewController : public Responder {
public:
    ViewController() = default;

    // Makes the controller registered under `name` and gives it the view
    // size of the layout resource of that name; null when none is registered.
    static std::shared_ptr<ViewController> fromLayout(const std::string& name);

    // The view, loaded (loadView, then viewDidLoad) on first use.
    std::shared_ptr<View> view();
    void setView(std::shared_ptr<View> view);
    bool isViewLoaded() const { return m_view != nullptr; }
    std::shared_ptr<Window> window() const;

    const std::string& layoutName() const { return m_layoutName; }
    void setLayoutName(std::string name) { m_layoutName = std::move(name); }
    // The frame a plain loaded view gets (the layout resource's, else zero).
    const Rect& preferredViewFrame() const { return m_viewFrame; }
    void setPreferredViewFrame(const Rect& frame) { m_viewFrame = frame; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    std::shared_ptr<void> representedObject() const { return m_represented; }
    virtual void setRepresentedObject(std::shared_ptr<void> object) { m_represented = std::move(object); }

    // --- life (all optional)
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear() { }
    virtual void viewDidAppear() { }
    virtual void viewWillDisappear() { }
    virtual void viewDidDisappear() { }
    virtual void viewWillLayout() { }
    virtual void viewDidLayout() { }

    std::shared_ptr<Responder> nextResponder() const override;

    // Used by the window: runs the appearing and disappearing hooks once per change.
    void setAppeared(bool appeared, bool will);

private:
    std::shared_ptr<View> m_view;
    std::string m_layoutName;
    Rect m_viewFrame;
    std::string m_title;
    std::shared_ptr<void> m_represented;
    bool m_appeared { false };
    bool m_appearing { false };
};

} // namespace platform
