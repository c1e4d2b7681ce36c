#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class View;

// What an engine draws into the views bound as render views: the pixels
// (32-bit ARGB, opaque, row by row) that the bound view `view` shows at
// `width` by `height`, or nothing while it shows no video.
class RtcVideoSurfaceSource {
public:
    virtual ~RtcVideoSurfaceSource() = default;
    virtual std::optional<std::vector<std::uint32_t>> pixelsForView(const View* view, int width, int height) const = 0;
};

} // namespace platform
