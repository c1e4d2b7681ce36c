#pragma once

#include "platform/ui/TextFieldCell.h"

// A text-field cell that centres its one line of text vertically, for
// layouts that ask for one by name; editing can be shifted by `oringeY`.
class ZRTextFieldCellCenter : public platform::TextFieldCell {
public:
    using platform::TextFieldCell::TextFieldCell;

    // The base title rectangle, moved down by half of what it has beyond the
    // text's natural height and given that height.
    platform::Rect titleRectForBounds(const platform::Rect& bounds) const override;
    // Edits in the centred title rectangle moved by `oringeY`, and logs it.
    platform::Rect selectWithFrame(const platform::Rect& frame, platform::View& view, std::size_t start,
        std::size_t length) override;

    double oringeY() const { return m_oringeY; }
    void setOringeY(double shift) { m_oringeY = shift; }

private:
    double m_oringeY { 0 };
};
