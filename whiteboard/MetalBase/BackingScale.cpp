#include "whiteboard/MetalBase/BackingScale.h"

#include "platform/foundation/ProcessState.h"

#include <cmath>

namespace {

struct Sources {
    std::function<double()> main;
    std::function<double()> first;
};

Sources& sources()
{
    static Sources* shared = [] {
        auto* s = new Sources;
        platform::ProcessState::registerReset("whiteboard.BackingScale", [s] { *s = {}; });
        return s;
    }();
    return *shared;
}

double factorFrom(const std::function<double()>& source)
{
    double factor = source ? source() : 1.0;
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

} // namespace

double BackingScale::mainScreen() { return factorFrom(sources().main); }

double BackingScale::firstScreen() { return factorFrom(sources().first); }

void BackingScale::setSource(std::function<double()> mainScreen, std::function<double()> firstScreen)
{
    sources() = { std::move(mainScreen), std::move(firstScreen) };
}
