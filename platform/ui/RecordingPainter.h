/*
 * Declares a painter that keeps a list of Commands in place of pixels, together with accessors
 * that filter them. scale, endTransparencyLayer, saveState and restoreState record nothing, so the
 * list holds no matching layer ends and no state nesting.
 */
#pragma once

#include "platform/ui/Painter.h"

#include <string>
#include <vector>

namespace platform {

// A painter that writes down what is drawn, for tests that check a view's
// drawing without pixels.
class RecordingPainter final : public Painter {
public:
    // One recorded call. rect holds the drawn area, a clip's area or a translation's offsets.
    // value holds a line width, an opacity or a compositing operation. text holds a string or an
    // image name.
    struct Command {
        enum class Kind { FillRect, StrokeRect, FillPath, StrokePath, Image, Text, Clip, Translate, Layer, Compositing };
        Kind kind;
        Rect rect;
        Color color;
        double value { 0 };
        std::string text;
        unsigned options { 0 };
        bool flipped { false };
    };

    const std::vector<Command>& commands() const { return m_commands; }
    std::vector<Command> commandsOf(Command::Kind kind) const;
    // The texts drawn, in order.
    std::vector<std::string> texts() const;
    // Drops all recorded commands, so a test can record one drawing pass at a time.
    void clear() { m_commands.clear(); }

    void translate(double dx, double dy) override;
    // Scaling is not recorded, so recorded rects stay in the coordinates of the call.
    void scale(double, double) override { }
    void clipToRect(const Rect& rect) override;
    void clipToPath(const Path& path) override;
    void setCompositing(CompositingOperation operation) override;
    void beginTransparencyLayer(double opacity) override;
    // Ending a layer leaves no command behind, so the end of a Layer cannot be seen in the list.
    void endTransparencyLayer() override { }
    void fillRect(const Rect& rect, const Color& color) override;
    void strokeRect(const Rect& rect, const Color& color, double lineWidth) override;
    void fillPath(const Path& path, const Color& color) override;
    void strokePath(const Path& path, const Color& color, double lineWidth) override;
    void drawImage(const Image& image, const Rect& rect, double opacity) override;
    void drawText(const AttributedString& text, const Rect& rect, unsigned options) override;
    void drawText(const AttributedString& text, Point point) override;

protected:
    void saveState() override { }
    void restoreState() override { }

private:
    void add(Command command);
    std::vector<Command> m_commands;
};

} // namespace platform
