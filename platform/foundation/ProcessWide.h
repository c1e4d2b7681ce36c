#pragma once

#include "platform/foundation/ProcessState.h"

#include <memory>
#include <new>
#include <string>
#include <type_traits>

// The one instance of a process-wide object: made on first use and dropped
// by the process reset, so that the next use starts from a fresh object.
// `T` keeps its constructor private and befriends this class, so no second
// instance can be made. (In the global namespace, as the classes that
// befriend it declare it there.)
template<typename T>
class ProcessWide {
public:
    static std::shared_ptr<T> instance(const char* name)
    {
        auto& held = slot();
        if (!held) {
            held.reset(new T);
            static const bool registered = (platform::ProcessState::registerReset(name, [] { slot().reset(); }), true);
            (void)registered;
        }
        return held;
    }

private:
    static std::shared_ptr<T>& slot()
    {
        static auto* held = new std::shared_ptr<T>;
        return *held;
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
