/*
 * Lays out the four parts of a tile's info bar by remaking their constraints in either the
 * video-tile or the list-row arrangement. Every part's constraints are replaced, so calling it
 * again with the other arrangement switches a tile without keeping any old constraint.
 */
#include "rooms/common/TileInfoBarLayout.h"

#include "platform/ui/View.h"

using namespace platform;

namespace {
constexpr double kMargin = 5;
constexpr double kIconSize = 14;
constexpr double kIconTop = 10;
constexpr double kButtonSize = 20;
constexpr double kButtonAndNameBottom = 2;
constexpr double kNameHeight = 24;
constexpr double kTileStripHeight = 24;
constexpr double kRowStripHeight = 40;
}

void layoutTileInfoBar(
    const std::shared_ptr<View>& container, const TileInfoBarParts& parts, TileInfoBarArrangement arrangement)
{
    // In a row, the icon, button and name are centred vertically; in a tile, the icon sits 10
    // below the top and the button and name sit 2 above the bottom.
    const bool row = arrangement == TileInfoBarArrangement::ListRow;
    parts.bottomView->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(container);
        make.height().equalTo(row ? kRowStripHeight : kTileStripHeight);
    });
    parts.statusImageView->remakeConstraints([&](ConstraintMaker& make) {
        if (row)
            make.centerY().equalTo(container);
        else
            make.top().equalTo(container).offset(kIconTop);
        // The negative offset insets the icon 5 from the container's right edge.
        make.right().equalTo(container).offset(-kMargin);
        make.size().equalTo(Size { kIconSize, kIconSize });
    });
    parts.voiceButton->remakeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(container).offset(kMargin);
        if (row)
            make.centerY().equalTo(container);
        else
            make.bottom().equalTo(container).offset(-kButtonAndNameBottom);
        make.size().equalTo(Size { kButtonSize, kButtonSize });
    });
    parts.nameLabel->remakeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(kNameHeight);
        if (row)
            make.centerY().equalTo(container);
        else
            make.bottom().equalTo(container).offset(-kButtonAndNameBottom);
        // The name runs from 5 past the button to 5 short of the right edge; in a 200-wide tile,
        // the button spans x 5 to 25 and the name spans 30 to 195.
        make.left().equalTo(parts.voiceButton->rightAnchor()).offset(kMargin);
        make.right().equalTo(container).offset(-kMargin);
    });
}
