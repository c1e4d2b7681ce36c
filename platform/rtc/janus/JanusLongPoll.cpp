#include "platform/rtc/janus/JanusLongPoll.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpTransfer.h"

namespace platform {

JanusLongPoll::JanusLongPoll(std::string url, Delivery delivery)
{
    m_thread = std::thread([shared = m_shared, url = std::move(url), delivery = std::move(delivery)] {
        HttpRequest request { url, HttpMethod::Get, {}, {}, kPollTimeoutSeconds };
        auto cancelled = [shared] { return shared->stopped.load(); };
        while (!shared->stopped) {
            HttpResponse response = HttpTransfer::perform(request, cancelled);
            if (shared->stopped)
                return;
            bool answered = response.hasAnswer();
            dispatchMain([shared, delivery, response = std::move(response)]() mutable {
                if (!shared->stopped)
                    delivery(std::move(response));
            });
            if (!answered)
                return;
        }
    });
}

JanusLongPoll::~JanusLongPoll() { stop(); }

void JanusLongPoll::stop()
{
    m_shared->stopped = true;
    if (!m_thread.joinable())
        return;
    // The exchange in flight notices the stop at its next progress check.
    dispatchBackground([thread = std::make_shared<std::thread>(std::move(m_thread))] { thread->join(); });
}

} // namespace platform
