#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "whiteboard/Brush/KPLine.h"
#include "whiteboard/Brush/Pan.h"
#include "whiteboard/Brush/Rotation.h"
#include "whiteboard/MetalBase/KPColor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gpu {
class Device;
class Library;
class RenderPipelineState;
class ShaderFunction;
class Texture;
struct RenderPipelineColorAttachment;
} // namespace platform::gpu

class EngineCanvas;
class LineStrip;
class RenderTarget;

// The drawing tool: cuts a stroke's points into segments that carry the
// size, spacing and (on request) colour of their stamped points, and draws a
// stroke as point sprites through its own pipeline.
//
// Brushes are made with create<>(), which builds the pipeline once the
// object, and any subclass's choice of shaders and blending, is complete.
class Brush : public std::enable_shared_from_this<Brush> {
protected:
    // Only create<>() makes brushes.
    struct ConstructionKey {
    private:
        ConstructionKey() = default;
        friend class Brush;
    };

public:
    // `name` none gives a new unique name; the texture is looked up on the
    // canvas by `textureID`.
    template<typename BrushClass = Brush>
    static std::shared_ptr<BrushClass> create(std::optional<std::string> name, std::optional<std::string> textureID,
        const std::shared_ptr<EngineCanvas>& target)
    {
        auto brush = std::make_shared<BrushClass>(ConstructionKey {}, std::move(name), std::move(textureID), target);
        brush->rebuildPipeline();
        return brush;
    }

    Brush(ConstructionKey, std::optional<std::string> name, std::optional<std::string> textureID,
        const std::shared_ptr<EngineCanvas>& target);
    virtual ~Brush() = default;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::optional<std::string>& textureID() const { return m_textureID; }
    std::shared_ptr<EngineCanvas> target() const { return m_target.lock(); }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    double pointSize() const { return m_pointSize; }
    void setPointSize(double size) { m_pointSize = size; }
    double pointStep() const { return m_pointStep; }
    void setPointStep(double step) { m_pointStep = step; }
    double forceSensitive() const { return m_forceSensitive; }
    void setForceSensitive(double exponent) { m_forceSensitive = exponent; }
    bool scaleWithCanvas() const { return m_scaleWithCanvas; }
    void setScaleWithCanvas(bool scales) { m_scaleWithCanvas = scales; }
    double forceOnTap() const { return m_forceOnTap; }
    void setForceOnTap(double force) { m_forceOnTap = force; }
    const platform::Color& color() const { return m_color; }
    void setColor(const platform::Color& color);
    const Rotation& rotation() const { return m_rotation; }
    void setRotation(const Rotation& rotation) { m_rotation = rotation; }
    const KPColor& renderingColor() const { return m_renderingColor; }
    void setRenderingColor(const KPColor& color) { m_renderingColor = color; }
    std::shared_ptr<platform::gpu::Texture> texture() const { return m_texture.lock(); }
    const std::shared_ptr<platform::gpu::RenderPipelineState>& pipelineState() const { return m_pipelineState; }

    // Makes this the canvas's current brush, while the canvas lives.
    void makeCurrent();
    // One segment from a to b; `force` none uses forceOnTap; `uniqueColor`
    // gives the segment the brush's colour of this moment.
    virtual std::vector<KPLine> segmentsBetweenPoints(platform::Point from, platform::Point to,
        std::optional<double> force = std::nullopt, bool uniqueColor = false);
    // One segment between two samples, its size following their force.
    virtual std::vector<KPLine> segmentsBetweenPans(const Pan& from, const Pan& to);
    // What the brush adds when a stroke ends: nothing for this brush.
    virtual std::vector<KPLine> closingSegments(const Pan& last);
    // The canvas's scroll offset, (0, 0) without a canvas or screen.
    virtual platform::Point targetOffset() const;

    virtual std::shared_ptr<platform::gpu::Library> shaderLibrary(const std::shared_ptr<platform::gpu::Device>& device);
    virtual std::shared_ptr<const platform::gpu::ShaderFunction> vertexShader(const platform::gpu::Library& library);
    virtual std::shared_ptr<const platform::gpu::ShaderFunction> fragmentShader(const platform::gpu::Library& library);
    // Straight-alpha source over: colour S*a + D*(1-a), alpha S + D*(1-a).
    virtual void configureBlending(platform::gpu::RenderPipelineColorAttachment& attachment);
    // Builds the pipeline for the canvas's device. A pipeline the device
    // refuses is reported in the log and the brush then draws nothing, so a
    // faulty shader library cannot end a running lesson.
    void rebuildPipeline();
    // Draws the strip as points onto `target` (the canvas's screen when
    // none) in the target's open batch; the caller commits.
    void drawStrip(LineStrip& strip, std::shared_ptr<RenderTarget> target);

private:
    double targetScale() const;

    std::string m_name;
    std::optional<std::string> m_textureID;
    std::weak_ptr<EngineCanvas> m_target;
    double m_opacity { 1 };
    double m_pointSize { 4 };
    double m_pointStep { 1 };
    double m_forceSensitive { 0 };
    bool m_scaleWithCanvas { false };
    double m_forceOnTap { 1 };
    platform::Color m_color { platform::Color::black() };
    Rotation m_rotation;
    KPColor m_renderingColor { 0, 0, 0, 1 };
    std::weak_ptr<platform::gpu::Texture> m_texture;
    std::shared_ptr<platform::gpu::RenderPipelineState> m_pipelineState;
};
