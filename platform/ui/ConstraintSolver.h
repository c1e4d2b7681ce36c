#pragma once

namespace platform {

class View;

// Solves the equality constraints below a root view whose frame is given.
// Each view's horizontal and vertical placement is found from any two of its
// edge, centre and size attributes (an intrinsic size fills in a missing
// size); views without constraints on an axis keep their frame there.
// Conflicting constraints are dropped and under-specified axes keep their
// current frame, each with a log line.
class ConstraintSolver {
public:
    static void solve(View& root);
};

} // namespace platform
