/*
 * Checks the helpers that derive a smaller second video stream from a larger one. They cover its
 * size and bitrate, taken from the large stream's, and how it is announced in an SDP offer as a
 * SIM ssrc-group that lists the small SSRC first. They also cover reading back which SSRCs are the
 * smaller ones. Only the video section is rewritten; the audio section's SSRC 1005 passes through
 * unchanged in every case.
 */
#include "platform/rtc/webrtc/SmallVideoStream.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

const std::string kOffer =
    "v=0\r\n"
    "o=- 1 0 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "a=mid:video0\r\n"
    "a=rtpmap:96 VP8/90000\r\n"
    "a=ssrc:1001 msid:user1 webrtctransceiver0\r\n"
    "a=ssrc:1001 cname:user1\r\n"
    "a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "a=mid:audio1\r\n"
    "a=ssrc:1005 cname:user1\r\n";

} // namespace

TEST(SmallVideoStream, IsHalfTheLargeOneAndAQuarterOfItsBitrate) {
  EXPECT_EQ(lowStreamSize({640, 360}), (Size{320, 180}));
  EXPECT_EQ(lowStreamSize({320, 240}), (Size{160, 120}));
  // Kept even for the encoder, and never empty.
  EXPECT_EQ(lowStreamSize({330, 246}), (Size{164, 122}));
  // 2 by 0 halves to 1 by 0, and each side is raised to 2. Likewise 330 by 246 halves to the odd
  // 165 by 123, which drops to 164 by 122.
  EXPECT_EQ(lowStreamSize({2, 0}), (Size{2, 2}));
  // 800,000 gives its quarter, 200,000, but 100,000 gives 50,000 rather than 25,000, so small
  // bitrates are not simply divided by four.
  EXPECT_EQ(lowStreamBitrate(800'000), 200'000);
  EXPECT_EQ(lowStreamBitrate(100'000), 50'000);
}

TEST(SmallVideoStream, OfferAnnouncesItGroupedSmallestFirstInTheVideoSection) {
  // 1001 is the large stream's SSRC and 1003 the new one. The group line goes before the video
  // section's first ssrc line, and each of 1001's attribute lines is copied for 1003 ahead of the
  // originals.
  std::string announced = announceLowStream(kOffer, 1001, 1003);
  std::string expected =
      "v=0\r\n"
      "o=- 1 0 IN IP4 0.0.0.0\r\n"
      "s=-\r\n"
      "t=0 0\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
      "a=mid:video0\r\n"
      "a=rtpmap:96 VP8/90000\r\n"
      "a=ssrc-group:SIM 1003 1001\r\n"
      "a=ssrc:1003 msid:user1 webrtctransceiver0\r\n"
      "a=ssrc:1003 cname:user1\r\n"
      "a=ssrc:1001 msid:user1 webrtctransceiver0\r\n"
      "a=ssrc:1001 cname:user1\r\n"
      "a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:audio1\r\n"
      "a=ssrc:1005 cname:user1\r\n";
  EXPECT_EQ(announced, expected);
}

TEST(SmallVideoStream, OfferThatNamesNoVideoSsrcGetsBothWithTheSidesName) {
  // The engine names no SSRC of a track whose caps carry none.
  std::string unnamed = kOffer;
  // Both lines of SSRC 1001 are cut out, leaving the video section without ssrc lines. The result
  // then appends the group and cname-only lines at the end of that section, taking cname user1
  // from the audio section's SSRC.
  for (const char *line : {"a=ssrc:1001 msid:user1 webrtctransceiver0\r\n",
                           "a=ssrc:1001 cname:user1\r\n"})
    unnamed.erase(unnamed.find(line), std::string(line).size());
  std::string expected =
      "v=0\r\n"
      "o=- 1 0 IN IP4 0.0.0.0\r\n"
      "s=-\r\n"
      "t=0 0\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
      "a=mid:video0\r\n"
      "a=rtpmap:96 VP8/90000\r\n"
      "a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host\r\n"
      "a=ssrc-group:SIM 1003 1001\r\n"
      "a=ssrc:1003 cname:user1\r\n"
      "a=ssrc:1001 cname:user1\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:audio1\r\n"
      "a=ssrc:1005 cname:user1\r\n";
  EXPECT_EQ(announceLowStream(unnamed, 1001, 1003), expected);
}

TEST(SmallVideoStream, OfferWithoutVideoIsLeftAsItIs) {
  // Keeps the session lines and the audio section, dropping everything from m=video up to m=audio.
  std::string audioOnly = kOffer.substr(0, kOffer.find("m=video")) +
                          kOffer.substr(kOffer.find("m=audio"));
  EXPECT_EQ(announceLowStream(audioOnly, 1001, 1003), audioOnly);
  EXPECT_EQ(announceLowStream("", 1001, 1003), "");
}

TEST(SmallVideoStream, SmallerStreamsAreAllOfEachGroupButTheLast)
{
    EXPECT_EQ(smallerStreamSsrcs(announceLowStream(kOffer, 1001, 1003)), (std::set<std::uint32_t> { 1003 }));
    // FID groups are ignored, and a group on a line ending in a bare \n is still read.
    EXPECT_EQ(smallerStreamSsrcs("a=ssrc-group:SIM 1 2 3\r\na=ssrc-group:FID 4 5\r\na=ssrc-group:SIM 6 7\n"),
        (std::set<std::uint32_t> { 1, 2, 6 }));
    EXPECT_TRUE(smallerStreamSsrcs(kOffer).empty());
    // A SIM group with no SSRC, or with a non-numeric one, adds nothing.
    EXPECT_TRUE(smallerStreamSsrcs("a=ssrc-group:SIM\r\na=ssrc-group:SIM x\r\n").empty());
}
