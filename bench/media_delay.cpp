// Glass-to-glass delay of the media peers: a publisher and a subscriber in
// this process, connected over loopback through webrtcbin, the publisher's
// test pattern stamped with its capture time. Each iteration waits for the
// next decoded frame on the main thread and takes its delay (now minus the
// stamp, in whole milliseconds) as the iteration's time. The reference is
// the same frame's road to the publisher's own preview (capture to the main
// thread, no codec, no network), measured in the same run: "times_preview"
// is the median peer delay over the median preview delay, and the min and
// median of both are counters.

#include "platform/foundation/RunLoop.h"
#include "platform/rtc/webrtc/FrameTimeStamp.h"
#include "platform/rtc/webrtc/WebRtcNetwork.h"
#include "platform/rtc/webrtc/WebRtcPublisher.h"
#include "platform/rtc/webrtc/WebRtcSubscriber.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// A connected pair; empty `error` when it is.
struct PeerPair {
    std::shared_ptr<WebRtcPublisher> publisher;
    std::shared_ptr<WebRtcSubscriber> subscriber;
    std::string error;

    explicit PeerPair(const PublisherSettings& settings)
        : publisher(WebRtcPublisher::create(settings))
        , subscriber(WebRtcSubscriber::create())
    {
        auto& loop = RunLoop::main();
        std::optional<std::string> offer;
        std::optional<std::string> answer;
        std::optional<std::optional<std::string>> answerError;
        publisher->createOffer([&](std::optional<std::string> sdp, std::string failure) {
            offer = sdp.value_or("");
            error = failure;
        });
        loop.runUntil([&] { return offer.has_value(); }, 10);
        if (!offer || offer->empty()) {
            error = "no offer: " + error;
            return;
        }
        subscriber->acceptOffer(*offer, [&](std::optional<std::string> sdp, std::string failure) {
            answer = sdp.value_or("");
            error = failure;
        });
        loop.runUntil([&] { return answer.has_value(); }, 10);
        if (!answer || answer->empty()) {
            error = "no answer: " + error;
            return;
        }
        publisher->setAnswer(*answer, [&](std::optional<std::string> failure) { answerError = failure; });
        loop.runUntil([&] { return answerError.has_value(); }, 10);
        if (!answerError || *answerError)
            error = "the answer was refused";
    }

    ~PeerPair()
    {
        publisher->close();
        subscriber->close();
    }
};

void BM_GlassToGlassDelay(benchmark::State& state)
{
    RunLoop::main().adoptCurrentThreadAsMain();
    WebRtcNetwork::setLocalAddresses({ "127.0.0.1" });
    PublisherSettings settings;
    settings.uid = 42;
    settings.dimensions = { static_cast<double>(state.range(0)), static_cast<double>(state.range(0) * 9 / 16) };
    settings.frameRate = 30;
    settings.bitrateKbps = 1200;
    settings.stampCaptureTime = true;
    PeerPair peers(settings);
    if (!peers.error.empty()) {
        state.SkipWithError(peers.error.c_str());
        return;
    }

    std::optional<double> decodedDelay;
    std::vector<double> previewDelays;
    peers.subscriber->setFrameHandler([&](std::shared_ptr<const VideoFrame> frame) {
        if (auto stamp = FrameTimeStamp::read(*frame))
            decodedDelay = static_cast<double>(FrameTimeStamp::nowMillis() - *stamp);
    });
    peers.publisher->setLocalFrameHandler([&](std::shared_ptr<const VideoFrame> frame) {
        if (auto stamp = FrameTimeStamp::read(*frame))
            previewDelays.push_back(static_cast<double>(FrameTimeStamp::nowMillis() - *stamp));
    });
    // The first frames wait for the connection and a key frame.
    if (!RunLoop::main().runUntil([&] { return decodedDelay.has_value(); }, 10)) {
        state.SkipWithError("no decoded frame arrived");
        return;
    }

    std::vector<double> peerDelays;
    for (auto _ : state) {
        decodedDelay.reset();
        if (!RunLoop::main().runUntil([&] { return decodedDelay.has_value(); }, 5)) {
            state.SkipWithError("frames stopped arriving");
            return;
        }
        peerDelays.push_back(*decodedDelay);
        state.SetIterationTime(*decodedDelay / 1000);
    }
    double previewMedian = median(previewDelays);
    state.counters["peer_min_ms"] = minimum(peerDelays);
    state.counters["peer_median_ms"] = median(peerDelays);
    state.counters["preview_min_ms"] = minimum(previewDelays);
    state.counters["preview_median_ms"] = previewMedian;
    // Whole milliseconds: a preview that takes under one counts as one.
    state.counters["times_preview"] = median(peerDelays) / std::max(1.0, previewMedian);
}

} // namespace

BENCHMARK(BM_GlassToGlassDelay)->Arg(640)->Arg(1280)->UseManualTime()->Iterations(90)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
