#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class View;

// What an engine draws into the views bound as render views: the pixels
// (32-bit ARGB, opaque, row by row) that the bound view `view` shows at
// `width` by `height`, or null while it shows no video. The pixels never
// change once handed out, so a view may draw them where they lie.
class RtcVideoSurfaceSource {
public:
    virtual ~RtcVideoSurfaceSource() = default;
    virtual std::shared_ptr<const std::vector<std::uint32_t>> pixelsForView(
        const View* view, int width, int height) const = 0;
};

} // namespace platform
