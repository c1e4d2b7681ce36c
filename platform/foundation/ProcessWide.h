#pragma once

#include "platform/foundation/ProcessState.h"

#include <memory>
#include <string>

// The one instance of a process-wide object: made on first use and dropped
// by the process reset, so that the next use starts from a fresh object.
// `T` keeps its constructor private and befriends this class, so no second
// instance can be made.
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
