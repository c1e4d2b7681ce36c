#pragma once

#include <cstdint>

// Hears which size bar was pressed: 0 (the thinnest) to 3.
class BrushSizeViewDelegate {
public:
    virtual ~BrushSizeViewDelegate() = default;
    virtual void brushSizeSelected(std::int64_t) { }
};
