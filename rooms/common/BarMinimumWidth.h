#pragma once

namespace platform {
class View;
}

// The narrowest width at which a control bar's shown parts (the buttons and
// lines of its strips) neither overlap nor cross its edges, read from the
// bar's own constraints rather than counted by hand: the bar is laid out at
// two wide widths, where each part stands at a place that moves with the
// width (pinned to the left, the centre or the right), and each pair of
// neighbours gives the width at which they would meet. The bar's frame and
// layout are given back afterwards.
double barMinimumWidth(platform::View& bar);
