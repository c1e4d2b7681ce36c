#include "platform/foundation/ProcessState.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <map>

namespace platform {

namespace {

std::map<std::string, std::function<void()>>& resets()
{
    static auto* table = new std::map<std::string, std::function<void()>>;
    return *table;
}

} // namespace

void ProcessState::registerReset(const std::string& name, std::function<void()> reset)
{
    resets()[name] = std::move(reset);
}

void ProcessState::resetAllForTesting()
{
    for (auto& [name, reset] : resets())
        reset();
    NotificationCenter::defaultCenter().resetForTesting();
    RunLoop::main().resetForTesting();
}

} // namespace platform
