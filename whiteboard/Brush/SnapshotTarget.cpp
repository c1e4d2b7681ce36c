#include "whiteboard/Brush/SnapshotTarget.h"

#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/Brush/ScrollableCanvas.h"

SnapshotTarget::SnapshotTarget(const std::shared_ptr<Canvas>& canvas)
    : RenderTarget(sizeFor(canvas.get()),
          canvas ? canvas->colorPixelFormat() : platform::gpu::PixelFormat::BGRA8Unorm,
          canvas ? canvas->device() : nullptr)
    , m_canvas(canvas)
{
}

// Static and given a raw pointer because it runs in the initialiser list, before m_canvas is set.
// A content size of 400 by 300 gives 800 by 600, and no canvas gives a zero size.
platform::Size SnapshotTarget::sizeFor(const Canvas* canvas)
{
    if (!canvas)
        return {};
    if (auto scrollable = dynamic_cast<const ScrollableCanvas*>(canvas)) {
        platform::Size content = scrollable->contentSize();
        return { content.width * 2, content.height * 2 };
    }
    return canvas->bounds().size;
}
