#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace platform {

// The root of the interface's reference objects (views, windows, controllers,
// menu items). Such objects live in shared pointers; anything that must hand
// out a weak reference to itself or build children that point back at it does
// so in initialize(), never in its constructor.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;

    // The second construction step, run by create<T>() once the object is
    // owned. An override calls its base class's initialize() first.
    virtual void initialize() { }

    // This object as a `T`; null while no shared pointer owns it (during
    // construction) or when it is no `T`.
    template<typename T>
    std::shared_ptr<T> sharedAs()
    {
        return std::dynamic_pointer_cast<T>(weak_from_this().lock());
    }
    template<typename T>
    std::shared_ptr<const T> sharedAs() const
    {
        return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
    }
    template<typename T>
    std::weak_ptr<T> weakAs()
    {
        return sharedAs<T>();
    }
};

// Makes an object and runs its second construction step.
template<typename T, typename... Args>
std::shared_ptr<T> create(Args&&... args)
{
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    object->initialize();
    return object;
}

// What a control or menu item does when it is used. The target is whatever the
// function captures; capture it weakly (bindAction does), so a control never
// keeps its target alive.
using Action = std::function<void(Object& sender)>;

// An action that calls `method` on `target` while the target lives. The sender
// is handed over as `Sender&` when it is one; otherwise the call is dropped.
template<typename Target, typename Sender>
Action bindAction(std::weak_ptr<Target> target, void (Target::*method)(Sender&))
{
    return [target = std::move(target), method](Object& sender) {
        auto strong = target.lock();
        auto* typed = dynamic_cast<Sender*>(&sender);
        if (strong && typed)
            (strong.get()->*method)(*typed);
    };
}

} // namespace platform
