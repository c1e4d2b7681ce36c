#include "platform/gpu/CommandBuffer.h"

#include "platform/gpu/Drawable.h"
#include "platform/gpu/Rasterizer.h"
#include "platform/gpu/RenderCommandEncoder.h"

namespace platform::gpu {

std::shared_ptr<RenderCommandEncoder> CommandBuffer::renderCommandEncoder(const RenderPassDescriptor& descriptor)
{
    if (m_status != Status::NotEnqueued)
        return nullptr;
    auto pass = std::make_shared<RenderPass>();
    pass->descriptor = descriptor;
    m_passes.push_back(pass);
    return std::make_shared<RenderCommandEncoder>(std::move(pass));
}

void CommandBuffer::presentDrawable(std::shared_ptr<Drawable> drawable)
{
    if (m_status == Status::NotEnqueued && drawable)
        m_presentations.push_back(std::move(drawable));
}

void CommandBuffer::commit()
{
    if (m_status != Status::NotEnqueued)
        return;
    m_status = Status::Committed;
    for (const auto& pass : m_passes)
        Rasterizer::executePass(*pass);
    m_passes.clear();
    for (const auto& drawable : m_presentations)
        drawable->present();
    m_presentations.clear();
    m_status = Status::Completed;
}

} // namespace platform::gpu
