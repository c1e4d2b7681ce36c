/*
 * Records each RtcEngineDelegate callback it receives as one text line in events, in call order,
 * so a test can clear the list and compare it with an expected sequence. Most callbacks write a
 * fixed word and the user id, plus an integer for flags and reasons, through the add helpers. The
 * rest build their line directly, writing sizes as WIDTHxHEIGHT.
 */
#pragma once

#include "platform/rtc/RtcEngineDelegate.h"

#include <string>
#include <vector>

// Writes each engine event as one line ("joined 7", "audioMuted 7 1") so a
// test can compare whole sequences.
class RecordingRtcDelegate final : public platform::RtcEngineDelegate {
public:
    // Public so tests can read and clear it between steps; nothing here removes an entry.
    std::vector<std::string> events;

    void didJoinChannel(platform::RtcEngine&, const std::string& channel, std::uint64_t uid, int) override
    {
        events.push_back("didJoinChannel " + channel + " " + std::to_string(uid));
    }
    void didRejoinChannel(platform::RtcEngine&, const std::string& channel, std::uint64_t uid, int) override
    {
        events.push_back("rejoined " + channel + " " + std::to_string(uid));
    }
    void didJoinedOfUid(platform::RtcEngine&, std::uint64_t uid, int) override { add("joined", uid); }
    void didOfflineOfUid(platform::RtcEngine&, std::uint64_t uid, platform::RtcUserOfflineReason reason) override
    {
        // The offline reason is written as its underlying integer.
        add("offline", uid, static_cast<int>(reason));
    }
    void firstLocalVideoFrame(platform::RtcEngine&, platform::Size size, int) override
    {
        // Width and height are truncated to int, so a 640 by 480 frame reads "firstLocalFrame
        // 640x480".
        events.push_back("firstLocalFrame " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
    }
    void firstRemoteVideoDecoded(platform::RtcEngine&, std::uint64_t uid, platform::Size, int) override
    {
        add("firstRemoteFrame", uid);
    }
    // Bool flags go through the int overload of add, so they appear as 1 or 0.
    void didVideoMuted(platform::RtcEngine&, bool muted, std::uint64_t uid) override { add("videoMuted", uid, muted); }
    void didLocalVideoEnabled(platform::RtcEngine&, bool enabled, std::uint64_t uid) override
    {
        add("localVideoEnabled", uid, enabled);
    }
    void didAudioMuted(platform::RtcEngine&, bool muted, std::uint64_t uid) override { add("audioMuted", uid, muted); }
    void videoSizeChanged(platform::RtcEngine&, std::uint64_t uid, platform::Size size, int) override
    {
        events.push_back("videoSize " + std::to_string(uid) + " " + std::to_string(int(size.width)) + "x"
            + std::to_string(int(size.height)));
    }
    // Lists each speaker as uid:volume and then the total. Speakers uid 0 at 0 and uid 7 at 50,
    // with total 50, give "volumes 0:0 7:50 total 50".
    void reportAudioVolumeIndication(
        platform::RtcEngine&, const std::vector<platform::RtcAudioVolumeInfo>& speakers, int total) override
    {
        std::string line = "volumes";
        for (const auto& speaker : speakers)
            line += " " + std::to_string(speaker.uid) + ":" + std::to_string(speaker.volume);
        events.push_back(line + " total " + std::to_string(total));
    }
    void networkQuality(platform::RtcEngine&, std::uint64_t uid, int tx, int rx) override
    {
        events.push_back("quality " + std::to_string(uid) + " " + std::to_string(tx) + " " + std::to_string(rx));
    }
    void lastmileQuality(platform::RtcEngine&, int quality) override { events.push_back("lastmile " + std::to_string(quality)); }

private:
    // Formats the name, the user id and, in the second overload, one integer, separated by single
    // spaces.
    void add(const char* name, std::uint64_t uid) { events.push_back(std::string(name) + " " + std::to_string(uid)); }
    void add(const char* name, std::uint64_t uid, int value)
    {
        events.push_back(std::string(name) + " " + std::to_string(uid) + " " + std::to_string(value));
    }
};
