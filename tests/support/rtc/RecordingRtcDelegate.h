/*
 * Records each callback of the engine delegate interface as a space-separated text line appended
 * to the public events vector, so a test asserts on strings rather than on callback arguments. has
 * matches one whole line, count matches a leading prefix, and latestSize replays the lines to find
 * the newest size reported for one uid. Nothing here locks, so the test orders its reads against
 * the engine's callbacks itself.
 */
#pragma once

#include "platform/rtc/RtcEngineDelegate.h"

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

// Keeps each event an engine reports as a line ("joinedOf 7", "offline 7 0",
// "audioMuted 7 1", ...), in order, so that a test can look for one or
// compare whole sequences.
class RecordingRtcDelegate : public platform::RtcEngineDelegate {
public:
    // Public, and the callbacks only ever append to it, so a test may clear it between steps and
    // the lines keep the order in which the engine reported them.
    std::vector<std::string> events;

    bool has(const std::string& line) const { return std::find(events.begin(), events.end(), line) != events.end(); }
    // A plain starts-with match, so count("offline 7") also counts "offline 70 0"; ending the
    // prefix with a space pins one uid.
    int count(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(
            events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
    // The size of the latest picture of `uid` ("320x240"), as reported by a
    // first picture or a size change; empty before any picture. A media
    // server may forward a smaller stream first, so tests wait for the size
    // pictures settle at rather than for the first one's.
    std::string latestSize(std::uint64_t uid) const
    {
        // The trailing space keeps uid 7 from matching the lines of uid 70.
        std::string first = "firstRemote " + std::to_string(uid) + " ";
        std::string change = "size " + std::to_string(uid) + " ";
        std::string size;
        // Each matching line overwrites the previous one, so the newest of either kind wins:
        // "firstRemote 7 160x120" followed by "size 7 320x240" gives "320x240".
        for (const auto& event : events) {
            if (event.rfind(first, 0) == 0)
                size = event.substr(first.size());
            else if (event.rfind(change, 0) == 0)
                size = event.substr(change.size());
        }
        return size;
    }

    void didJoinChannel(platform::RtcEngine&, const std::string& channel, std::uint64_t uid, int) override
    {
        events.push_back("join " + channel + " " + std::to_string(uid));
    }
    void didRejoinChannel(platform::RtcEngine&, const std::string& channel, std::uint64_t uid, int) override
    {
        events.push_back("rejoin " + channel + " " + std::to_string(uid));
    }
    void didJoinedOfUid(platform::RtcEngine&, std::uint64_t uid, int) override
    {
        events.push_back("joinedOf " + std::to_string(uid));
    }
    void didOfflineOfUid(platform::RtcEngine&, std::uint64_t uid, platform::RtcUserOfflineReason reason) override
    {
        // The reason appears as its integer value, so tests compare against the enumeration's
        // numbers.
        events.push_back("offline " + std::to_string(uid) + " " + std::to_string(static_cast<int>(reason)));
    }
    void didOccurError(platform::RtcEngine&, int code) override { events.push_back("error " + std::to_string(code)); }
    void firstLocalVideoFrame(platform::RtcEngine&, platform::Size size, int) override
    {
        // Width and height are truncated to int, so a width of 319.9 prints as 319.
        events.push_back("firstLocal " + std::to_string(static_cast<int>(size.width)) + "x"
            + std::to_string(static_cast<int>(size.height)));
    }
    void firstRemoteVideoDecoded(platform::RtcEngine&, std::uint64_t uid, platform::Size size, int) override
    {
        events.push_back("firstRemote " + std::to_string(uid) + " " + std::to_string(static_cast<int>(size.width)) + "x"
            + std::to_string(static_cast<int>(size.height)));
    }
    void videoSizeChanged(platform::RtcEngine&, std::uint64_t uid, platform::Size size, int) override
    {
        events.push_back("size " + std::to_string(uid) + " " + std::to_string(static_cast<int>(size.width)) + "x"
            + std::to_string(static_cast<int>(size.height)));
    }
    void didVideoMuted(platform::RtcEngine&, bool muted, std::uint64_t uid) override
    {
        // Flags print as 1 or 0, as in "videoMuted 7 1".
        events.push_back("videoMuted " + std::to_string(uid) + " " + (muted ? "1" : "0"));
    }
    void didAudioMuted(platform::RtcEngine&, bool muted, std::uint64_t uid) override
    {
        events.push_back("audioMuted " + std::to_string(uid) + " " + (muted ? "1" : "0"));
    }
    void didLocalVideoEnabled(platform::RtcEngine&, bool enabled, std::uint64_t uid) override
    {
        events.push_back("cameraOn " + std::to_string(uid) + " " + (enabled ? "1" : "0"));
    }
    void reportAudioVolumeIndication(
        platform::RtcEngine&, const std::vector<platform::RtcAudioVolumeInfo>& speakers, int total) override
    {
        // Speakers are listed in the order given: 7 at 120 and 9 at 30 with total 150 make
        // "volumes 7:120 9:30 total 150", and no speakers make "volumes total 150".
        std::string line = "volumes";
        for (const auto& speaker : speakers)
            line += " " + std::to_string(speaker.uid) + ":" + std::to_string(speaker.volume);
        events.push_back(line + " total " + std::to_string(total));
    }
    void networkQuality(platform::RtcEngine&, std::uint64_t uid, int tx, int rx) override
    {
        events.push_back("quality " + std::to_string(uid) + " " + std::to_string(tx) + " " + std::to_string(rx));
    }
    void lastmileQuality(platform::RtcEngine&, int quality) override
    {
        events.push_back("lastmile " + std::to_string(quality));
    }
};

} // namespace testsupport
