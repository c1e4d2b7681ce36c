#pragma once

#include "platform/ui/View.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "shell/widgets/ZRBaseButton.h"

#include <memory>

namespace testsupport {

// The room's share button under `view` (its control bar found in the tree)
// or, while it is hidden in the strip, the finish button, which stops the
// share instead; null when there is no control bar.
inline std::shared_ptr<ZRBaseButton> shareControlIn(const std::shared_ptr<platform::View>& view)
{
    if (!view)
        return nullptr;
    auto shownOf = [](const std::shared_ptr<ZRBaseButton>& share, const std::shared_ptr<ZRBaseButton>& finish) {
        return share->isHiddenOrHasHiddenAncestor() ? finish : share;
    };
    if (auto bar = std::dynamic_pointer_cast<YBControlBar>(view))
        return shownOf(bar->shareScreenBtn(), bar->finishClassBtn());
    if (auto bar = std::dynamic_pointer_cast<ZRControlBar>(view))
        return shownOf(bar->shareScreenBtn(), bar->finishClassBtn());
    for (const auto& sub : view->subviews())
        if (auto found = shareControlIn(sub))
            return found;
    return nullptr;
}

} // namespace testsupport
