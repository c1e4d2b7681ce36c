#pragma once

class ZRBaseButton;

// Hears which colour button was pressed; its tag is the palette index.
class BrushColorViewDelegate {
public:
    virtual ~BrushColorViewDelegate() = default;
    virtual void brushColorSelected(ZRBaseButton&) { }
};
