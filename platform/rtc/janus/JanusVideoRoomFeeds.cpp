// The subscriptions of a video room: one handle and one receiving peer per
// publisher, watched until they deliver and made again when they do not.
#include "platform/rtc/janus/JanusVideoRoom.h"
#include "platform/rtc/janus/RetryDelay.h"

#include "platform/foundation/Log.h"
#include "platform/rtc/webrtc/WebRtcSubscriber.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Possessive form of a user id for log lines: 42 gives "42's".
std::string ofUser(std::uint64_t uid) { return std::to_string(uid) + "'s"; }

// Whole milliseconds, truncated toward zero by the cast: 1.2349 s gives "1234 ms".
std::string millis(double seconds) { return std::to_string(static_cast<long long>(seconds * 1000)) + " ms"; }

// How long after its request a step of a subscription came, for the log.
std::string after(std::int64_t requestedAt)
{
    // The nanosecond gap is turned into seconds for millis: a step 250,000,000 ns after the
    // request logs " (+250 ms)".
    return " (+" + millis(static_cast<double>(RunLoop::main().nowNanos() - requestedAt) / 1e9) + ")";
}

} // namespace

void JanusVideoRoom::subscribe(std::uint64_t uid)
{
    // try_emplace keeps an existing count, so the tries a resubscribe added survive into this
    // attempt. A user's first subscription starts at 0.
    int tries = m_feedTries.try_emplace(uid, 0).first->second;
    // Any earlier entry is replaced by a fresh Feed. resubscribe has already ended the old one
    // through endFeed, and the new serial lets the attach callback tell this attempt from a later
    // one.
    Feed& feed = m_feeds[uid] = Feed {};
    feed.serial = ++m_feedSerial;
    feed.requestedAt = RunLoop::main().nowNanos();
    // Tries 0 logs no suffix; tries 2 logs " (try 3)".
    Log::write("media room: subscribing to " + std::to_string(uid) + (tries ? " (try " + std::to_string(tries + 1) + ")" : ""));
    m_session->attach(kPlugin, [weak = weak_from_this(), uid, serial = feed.serial](std::uint64_t handle, std::string error) {
        auto self = weak.lock();
        if (!self || self->m_over)
            return;
        auto feed = self->m_feeds.find(uid);
        // Ended while attaching: the handle is of no use any more.
        if (feed == self->m_feeds.end() || feed->second.serial != serial) {
            if (handle != 0)
                self->m_session->detach(handle);
            return;
        }
        // A handle of 0 means the attach failed, and `error` says why.
        if (handle == 0)
            return self->resubscribe(uid, "no handle for it: " + error);
        // The handle must be stored before joinFeed, because every later callback checks
        // isCurrentSubscription against it.
        feed->second.handle = handle;
        self->joinFeed(uid, handle);
    });
}

void JanusVideoRoom::joinFeed(std::uint64_t uid, std::uint64_t handle)
{
    // Events for a handle that is no longer this user's subscription are dropped, so
    // handleFeedEvent only sees current ones.
    m_session->setEventHandler(handle, [weak = weak_from_this(), uid, handle](const JanusSession::Reply& event) {
        if (auto self = weak.lock(); self && self->isCurrentSubscription(uid, handle))
            self->handleFeedEvent(uid, handle, event);
    });
    // Joins as a subscriber to one feed, naming the publisher by the decimal text of its uid, with
    // the same room, pin and token as the publisher join.
    Json body { { "request", "join" }, { "ptype", "subscriber" }, { "room", m_request.room },
        { "streams", Json::array({ Json { { "feed", std::to_string(uid) } } }) }, { "pin", m_request.pin } };
    addRoomToken(body);
    // Sent only once the publisher join has stored a private id; before that the join goes without
    // one.
    if (!m_privateId.is_null())
        body["private_id"] = m_privateId;
    m_session->message(handle, std::move(body), std::nullopt, [weak = weak_from_this(), uid, handle](JanusSession::Reply reply) {
        auto self = weak.lock();
        if (!self || !self->isCurrentSubscription(uid, handle))
            return;
        // A usable answer must carry an offer SDP. Without one, the log reason is the server's
        // error, or "no offer" when the reply was otherwise fine.
        if (!reply.ok() || !reply.jsep || !reply.jsep->contains("sdp"))
            return self->resubscribe(uid, "the server refused it: " + (reply.ok() ? std::string("no offer") : reply.error));
        self->startFeed(uid, handle, reply);
    });
}

bool JanusVideoRoom::isCurrentSubscription(std::uint64_t uid, std::uint64_t handle) const
{
    if (m_over)
        return false;
    auto feed = m_feeds.find(uid);
    return feed != m_feeds.end() && feed->second.handle == handle;
}

void JanusVideoRoom::startFeed(std::uint64_t uid, std::uint64_t handle, const JanusSession::Reply& attached)
{
    // The peer is made only now, once there is an offer to answer.
    auto subscriber = WebRtcSubscriber::create();
    Feed& feed = m_feeds[uid];
    feed.subscriber = subscriber;
    // Takes the mid of a video stream from the join reply; if several are listed, the last wins.
    // With no video stream, videoMid stays empty and checkFeeds never waits for a picture.
    if (attached.data.contains("streams") && attached.data["streams"].is_array())
        for (const auto& stream : attached.data["streams"])
            if (stream.is_object() && stream.value("type", std::string()) == "video" && stream.contains("mid"))
                feed.videoMid = stream.value("mid", std::string());
    Log::write("media room: the server offered " + ofUser(uid) + " media" + (feed.videoMid.empty() ? " without video" : "")
        + after(feed.requestedAt));
    subscriber->setConnectionStateHandler([weak = weak_from_this(), uid, handle](std::string state, bool failed) {
        auto self = weak.lock();
        if (!self || !self->isCurrentSubscription(uid, handle))
            return;
        // A state change is kept for the "no picture" log reason; a failed connection starts the
        // subscription over.
        self->m_feeds[uid].connection = state;
        Log::write("media room: " + ofUser(uid) + " connection: " + state + after(self->m_feeds[uid].requestedAt));
        if (failed)
            self->resubscribe(uid, "its connection failed");
    });
    // The listener gets the peer before the offer is accepted, so handlers it sets see the first
    // frame.
    if (auto target = listener())
        target->feedSubscribed(uid, subscriber);
    // The listener may have left the room or ended this feed during the call, so the check is
    // repeated before going on.
    if (!isCurrentSubscription(uid, handle))
        return;
    // The dereference is covered by joinFeed's check that the reply's jsep holds an "sdp".
    subscriber->acceptOffer((*attached.jsep)["sdp"].get<std::string>(),
        [weak = weak_from_this(), uid, handle](std::optional<std::string> answer, std::string error) {
            auto self = weak.lock();
            if (!self || !self->isCurrentSubscription(uid, handle))
                return;
            if (!answer)
                return self->resubscribe(uid, "no answer for its offer: " + error);
            Log::write("media room: answering " + ofUser(uid) + " offer" + after(self->m_feeds[uid].requestedAt));
            // The local answer goes back with a "start" request; only the server's acceptance
            // marks the feed as started.
            Json body { { "request", "start" }, { "room", self->m_request.room } };
            self->m_session->message(handle, std::move(body), jsepOf("answer", *answer),
                [weak, uid, handle](JanusSession::Reply reply) {
                    auto self = weak.lock();
                    if (!self || !self->isCurrentSubscription(uid, handle))
                        return;
                    if (!reply.ok())
                        return self->resubscribe(uid, "the server did not take the answer: " + reply.error);
                    Feed& feed = self->m_feeds[uid];
                    feed.started = true;
                    // The picture deadline in checkFeeds counts from this moment.
                    feed.dueSince = RunLoop::main().nowNanos();
                    Log::write("media room: " + ofUser(uid) + " media started" + after(feed.requestedAt));
                    // A feed starts with everything flowing, its stream chosen
                    // by the server: the wanted one is told at once.
                    self->configureVideo(uid);
                });
        });
}

// The handle goes unused here: joinFeed's event handler has already dropped events from stale
// handles.
void JanusVideoRoom::handleFeedEvent(std::uint64_t uid, std::uint64_t, const JanusSession::Reply& event)
{
    const auto& data = event.data;
    if (!data.is_object())
        return;
    std::string kind = data.value("janus", std::string());
    // A hangup starts the subscription over; "webrtcup" is only logged.
    if (kind == "hangup")
        return resubscribe(uid, "the server hung up its connection");
    if (kind == "webrtcup") {
        Log::write("media room: the server's connection for " + ofUser(uid) + " media is up" + after(m_feeds[uid].requestedAt));
        return;
    }
    if (data.contains("substream") && data["substream"].is_number_integer())
        Log::write("media room: " + ofUser(uid) + " video now comes in substream "
            + std::to_string(data["substream"].get<int>()) + videoStepsOf(uid));
    // Other error events are only logged and do not end the subscription.
    if (!event.ok())
        Log::write("media room: the server reports on " + ofUser(uid) + " subscription: " + event.error);
}

// How far a subscription's video got, for the log: where a stream that
// stops came to a halt.
std::string JanusVideoRoom::videoStepsOf(std::uint64_t uid) const
{
    auto feed = m_feeds.find(uid);
    // With no feed, or no peer yet, the suffix is empty.
    if (feed == m_feeds.end() || !feed->second.subscriber)
        return {};
    return " (so far " + feed->second.subscriber->videoSteps().describe() + ")";
}

void JanusVideoRoom::endFeed(std::uint64_t uid)
{
    auto feed = m_feeds.find(uid);
    if (feed == m_feeds.end())
        return;
    // The feed is copied and erased before its handle is detached and its peer closed. Callbacks
    // that fire meanwhile, and the listener's feedEnded, then find no current subscription.
    Feed ended = feed->second;
    m_feeds.erase(feed);
    if (ended.handle != 0 && m_session)
        m_session->detach(ended.handle);
    // feedEnded is sent only when a peer existed, which pairs it with an earlier feedSubscribed.
    if (ended.subscriber) {
        ended.subscriber->close();
        if (auto target = listener())
            target->feedEnded(uid);
    }
}

void JanusVideoRoom::unsubscribe(std::uint64_t uid)
{
    // Dropping the try count first makes resubscribe, and any delayed subscribe already queued, do
    // nothing for this user.
    m_feedTries.erase(uid);
    endFeed(uid);
}

void JanusVideoRoom::resubscribe(std::uint64_t uid, const std::string& reason)
{
    auto tries = m_feedTries.find(uid);
    // A missing try count means the user was unsubscribed, so nothing is made again.
    if (m_over || tries == m_feedTries.end())
        return;
    // The pause comes from the count of tries before this one, and the count is raised afterwards,
    // so the next failure waits longer. notePicture sets it back to 0.
    double delay = retryDelay(kResubscribeInterval, tries->second, kLongestResubscribeInterval);
    ++tries->second;
    Log::write("media room: the subscription to " + std::to_string(uid) + " is made again in " + millis(delay) + ": "
        + reason);
    endFeed(uid);
    // The old feed is already gone, so during the pause m_feeds has no entry for this user; an
    // entry there means a newer subscription exists.
    dispatchAfter(delay, [weak = weak_from_this(), uid] {
        auto self = weak.lock();
        // Not when the user left or stopped publishing, or was subscribed to anew meanwhile.
        if (self && !self->m_over && self->m_feedTries.contains(uid) && !self->m_feeds.contains(uid)
            && self->m_participants.contains(uid))
            self->subscribe(uid);
    });
}

bool JanusVideoRoom::isPictureDue(std::uint64_t uid) const
{
    auto participant = m_participants.find(uid);
    // A picture is due only for a known participant who sends video and whose video this side has
    // not paused.
    return participant != m_participants.end() && participant->second.isSendingVideo() && !m_videoPaused.contains(uid);
}

void JanusVideoRoom::notePictureDue(std::uint64_t uid)
{
    auto feed = m_feeds.find(uid);
    // Only started feeds are reset, so the time that video was paused or not sent does not count
    // toward the deadline.
    if (feed != m_feeds.end() && feed->second.started && isPictureDue(uid))
        feed->second.dueSince = RunLoop::main().nowNanos();
}

void JanusVideoRoom::notePicture(std::uint64_t uid)
{
    auto feed = m_feeds.find(uid);
    if (m_over || feed == m_feeds.end())
        return;
    // The first picture is logged once, with the total wait since the subscribe request.
    if (!feed->second.pictureSeen) {
        feed->second.pictureSeen = true;
        double waited = static_cast<double>(RunLoop::main().nowNanos() - feed->second.requestedAt) / 1e9;
        Log::write("media room: the first picture of " + std::to_string(uid) + " came " + millis(waited)
            + " after subscribing" + videoStepsOf(uid));
    }
    feed->second.lastPicture = RunLoop::main().nowNanos();
    feed->second.stallNoticed = false;
    // A picture ends the run of failed tries: the next failure gets the shortest pause and the
    // shortest picture deadline.
    m_feedTries[uid] = 0;
}

// A subscription that has not started long after it was asked for, or
// that brings no picture long after one became due, is made again: the
// server, the connection or this side lost a step of it.
void JanusVideoRoom::checkFeeds()
{
    if (m_over)
        return;
    std::int64_t now = RunLoop::main().nowNanos();
    // Stuck feeds are gathered first and handled after the loop, because resubscribe erases
    // entries from m_feeds while the loop walks it.
    std::vector<std::pair<std::uint64_t, std::string>> stuck;
    for (auto& [uid, feed] : m_feeds) {
        // operator[] makes a count of 0 if none is stored.
        int tries = m_feedTries[uid];
        double deadline = retryDelay(kPictureDeadline, tries, kLongestPictureDeadline);
        if (!feed.started) {
            // A feed that has not started gets the longest deadline, 60 s from its request,
            // whatever its try count.
            if (now - feed.requestedAt > static_cast<std::int64_t>(kLongestPictureDeadline * 1e9))
                stuck.emplace_back(uid, "it did not start within " + millis(kLongestPictureDeadline));
            continue;
        }
        // Until packets or a picture are seen, each check asks the peer for its packet count. The
        // answer is asynchronous, so it checks again that the feed is current and logs the first
        // packets only once.
        if (feed.subscriber && !feed.packetsSeen && !feed.pictureSeen) {
            feed.subscriber->requestPacketsReceived(
                [weak = weak_from_this(), uid, handle = feed.handle](std::int64_t packets) {
                    auto self = weak.lock();
                    if (!self || !self->isCurrentSubscription(uid, handle) || packets <= 0
                        || self->m_feeds[uid].packetsSeen)
                        return;
                    self->m_feeds[uid].packetsSeen = true;
                    Log::write("media room: the first packets of " + std::to_string(uid) + " came"
                        + after(self->m_feeds[uid].requestedAt));
                });
        }
        // A subscription offered without video brings no picture.
        if (!isPictureDue(uid) || feed.videoMid.empty())
            continue;
        // The wait runs from whichever came later, the moment a picture became due or the latest
        // picture.
        std::int64_t since = std::max(feed.dueSince, feed.lastPicture);
        // Once per stall, where the pictures stopped: on the way here, in
        // the decoder, or before the connection.
        if (feed.pictureSeen && !feed.stallNoticed && feed.subscriber
            && now - since > static_cast<std::int64_t>(kPictureStallNotice * 1e9)) {
            feed.stallNoticed = true;
            feed.subscriber->requestPacketsReceived(
                [weak = weak_from_this(), uid, handle = feed.handle, waited = millis(static_cast<double>(now - since) / 1e9)](
                    std::int64_t packets) {
                    auto self = weak.lock();
                    if (self && self->isCurrentSubscription(uid, handle))
                        Log::write("media room: no picture of " + std::to_string(uid) + " for " + waited
                            + "; the connection received " + std::to_string(packets) + " packets"
                            + self->videoStepsOf(uid));
                });
        }
        // With no tries the deadline is kPictureDeadline, 15 s. The reason records the connection
        // state, how far the media got, and the video last asked for.
        if (now - since > static_cast<std::int64_t>(deadline * 1e9))
            stuck.emplace_back(uid,
                "no picture for " + millis(deadline) + " (" + feed.connection + ", "
                    + (feed.pictureSeen ? "pictures came before" : feed.packetsSeen ? "packets but no picture yet" : "no packets yet")
                    + ", video asked "
                    + (feed.videoAsked.is_null() ? std::string("nothing") : feed.videoAsked.dump()) + ")"
                    + videoStepsOf(uid));
    }
    for (const auto& [uid, reason] : stuck)
        resubscribe(uid, reason);
}

void JanusVideoRoom::setVideoReceiving(std::uint64_t uid, bool receiving)
{
    // `changed` is true only when the set really changes, so a repeated call sends nothing.
    bool changed = receiving ? m_videoPaused.erase(uid) > 0 : m_videoPaused.insert(uid).second;
    if (!changed)
        return;
    configureVideo(uid);
    // A resume restarts the wait for a picture.
    if (receiving)
        notePictureDue(uid);
}

void JanusVideoRoom::setLowVideoStream(std::uint64_t uid, bool low)
{
    // As in setVideoReceiving, only a real change in the set asks the server.
    bool changed = low ? m_lowVideo.insert(uid).second : m_lowVideo.erase(uid) > 0;
    if (changed)
        configureVideo(uid);
}

JanusVideoRoom::Json JanusVideoRoom::wantedVideo(std::uint64_t uid) const
{
    // The publisher's streams, smallest first: 0 the small one, 1 the large.
    return Json { { "send", !m_videoPaused.contains(uid) }, { "substream", m_lowVideo.contains(uid) ? 0 : 1 } };
}

// One request at a time per subscription: requests travel on several
// connections, so two sent together may reach the server in either order,
// and a pause overtaking the resume after it would stop the video for good.
// The answer to one sends what is wanted by then, if that changed.
void JanusVideoRoom::configureVideo(std::uint64_t uid)
{
    auto found = m_feeds.find(uid);
    // Nothing is sent before the start is accepted (its reply calls this), for a feed without
    // video, or while a request is in flight; that request's reply calls this again.
    if (m_over || found == m_feeds.end() || !found->second.started || found->second.videoMid.empty()
        || found->second.configuring)
        return;
    Feed& feed = found->second;
    Json wanted = wantedVideo(uid);
    // videoAsked starts as null, so the first call after the start always sends.
    if (wanted == feed.videoAsked)
        return;
    // The wanted state is recorded before the reply. A refused request ends the feed through
    // resubscribe, and the new Feed starts again from null.
    feed.videoAsked = wanted;
    feed.configuring = true;
    Log::write("media room: asking for " + ofUser(uid) + " video " + (wanted["send"].get<bool>() ? "sent" : "paused")
        + ", substream " + std::to_string(wanted["substream"].get<int>()));
    Json stream = wanted;
    stream["mid"] = feed.videoMid;
    Json body { { "request", "configure" }, { "streams", Json::array({ stream }) } };
    m_session->message(feed.handle, std::move(body), std::nullopt, [weak = weak_from_this(), uid, handle = feed.handle](JanusSession::Reply reply) {
        auto self = weak.lock();
        if (!self || !self->isCurrentSubscription(uid, handle))
            return;
        // The flag is cleared before the follow-up call, so that call can send anything wanted
        // since. If nothing changed, it stops at the comparison with videoAsked.
        self->m_feeds[uid].configuring = false;
        // What the server holds now is unknown: the subscription starts over.
        if (!reply.ok())
            return self->resubscribe(uid, "its video was not reconfigured: " + reply.error);
        self->configureVideo(uid);
    });
}

} // namespace platform
