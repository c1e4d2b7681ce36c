/*
 * Works out the size and bitrate of the small simulcast stream, and edits SDP as plain text line
 * by line. announceLowStream rewrites an offer's video section to add the low SSRC and a SIM
 * group. smallerStreamSsrcs reads such groups back to find the SSRCs that are not the largest.
 */
#include "platform/rtc/webrtc/SmallVideoStream.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace platform {

// Halves each side, drops any odd pixel and keeps at least 2: 642×361 gives 320×180, and 3×3 gives
// 2×2 (1 rounds down to 0, then is raised to 2).
Size lowStreamSize(Size large) {
  auto half = [](double length) {
    return static_cast<double>(
        std::max(2, (static_cast<int>(length) / 2) & ~1));
  };
  return {half(large.width), half(large.height)};
}

int lowStreamBitrate(int largeBitrate) {
  // 400000 gives 100000; 150000 gives 50000, the floor, instead of 37500.
  return std::max(50'000, largeBitrate / 4);
}

std::string announceLowStream(const std::string &offer, std::uint32_t highSsrc,
                              std::uint32_t lowSsrc) {
  // Lines without their ends; the offer's own line end is kept.
  std::string ending = offer.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<std::string> lines;
  std::istringstream input(offer);
  // getline drops the '\n' and the loop drops a '\r', so prefix tests ignore line ends. The chosen
  // ending is later added after every line, the last one included.
  for (std::string line; std::getline(input, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }

  std::size_t videoStart = lines.size();
  std::size_t videoEnd = lines.size();
  // The video section runs from the first "m=video " line to the next "m=" line, or to the end of
  // the offer; "m=" lines before it are passed over.
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (lines[index].rfind("m=", 0) != 0)
      continue;
    if (videoStart != lines.size()) {
      videoEnd = index;
      break;
    }
    if (lines[index].rfind("m=video ", 0) == 0)
      videoStart = index;
  }
  if (videoStart == lines.size())
    return offer;

  // The large stream's own lines, when the engine wrote them (it does
  // only where its input's caps named the SSRC); otherwise its name for
  // this side (the cname of any other stream), so both are known.
  std::string highPrefix = "a=ssrc:" + std::to_string(highSsrc) + " ";
  std::vector<std::string> highLines;
  std::size_t insertAt = videoEnd;
  std::string cname = "video";
  // The cname comes from the last a=ssrc line with one anywhere in the offer, and is "video" when
  // there is none.
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string &line = lines[index];
    if (auto at = line.find(" cname:");
        line.rfind("a=ssrc:", 0) == 0 && at != std::string::npos)
      cname = line.substr(at + 7);
  }
  // insertAt moves to the first highSsrc line, so the new block stands where those lines stood.
  for (std::size_t index = videoStart; index < videoEnd; ++index) {
    if (lines[index].rfind(highPrefix, 0) != 0)
      continue;
    insertAt = std::min(insertAt, index);
    highLines.push_back(lines[index].substr(highPrefix.size()));
  }
  if (highLines.empty())
    highLines.push_back("cname:" + cname);

  std::vector<std::string> announced;
  auto announceBoth = [&] {
    announced.push_back("a=ssrc-group:SIM " + std::to_string(lowSsrc) + " " +
                        std::to_string(highSsrc));
    for (std::uint32_t ssrc : {lowSsrc, highSsrc})
      for (const auto &attribute : highLines)
        announced.push_back("a=ssrc:" + std::to_string(ssrc) + " " + attribute);
  };
  // E.g. lines "a=ssrc:111 cname:c" and "a=ssrc:111 msid:m t" with low 222 become
  // "a=ssrc-group:SIM 222 111", the same two attributes for 222, then for 111.
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index == insertAt)
      announceBoth();
    if (index >= videoStart && index < videoEnd &&
        lines[index].rfind(highPrefix, 0) == 0)
      continue;
    announced.push_back(lines[index]);
  }
  // When the video section is last and has no highSsrc lines, the block goes after every line.
  if (insertAt == lines.size())
    announceBoth();
  std::string text;
  for (const auto &line : announced)
    text += line + ending;
  return text;
}

std::set<std::uint32_t> smallerStreamSsrcs(const std::string& sdp)
{
    std::set<std::uint32_t> smaller;
    std::istringstream input(sdp);
    const std::string group = "a=ssrc-group:SIM ";
    for (std::string line; std::getline(input, line);) {
        if (line.rfind(group, 0) != 0)
            continue;
        std::istringstream members(line.substr(group.size()));
        std::vector<std::uint32_t> ssrcs;
        for (unsigned long ssrc = 0; members >> ssrc;)
            ssrcs.push_back(static_cast<std::uint32_t>(ssrc));
        // "a=ssrc-group:SIM 1 2 3" adds 1 and 2. A group with one SSRC adds none. Reading stops at
        // the first thing that is not a number, so a trailing '\r' is harmless.
        if (!ssrcs.empty())
            smaller.insert(ssrcs.begin(), ssrcs.end() - 1);
    }
    return smaller;
}

} // namespace platform
