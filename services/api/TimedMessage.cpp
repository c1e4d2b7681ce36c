#include "services/api/TimedMessage.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessState.h"

namespace {

TimedMessage::Presenter& presenter()
{
    static auto* held = [] {
        platform::ProcessState::registerReset("TimedMessage", [] { presenter() = nullptr; });
        return new TimedMessage::Presenter;
    }();
    return *held;
}

} // namespace

void TimedMessage::show(const std::string& text, double seconds)
{
    if (auto& show = presenter())
        show(text, seconds);
    else
        platform::Log::write("timed message (not shown): " + text);
}

void TimedMessage::setPresenter(Presenter newPresenter) { presenter() = std::move(newPresenter); }
