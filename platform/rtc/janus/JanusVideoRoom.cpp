#include "platform/rtc/janus/JanusVideoRoom.h"

#include "platform/foundation/Log.h"
#include "platform/rtc/webrtc/WebRtcPublisher.h"
#include "platform/rtc/webrtc/WebRtcSubscriber.h"

namespace platform {

// User ids travel as their canonical decimal text (the plugin runs with
// string ids); any other id belongs to no user of this program and is left
// alone, logged the first time it is met (for a bounded number of ids).
std::optional<std::uint64_t> JanusVideoRoom::userIdOf(const Json& id)
{
    if (!id.is_string())
        return std::nullopt;
    const auto& text = id.get_ref<const std::string&>();
    if (auto uid = canonicalUserId(text))
        return uid;
    // "ok" is the server's own word in the same places ("leaving": "ok").
    // The id is another participant's text: cut short and quoted, so it
    // cannot make lines of its own.
    std::string shown = Json(text.substr(0, 64)).dump(-1, ' ', true, Json::error_handler_t::replace);
    if (text != "ok" && m_ignoredIds.size() < kLoggedIgnoredIds && m_ignoredIds.insert(shown).second)
        Log::write("media room: ignoring a participant whose id is not a user id: " + shown);
    return std::nullopt;
}

// A complete description: every candidate is in it, none will trickle.
JanusSession::Json JanusVideoRoom::jsepOf(const char* type, const std::string& sdp)
{
    return JanusSession::Json { { "type", type }, { "sdp", sdp }, { "trickle", false } };
}

JanusVideoRoom::JanusVideoRoom(SfuAddress address, std::weak_ptr<JanusVideoRoomListener> listener)
    : m_address(std::move(address))
    , m_listener(std::move(listener))
{
}

JanusVideoRoom::~JanusVideoRoom() { leave(); }

std::shared_ptr<JanusVideoRoomListener> JanusVideoRoom::listener() const
{
    return m_over ? nullptr : m_listener.lock();
}

std::shared_ptr<WebRtcSubscriber> JanusVideoRoom::subscriber(std::uint64_t uid) const
{
    auto found = m_feeds.find(uid);
    return found == m_feeds.end() ? nullptr : found->second.subscriber;
}

void JanusVideoRoom::join(JoinRequest request)
{
    m_request = std::move(request);
    m_session = std::make_shared<JanusSession>(m_address);
    m_session->setLostHandler([weak = weak_from_this()](std::string reason) {
        if (auto self = weak.lock())
            self->lose(reason);
    });
    m_session->start([weak = weak_from_this()](std::string error) {
        auto self = weak.lock();
        if (!self || self->m_over)
            return;
        if (!error.empty())
            return self->fail(error, self->m_session->refusalCode());
        self->m_session->attach(kPlugin, [weak](std::uint64_t handle, std::string error) {
            auto self = weak.lock();
            if (!self || self->m_over)
                return;
            if (handle == 0)
                return self->fail(error, self->m_session->refusalCode());
            self->m_handle = handle;
            self->m_session->setEventHandler(handle, [weak](const JanusSession::Reply& event) {
                if (auto self = weak.lock(); self && !self->m_over)
                    self->handlePublisherEvent(event);
            });
            self->joinAsPublisher();
        });
    });
}

void JanusVideoRoom::joinAsPublisher()
{
    m_announced = m_request.state;
    Json body { { "request", "join" }, { "ptype", "publisher" }, { "room", m_request.room },
        { "id", std::to_string(m_request.state.uid) }, { "display", m_request.state.displayName() },
        { "pin", m_request.pin } };
    addRoomToken(body);
    m_session->message(m_handle, std::move(body), std::nullopt, [weak = weak_from_this()](JanusSession::Reply reply) {
        auto self = weak.lock();
        if (!self || self->m_over)
            return;
        if (!reply.ok() || reply.data.value("videoroom", std::string()) != "joined")
            return self->fail(reply.ok() ? std::string("the room did not take the user") : reply.error, reply.errorCode);
        self->handleJoined(reply);
    });
}

void JanusVideoRoom::addRoomToken(Json& body) const
{
    // The lesson's room admits only the tokens the lesson service listed for it.
    if (!m_address.token.empty())
        body["token"] = m_address.token;
}

void JanusVideoRoom::handleJoined(const JanusSession::Reply& reply)
{
    m_joined = true;
    m_privateId = reply.data.value("private_id", Json());
    m_feedCheck = Timer::scheduled<JanusVideoRoom>(
        kFeedCheckInterval, true, weak_from_this(), [](JanusVideoRoom& self, Timer&) { self.checkFeeds(); });
    if (auto target = listener())
        target->roomJoined();
    if (m_over)
        return;
    // Everyone there already: those only attending, then those publishing.
    if (reply.data.contains("attendees") && reply.data["attendees"].is_array())
        for (const auto& attendee : reply.data["attendees"])
            if (attendee.is_object())
                noteParticipant(attendee.value("id", std::string()), attendee.value("display", Json()));
    if (reply.data.contains("publishers"))
        notePublishers(reply.data["publishers"], true);
    if (m_publisher && !m_offerSent)
        sendOffer();
    // A mute while joining reached only this side so far.
    announceState();
}

void JanusVideoRoom::handlePublisherEvent(const JanusSession::Reply& event)
{
    const auto& data = event.data;
    if (!data.is_object())
        return;
    // The room was closed, or this user put out of it ("kicked" with the
    // own id, "leaving": "ok" as this side never leaves by request): the
    // stay is over, and whoever owns the room may join again.
    std::string ownId = std::to_string(m_request.state.uid);
    if (data.contains("videoroom") && data["videoroom"] == "destroyed")
        return lose("the room was closed", StayEnd::PutOut);
    if ((data.contains("kicked") && data["kicked"] == ownId) || (data.contains("leaving") && data["leaving"] == "ok"))
        return lose("this user was put out of the room", StayEnd::PutOut);
    if (data.contains("publishers"))
        notePublishers(data["publishers"], true);
    if (data.contains("joining") && data["joining"].is_object())
        noteParticipant(data["joining"].value("id", std::string()), data["joining"].value("display", Json()));
    if (data.contains("unpublished"))
        if (auto uid = userIdOf(data["unpublished"]))
            unsubscribe(*uid);
    for (const char* key : { "leaving", "kicked" })
        if (data.contains(key) && data[key].is_string())
            removeParticipant(data[key].get<std::string>());
    // A changed display name: {"id": ..., "display": ...} on its own.
    if (data.contains("id") && data.contains("display") && !data.contains("joining"))
        noteParticipant(data.value("id", std::string()), data["display"]);
}

void JanusVideoRoom::notePublishers(const Json& list, bool subscribeToThem)
{
    if (!list.is_array())
        return;
    for (const auto& publisher : list) {
        if (!publisher.is_object() || !publisher.contains("id"))
            continue;
        auto uid = userIdOf(publisher["id"]);
        if (!uid || *uid == m_request.state.uid)
            continue;
        noteParticipant(publisher["id"].get<std::string>(), publisher.value("display", Json()));
        if (subscribeToThem && !m_feeds.contains(*uid) && m_participants.contains(*uid))
            subscribe(*uid);
    }
}

void JanusVideoRoom::noteParticipant(const std::string& id, const Json& display)
{
    auto uid = userIdOf(Json(id));
    if (!uid || *uid == m_request.state.uid || m_over)
        return;
    JanusParticipantState state;
    if (display.is_string())
        if (auto read = JanusParticipantState::fromDisplayName(display.get<std::string>()))
            state = *read;
    // The id the server vouches for wins over whatever the name claims.
    state.uid = *uid;
    auto known = m_participants.find(*uid);
    if (known == m_participants.end()) {
        m_participants[*uid] = state;
        if (auto target = listener())
            target->participantJoined(state);
        return;
    }
    if (known->second == state)
        return;
    JanusParticipantState before = known->second;
    known->second = state;
    if (!before.isSendingVideo() && state.isSendingVideo())
        notePictureDue(*uid);
    if (auto target = listener())
        target->participantChanged(before, state);
}

void JanusVideoRoom::removeParticipant(const std::string& id)
{
    auto uid = userIdOf(Json(id));
    if (!uid || !m_participants.contains(*uid))
        return;
    unsubscribe(*uid);
    m_participants.erase(*uid);
    if (auto target = listener())
        target->participantLeft(*uid);
}

void JanusVideoRoom::publish(std::shared_ptr<WebRtcPublisher> publisher)
{
    m_publisher = std::move(publisher);
    m_offerSent = false;
    if (m_joined && !m_over && m_publisher)
        sendOffer();
}

void JanusVideoRoom::sendOffer()
{
    m_offerSent = true;
    std::weak_ptr<WebRtcPublisher> weakPublisher = m_publisher;
    m_publisher->createOffer([weak = weak_from_this(), weakPublisher](std::optional<std::string> offer, std::string error) {
        auto self = weak.lock();
        if (!self || self->m_over || self->m_publisher != weakPublisher.lock())
            return;
        if (!offer) {
            if (auto target = self->listener())
                target->publishFailed(error);
            return;
        }
        self->m_announced = self->m_request.state;
        Json body { { "request", "publish" }, { "display", self->m_announced.displayName() } };
        self->m_session->message(self->m_handle, std::move(body), jsepOf("offer", *offer),
            [weak, weakPublisher](JanusSession::Reply reply) {
                auto self = weak.lock();
                auto publisher = weakPublisher.lock();
                if (!self || self->m_over || !publisher || self->m_publisher != publisher)
                    return;
                // Nobody would see or hear this user for the rest of the
                // stay: it is ended, so that a fresh one publishes again.
                if (!reply.ok() || !reply.jsep || !reply.jsep->contains("sdp"))
                    return self->lose("the room refused the local media: "
                        + (reply.ok() ? std::string("it sent no answer") : reply.error));
                publisher->setAnswer((*reply.jsep)["sdp"].get<std::string>(), [weak](std::optional<std::string> error) {
                    auto self = weak.lock();
                    if (!self || self->m_over)
                        return;
                    if (error)
                        return self->lose("the room's answer for the local media was refused: " + *error);
                    if (auto target = self->listener())
                        target->published();
                });
            });
    });
}

void JanusVideoRoom::updateState(const JanusParticipantState& state)
{
    m_request.state = state;
    announceState();
}

// One change at a time, as two sent together may reach the server in
// either order and leave the others with the older state; the answer sends
// the state wanted by then, if that changed.
void JanusVideoRoom::announceState()
{
    if (!m_joined || m_over || m_announcing || m_request.state == m_announced)
        return;
    m_announced = m_request.state;
    m_announcing = true;
    Json body { { "request", "configure" }, { "display", m_announced.displayName() } };
    m_session->message(m_handle, std::move(body), std::nullopt, [weak = weak_from_this()](JanusSession::Reply reply) {
        if (!reply.ok())
            Log::write("media room: the new media state was not taken: " + reply.error);
        auto self = weak.lock();
        if (!self || self->m_over)
            return;
        self->m_announcing = false;
        self->announceState();
    });
}

void JanusVideoRoom::fail(const std::string& reason, int errorCode)
{
    auto target = listener();
    leave();
    if (target)
        target->roomJoinFailed(reason, errorCode);
}

void JanusVideoRoom::lose(const std::string& reason, StayEnd end)
{
    if (m_over)
        return;
    if (!m_joined)
        return fail(reason);
    auto target = listener();
    leave();
    if (target)
        target->connectionLost(reason, end);
}

void JanusVideoRoom::leave()
{
    if (m_over)
        return;
    m_over = true;
    m_feedCheck.reset();
    for (auto& [uid, feed] : m_feeds)
        if (feed.subscriber)
            feed.subscriber->close();
    m_feeds.clear();
    m_publisher.reset();
    if (m_session)
        m_session->destroy();
}

void JanusVideoRoom::useToken(const std::string& token)
{
    m_address.token = token;
    if (m_session)
        m_session->useToken(token);
}

} // namespace platform
