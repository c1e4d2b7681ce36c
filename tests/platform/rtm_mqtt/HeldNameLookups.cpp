#include "tests/platform/rtm_mqtt/HeldNameLookups.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

namespace mqtttest {

namespace {

struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> hostName;
    std::chrono::duration<double> longest { 0 };
    bool released { false };
    int waiting { 0 };
    int heldToTheEnd { 0 };
};

// Never destroyed: a look-up may still be waiting when the process exits.
Hold& hold()
{
    static auto* held = new Hold;
    return *held;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

// Whether the look-up of `name` was held; `answer` then is what it gets.
bool heldLookUp(const char* name, int& answer)
{
    auto& state = hold();
    std::unique_lock lock(state.mutex);
    if (!name || !state.hostName || *state.hostName != name)
        return false;
    ++state.waiting;
    bool released = state.changed.wait_for(lock, state.longest, [&] { return state.released; });
    --state.waiting;
    if (!released) {
        ++state.heldToTheEnd;
        std::fprintf(stderr, "the look-up of %s was held to the end\n", name);
    }
    state.changed.notify_all();
    answer = EAI_AGAIN;
    return true;
}

} // namespace

HeldNameLookups::HeldNameLookups(std::string hostName, double longestSeconds)
{
    auto& state = hold();
    std::lock_guard lock(state.mutex);
    state.hostName = std::move(hostName);
    state.longest = std::chrono::duration<double>(longestSeconds);
    state.released = false;
    state.heldToTheEnd = 0;
}

HeldNameLookups::~HeldNameLookups() { release(); }

int HeldNameLookups::waiting() const
{
    std::lock_guard lock(hold().mutex);
    return hold().waiting;
}

int HeldNameLookups::heldToTheEnd() const
{
    std::lock_guard lock(hold().mutex);
    return hold().heldToTheEnd;
}

void HeldNameLookups::release()
{
    auto& state = hold();
    {
        std::lock_guard lock(state.mutex);
        state.released = true;
    }
    state.changed.notify_all();
}

} // namespace mqtttest

// The program's own getaddrinfo comes before the C library's for every
// library it loads: held names wait here, the others go on to the C library.
extern "C" int getaddrinfo(const char* name, const char* service, const addrinfo* hints, addrinfo** result)
{
    int answer = 0;
    if (mqtttest::heldLookUp(name, answer))
        return answer;
    static auto next = reinterpret_cast<mqtttest::GetAddrInfo>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return next ? next(name, service, hints, result) : EAI_FAIL;
}
