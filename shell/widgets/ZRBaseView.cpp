#include "shell/widgets/ZRBaseView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/TrackingArea.h"

using namespace platform;

ZRBaseView::ZRBaseView(Rect frame)
    : View(frame)
{
}

void ZRBaseView::initialize()
{
    View::initialize();
    setWantsLayer(true);
    // The area follows the visible rectangle, so it never needs replacing.
    addTrackingArea(create<TrackingArea>(bounds(), kTrackingOptions, weakAs<Responder>()));
}

void ZRBaseView::mouseUp(const Event&) { Log::write("ZR鼠标抬起"); }
