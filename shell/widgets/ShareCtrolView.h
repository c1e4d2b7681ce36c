#pragma once

#include "platform/ui/View.h"

// The bottom strip of the control bars: a plain view that counts y from its
// top edge, so the bars lay their buttons out from the top left. Owners
// colour it through its layer.
class ShareCtrolView : public platform::View {
public:
    using platform::View::View;
    std::string className() const override { return "ShareCtrolView"; }
    bool isFlipped() const override { return true; }
};
