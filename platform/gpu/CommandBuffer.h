#pragma once

#include "platform/gpu/RenderPass.h"
#include "platform/gpu/RenderPassDescriptor.h"

#include <memory>
#include <vector>

namespace platform::gpu {

class Drawable;
class RenderCommandEncoder;
class Texture;

// Collects render passes and drawables to present; commit() runs the passes
// in order on the calling thread and then presents. A committed buffer
// accepts nothing more.
class CommandBuffer {
public:
    enum class Status {
        NotEnqueued,
        Committed,
        Completed,
    };

    // An encoder for one pass into the descriptor's texture; none once committed.
    std::shared_ptr<RenderCommandEncoder> renderCommandEncoder(const RenderPassDescriptor& descriptor);
    void presentDrawable(std::shared_ptr<Drawable> drawable);
    void commit();
    // Work is done by the time commit() returns, so there is nothing to wait for.
    void waitUntilCompleted() { }

    // How many of the recorded passes draw into or sample `texture`.
    std::size_t referencesTo(const Texture& texture) const;
    // The recorded passes draw into and sample `to` in place of `from`.
    void retarget(const std::shared_ptr<Texture>& from, const std::shared_ptr<Texture>& to);

    Status status() const { return m_status; }
    std::size_t passCount() const { return m_passes.size(); }

private:
    std::vector<std::shared_ptr<RenderPass>> m_passes;
    std::vector<std::shared_ptr<Drawable>> m_presentations;
    Status m_status { Status::NotEnqueued };
};

} // namespace platform::gpu
