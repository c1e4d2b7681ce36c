#pragma once

#include "platform/foundation/Json.h"
#include "whiteboard/Brush/CanvasElement.h"

// The marker of a clear that was taken back; it stands only in the redo
// stack, never among the drawn elements.
class ClearAction : public CanvasElement {
public:
    std::int64_t index() const override { return m_index; }
    void setIndex(std::int64_t index) override { m_index = index; }
    // Clears the target (a new blank texture); nothing without one.
    void renderOn(const std::shared_ptr<RenderTarget>& target) override;

    platform::Json encoded() const { return { { "index", m_index } }; }
    // Raises DecodingError unless "index" holds an integer.
    static ClearAction decoded(const platform::Json& record);

private:
    std::int64_t m_index { 0 };
};
