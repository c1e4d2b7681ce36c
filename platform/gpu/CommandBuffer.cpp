/*
 * Records render passes and drawables, then on commit runs each recorded pass through the
 * rasteriser in recording order and presents the drawables afterwards. Each encoder holds the same
 * RenderPass object that m_passes records. referencesTo and retarget inspect or rewrite those
 * recorded passes before commit. Commit empties both lists and leaves the status at Completed, so
 * later requests for an encoder, presentations and commits are all refused.
 */
#include "platform/gpu/CommandBuffer.h"

#include "platform/gpu/Drawable.h"
#include "platform/gpu/Rasterizer.h"
#include "platform/gpu/RenderCommandEncoder.h"

#include <algorithm>

namespace platform::gpu {

std::shared_ptr<RenderCommandEncoder> CommandBuffer::renderCommandEncoder(const RenderPassDescriptor& descriptor)
{
    if (m_status != Status::NotEnqueued)
        return nullptr;
    // The pass is recorded before the encoder exists, so it runs at commit even if the encoder
    // records no draw.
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

std::size_t CommandBuffer::referencesTo(const Texture& texture) const
{
    std::size_t count = 0;
    for (const auto& pass : m_passes) {
        // Adds a bool as 0 or 1. A pass scores 1 when its colour attachment is this texture, plus
        // 1 for each sampled slot of each draw that holds it. A pass that draws into the texture
        // and samples it twice therefore adds 3.
        count += pass->descriptor.colorAttachment.texture.get() == &texture;
        for (const auto& draw : pass->draws)
            count += static_cast<std::size_t>(std::count_if(draw.fragmentTextures.begin(), draw.fragmentTextures.end(),
                [&](const auto& sampled) { return sampled.get() == &texture; }));
    }
    return count;
}

void CommandBuffer::retarget(const std::shared_ptr<Texture>& from, const std::shared_ptr<Texture>& to)
{
    for (const auto& pass : m_passes) {
        if (pass->descriptor.colorAttachment.texture == from)
            pass->descriptor.colorAttachment.texture = to;
        for (auto& draw : pass->draws)
            std::replace(draw.fragmentTextures.begin(), draw.fragmentTextures.end(), from, to);
    }
}

void CommandBuffer::commit()
{
    if (m_status != Status::NotEnqueued)
        return;
    // The status changes before any pass runs, so a call made while passes execute or drawables
    // present finds the buffer committed and is refused.
    m_status = Status::Committed;
    for (const auto& pass : m_passes)
        Rasterizer::executePass(*pass);
    m_passes.clear();
    // Presentation comes after every pass has run, so each drawable shows its texture with all
    // recorded draws into it applied.
    for (const auto& drawable : m_presentations)
        drawable->present();
    m_presentations.clear();
    m_status = Status::Completed;
}

} // namespace platform::gpu
