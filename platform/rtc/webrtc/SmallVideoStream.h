#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <set>
#include <string>

namespace platform {

// A publisher sends its video twice on the one video track: as it is and
// as a small stream, which a media server relays instead to a receiver
// that asks for it (simulcast, told apart by SSRC).

// The small stream's picture: half the width and height, even, at least 2×2.
Size lowStreamSize(Size large);
// Its bitrate (bits per second): a quarter of the large one's, at least 50
// kbit/s.
int lowStreamBitrate(int largeBitrate);

// `offer` (a complete SDP) with both streams announced in its video
// section: the SSRC `lowSsrc` beside `highSsrc` (with the attributes the
// offer gives `highSsrc`, or else only the cname its other streams have),
// and the two grouped, smallest first, as the media server reads
// simulcast. An offer without a video section comes back as it is.
std::string announceLowStream(const std::string &offer, std::uint32_t highSsrc,
                              std::uint32_t lowSsrc);

// The SSRCs of the smaller streams an SDP groups for simulcast: every one
// of each group but the last, the largest. A receiver that gets them all
// (straight from a publisher, with no media server choosing) plays that one.
std::set<std::uint32_t> smallerStreamSsrcs(const std::string& sdp);

} // namespace platform
