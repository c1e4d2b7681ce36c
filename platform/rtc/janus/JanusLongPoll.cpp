#include "platform/rtc/janus/JanusLongPoll.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpConnection.h"
#include "platform/rtc/janus/JanusAnswer.h"
#include "platform/rtc/janus/RetiredThreads.h"

namespace platform {

JanusLongPoll::JanusLongPoll(std::string url, Delivery delivery)
{
    m_thread = std::thread([shared = m_shared, url = std::move(url), delivery = std::move(delivery)] {
        {
            HttpConnection connection;
            HttpRequest request { url, HttpMethod::Get, {}, {}, kPollTimeoutSeconds };
            auto cancelled = [shared] { return shared->stopped.load(); };
            while (!shared->stopped) {
                HttpResponse response = connection.perform(request, cancelled);
                if (shared->stopped)
                    break;
                // A refusal or an unknown session is answered at once, and
                // again to every poll after it: the owner hears of it once.
                bool over = JanusAnswer::sessionFailure(response).has_value();
                dispatchMain([shared, delivery, response = std::move(response)]() mutable {
                    if (!shared->stopped)
                        delivery(std::move(response));
                });
                if (over)
                    break;
            }
        }
        shared->ended = true;
    });
}

JanusLongPoll::~JanusLongPoll() { stop(); }

void JanusLongPoll::stop()
{
    m_shared->stopped = true;
    // The exchange in flight notices the stop at its next progress check.
    RetiredThreads::retire(std::move(m_thread), std::shared_ptr<const std::atomic<bool>>(m_shared, &m_shared->ended));
}

} // namespace platform
