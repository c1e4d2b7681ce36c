#pragma once

#include "platform/ui/Window.h"

#include <memory>

// A dark floating window meant to carry a control bar above the screen-share
// overlay: titled but looking borderless, movable by its background, at
// level 1000, following the active space and staying out of full screen.
// It is made without a frame or content; its owner gives it both.
class ZRShareScreenControlBar : public platform::Window {
public:
    static constexpr unsigned kStyleMask = platform::WindowStyle::Titled | platform::WindowStyle::Closable
        | platform::WindowStyle::Resizable | platform::WindowStyle::NonactivatingPanel
        | platform::WindowStyle::FullSizeContentView;
    static constexpr int kLevel = 1000;
    static constexpr unsigned kCollectionBehavior
        = platform::CollectionBehavior::MoveToActiveSpace | platform::CollectionBehavior::FullScreenNone;
    static constexpr double kBackgroundWhite = 38.0 / 255;

    static std::shared_ptr<ZRShareScreenControlBar> initShareScreenControlBar();

    ZRShareScreenControlBar();
    void initialize() override;
    void resetShareScreenControlBar() { }
};
