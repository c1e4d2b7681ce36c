/*
 * Routes timed messages to one process-wide presenter slot, which starts empty on first use; show
 * calls the presenter when one is set and otherwise only logs the text, and setPresenter replaces
 * it for later calls.
 */
#include "services/api/TimedMessage.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"

namespace {

TimedMessage::Presenter& presenter()
{
    return platform::processWideSlot("TimedMessage", [] { return TimedMessage::Presenter {}; });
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
