#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Stands in for a target without keeping it alive: a timer or a callback
// holds this, and calls reach the target only while the target exists.
// Once it is gone a call does nothing and gives the empty value of its
// result type (null, 0, false).
template<typename T>
class ZRWeakObject {
public:
    static std::shared_ptr<ZRWeakObject> proxyWeakObject(const std::shared_ptr<T>& target)
    {
        return std::make_shared<ZRWeakObject>(target);
    }

    // The initialiser (`initWeakObject:`).
    explicit ZRWeakObject(const std::shared_ptr<T>& target)
        : m_weakObject(target)
    {
    }

    std::shared_ptr<T> weakObject() const { return m_weakObject.lock(); }
    bool isProxy() const { return true; }

    // Calls `method` on the target with `args` while the target exists.
    template<typename Method, typename... Args>
    auto forward(Method method, Args&&... args) const
    {
        using Result = std::invoke_result_t<Method, T&, Args...>;
        auto target = m_weakObject.lock();
        if constexpr (std::is_void_v<Result>) {
            if (target)
                std::invoke(method, *target, std::forward<Args>(args)...);
        } else {
            return target ? std::invoke(method, *target, std::forward<Args>(args)...) : Result {};
        }
    }

    // A call of `method` without arguments, for a timer's action.
    template<typename Method>
    std::function<void()> action(Method method) const
    {
        return [weak = m_weakObject, method] {
            if (auto target = weak.lock())
                std::invoke(method, *target);
        };
    }

    // Equality answers for the targets: two proxies of one living target are
    // equal; a proxy whose target is gone equals nothing.
    bool operator==(const ZRWeakObject& other) const
    {
        auto target = weakObject();
        return target && target == other.weakObject();
    }

private:
    std::weak_ptr<T> m_weakObject;
};
