// FIXME: stands in for the media peers until their library lands; offers
// fail, so joins work but nothing is published.
#include "platform/rtc/webrtc/WebRtcPublisher.h"
#include "platform/rtc/webrtc/WebRtcSubscriber.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// Neither state struct holds anything, so no publisher or subscriber keeps data between calls.
struct WebRtcPublisher::State { };
struct WebRtcSubscriber::State { };

// The settings are ignored and the object is built with new inside the class, with the returned
// shared_ptr as its owner.
std::shared_ptr<WebRtcPublisher> WebRtcPublisher::create(const PublisherSettings&) { return std::shared_ptr<WebRtcPublisher>(new WebRtcPublisher()); }
WebRtcPublisher::~WebRtcPublisher() = default;
// No offer is ever made: the callback is handed to dispatchMain with no SDP and the error text "no
// peers", so a caller's offer step always fails.
void WebRtcPublisher::createOffer(SdpDone done) { dispatchMain([done] { done(std::nullopt, "no peers"); }); }
// The remaining publisher calls take their arguments and do nothing; none of the callbacks passed
// to them is ever invoked.
void WebRtcPublisher::setAnswer(const std::string&, std::function<void(std::optional<std::string>)>) { }
void WebRtcPublisher::setScreenSource(std::function<std::optional<VideoFrame>()>, int) { }
void WebRtcPublisher::clearScreenSource() { }
void WebRtcPublisher::setVideoSending(bool) { }
void WebRtcPublisher::setAudioSending(bool) { }
void WebRtcPublisher::setLocalFrameHandler(FrameHandler) { }
void WebRtcPublisher::requestStats(std::function<void(TransportStats)>) { }
void WebRtcPublisher::close() { }

std::shared_ptr<WebRtcSubscriber> WebRtcSubscriber::create() { return std::shared_ptr<WebRtcSubscriber>(new WebRtcSubscriber()); }
WebRtcSubscriber::~WebRtcSubscriber() = default;
// The offer is ignored and its SdpDone callback is dropped uncalled; the other subscriber calls
// also do nothing.
void WebRtcSubscriber::acceptOffer(const std::string&, SdpDone) { }
void WebRtcSubscriber::setFrameHandler(FrameHandler) { }
void WebRtcSubscriber::setAudioPlayback(bool, int) { }
void WebRtcSubscriber::requestStats(std::function<void(TransportStats)>) { }
void WebRtcSubscriber::close() { }

} // namespace platform

namespace testsupport {
// Returns true on every call.
bool mediaPeersAreStandIns() { return true; }
} // namespace testsupport
