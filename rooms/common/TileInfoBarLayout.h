#pragma once

#include <memory>

namespace platform {
class View;
}

// The bar over a participant tile: a translucent strip along the bottom
// with the microphone button and the name on it, and the network icon.
// Tiles of both the classroom and the small-class room arrange it the same
// way, as a video tile's bar or as one row of the sharer's name list.
struct TileInfoBarParts {
    std::shared_ptr<platform::View> bottomView;
    std::shared_ptr<platform::View> statusImageView;
    std::shared_ptr<platform::View> voiceButton;
    std::shared_ptr<platform::View> nameLabel;
};

enum class TileInfoBarArrangement {
    // Strip 24 high at the bottom; button and name 2 above the bottom edge;
    // network icon at the top right.
    VideoTile,
    // Strip 40 high (the whole row); button, name and icon centred vertically.
    ListRow,
};

// Replaces the constraints of the four parts, tying them to `container`.
void layoutTileInfoBar(
    const std::shared_ptr<platform::View>& container, const TileInfoBarParts& parts, TileInfoBarArrangement arrangement);
