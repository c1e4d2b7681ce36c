#pragma once

#include "platform/foundation/ProcessState.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

// The one instance of a process-wide object: made on first use and dropped
// by the process reset, so that the next use starts from a fresh object.
// `T` keeps its constructor private and befriends this class, so no second
// instance can be made. Any thread may be the first to ask, or ask while
// another does: the check and the making happen under a lock. (In the
// global namespace, as the classes that befriend it declare it there.)
template<typename T>
class ProcessWide {
public:
    static std::shared_ptr<T> instance(const char* name)
    {
        auto& held = slot();
        std::lock_guard lock(held.mutex);
        if (!held.instance) {
            held.instance.reset(new T);
            static const bool registered = (platform::ProcessState::registerReset(name, [] { drop(); }), true);
            (void)registered;
        }
        return held.instance;
    }

private:
    struct Slot {
        std::mutex mutex;
        std::shared_ptr<T> instance;
    };

    // Never destroyed, so a worker still running at exit finds it.
    static Slot& slot()
    {
        static auto* held = new Slot;
        return *held;
    }

    static void drop()
    {
        std::shared_ptr<T> dropped;
        {
            auto& held = slot();
            std::lock_guard lock(held.mutex);
            dropped = std::move(held.instance);
        }
        // Destroyed outside the lock: its destructor may use other objects, this one's slot included.
    }
};

namespace platform {

// A process-wide value that the process reset makes afresh: `make` (a lambda
// without captures) makes it on first use and again, in the same place, at
// every reset. Each call site has a slot of its own, as each lambda is a
// type of its own. The value is never destroyed at exit, so a worker still
// running then finds it.
template<typename Make>
std::invoke_result_t<Make>& processWideSlot(const char* name, Make)
{
    using Value = std::invoke_result_t<Make>;
    static Value* value = [name] {
        ProcessState::registerReset(name, [] {
            value->~Value();
            new (value) Value(Make {}());
        });
        return new Value(Make {}());
    }();
    return *value;
}

} // namespace platform
