#pragma once

#include "platform/ui/View.h"

// One participant's video surface: a black, flipped view the media service
// renders into. The participant's tile makes it and keeps it; while the
// participant is shown big, the room lays it into the big view instead.
class YBCanvas : public platform::View {
public:
    explicit YBCanvas(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "YBCanvas"; }
    bool isFlipped() const override { return true; }
};
