/*
 * Solves equality layout constraints over a view tree. Solver flattens the tree in preorder, fixes
 * the root at its bounds, and keeps the constraints whose first view lies below the root. run
 * repeats three stages in order: propagating constraint values and completing axes that know two
 * values (axes with no constraints copy their frame), then intrinsic sizes, then one frame
 * fallback at a time, restarting after any progress. Values live in the root's visual space with y
 * growing down. Each view with both axes resolved then has its frame converted back into its
 * superview's coordinates, taking flipping and the bounds origin into account.
 */
#include "platform/ui/ConstraintSolver.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace platform {

namespace {

// One axis of one view in the root's visual space (y grows downwards):
// slots are near edge, far edge, centre and size.
struct Axis {
    // constrained means some constraint targets this axis, so its frame is not copied in
    // wholesale; resolved means complete has filled all four slots.
    std::array<std::optional<double>, 4> known;
    bool constrained { false };
    bool resolved { false };

    int knownCount() const
    {
        int count = 0;
        for (const auto& value : known)
            count += value.has_value();
        return count;
    }
    // A position is any of the three location slots; a size alone cannot place the axis.
    bool knowsPosition() const { return known[0] || known[1] || known[2]; }
};

int slotOf(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Top:
        return 0;
    case LayoutAttribute::Right:
    case LayoutAttribute::Bottom:
        return 1;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY:
        return 2;
    case LayoutAttribute::Width:
    case LayoutAttribute::Height:
        return 3;
    }
    // Reached only for an attribute outside the listed cases, which maps to the near slot.
    return 0;
}

// Completes an axis from any two of its values.
bool complete(Axis& axis)
{
    auto& k = axis.known;
    double near, size;
    // Pairs are tried in this fixed order and the first match decides; all four slots are then
    // rewritten from near and size. Example: near 10 with centre 30 gives size 40 and far 50; far
    // 50 with centre 30 gives size 40 and near 10.
    if (k[0] && k[1]) {
        near = *k[0];
        size = *k[1] - *k[0];
    } else if (k[0] && k[2]) {
        near = *k[0];
        size = 2 * (*k[2] - *k[0]);
    } else if (k[0] && k[3]) {
        near = *k[0];
        size = *k[3];
    } else if (k[1] && k[2]) {
        size = 2 * (*k[1] - *k[2]);
        near = *k[1] - size;
    } else if (k[1] && k[3]) {
        size = *k[3];
        near = *k[1] - size;
    } else if (k[2] && k[3]) {
        size = *k[3];
        near = *k[2] - size / 2;
    } else {
        return false;
    }
    k[0] = near;
    k[1] = near + size;
    k[2] = near + size / 2;
    k[3] = size;
    axis.resolved = true;
    return true;
}

struct Node {
    View* view { nullptr };
    int parent { -1 };
    Axis axes[2];
};

class Solver {
public:
    explicit Solver(View& root)
    {
        // Preorder collection puts the root at index 0 and every parent before its children.
        collect(root, -1);
        Node& top = m_nodes[0];
        Rect box = root.bounds();
        for (int a = 0; a < 2; ++a) {
            double size = a == 0 ? box.width() : box.height();
            // The root is fixed at its bounds' size, with its near edge at 0 in its own visual
            // space.
            top.axes[a].known = { 0.0, size, size / 2, size };
            top.axes[a].resolved = true;
        }
        // Constraints are read from every view below the root; the root's own list is never read.
        for (std::size_t i = 1; i < m_nodes.size(); ++i)
            for (const auto& constraint : m_nodes[i].view->constraints())
                addConstraint(constraint);
    }

    void run()
    {
        // A stage that makes progress restarts the loop, so the earlier stages are exhausted
        // before a later fallback runs; the loop ends when no stage moves anything.
        while (true) {
            if (propagate())
                continue;
            if (useIntrinsicSizes())
                continue;
            if (fallBackOnFrame())
                continue;
            break;
        }
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            auto& node = m_nodes[i];
            // A view is placed only when both of its axes resolved; otherwise its frame stays as
            // it is.
            if (!node.axes[0].resolved || !node.axes[1].resolved) {
                Log::write("layout: cannot place " + node.view->debugName() + "; its frame is kept");
                continue;
            }
            apply(node);
        }
    }

private:
    struct Pending {
        LayoutConstraint constraint;
        int first { -1 };
        int second { -1 };
        bool done { false };
    };

    void collect(View& view, int parent)
    {
        int index = static_cast<int>(m_nodes.size());
        m_nodes.push_back({ &view, parent, {} });
        m_index[&view] = index;
        for (auto& sub : view.subviews())
            collect(*sub, index);
    }

    void addConstraint(const LayoutConstraint& constraint)
    {
        auto first = constraint.first.lock();
        auto firstIt = first ? m_index.find(first.get()) : m_index.end();
        // A constraint whose first view is gone, lies outside this tree, or is the root itself is
        // skipped, because the root's placement is fixed.
        if (firstIt == m_index.end() || firstIt->second == 0)
            return;
        Pending pending { constraint, firstIt->second, -1, false };
        if (constraint.hasSecond) {
            auto second = constraint.second.lock();
            auto secondIt = second ? m_index.find(second.get()) : m_index.end();
            if (secondIt == m_index.end()) {
                Log::write("layout: " + constraint.describe() + " refers to a view outside this tree; ignored");
                return;
            }
            pending.second = secondIt->second;
        }
        // Marking the axis constrained stops propagate from simply copying the frame into it.
        m_nodes[pending.first].axes[isHorizontal(constraint.firstAttribute) ? 0 : 1].constrained = true;
        m_pending.push_back(pending);
    }

    std::optional<double> value(int node, LayoutAttribute attribute) const
    {
        const Axis& axis = m_nodes[node].axes[isHorizontal(attribute) ? 0 : 1];
        return axis.known[slotOf(attribute)];
    }

    bool propagate()
    {
        bool progress = false;
        for (auto& pending : m_pending) {
            if (pending.done)
                continue;
            const auto& c = pending.constraint;
            std::optional<double> target;
            // A constraint without a second view sets the attribute to its constant; otherwise it
            // waits until the second view's attribute is known. Example: Width = other.Width × 0.5
            // + 10 with the other width at 200 gives 110.
            if (!c.hasSecond) {
                target = c.constant;
            } else if (auto other = value(pending.second, c.secondAttribute)) {
                target = *other * c.multiplier + c.constant;
            }
            if (!target)
                continue;
            // The constraint is marked done before the conflict check, so one that disagrees with
            // a known value is logged once and then dropped.
            pending.done = true;
            Axis& axis = m_nodes[pending.first].axes[isHorizontal(c.firstAttribute) ? 0 : 1];
            auto& slot = axis.known[slotOf(c.firstAttribute)];
            if (slot) {
                // Differences up to 1e-6 count as agreement.
                if (std::abs(*slot - *target) > 1e-6)
                    Log::write("layout: unsatisfiable constraint " + c.describe() + " (wants " + std::to_string(*target)
                        + ", has " + std::to_string(*slot) + "); dropped");
                continue;
            }
            if (axis.resolved) {
                // Unreachable: a resolved axis knows every slot.
                continue;
            }
            slot = target;
            progress = true;
        }
        // Unconstrained axes take their frame once the parent axis is resolved; constrained ones
        // complete as soon as they know two values. Preorder lets a child resolve in the same pass
        // as its parent.
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            auto& node = m_nodes[i];
            for (int a = 0; a < 2; ++a) {
                Axis& axis = node.axes[a];
                if (axis.resolved)
                    continue;
                if (!axis.constrained) {
                    if (fromFrame(node, a))
                        progress = true;
                } else if (axis.knownCount() >= 2 && complete(axis)) {
                    progress = true;
                }
            }
        }
        return progress;
    }

    bool useIntrinsicSizes()
    {
        bool progress = false;
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            auto& node = m_nodes[i];
            Size intrinsic = node.view->intrinsicContentSize();
            for (int a = 0; a < 2; ++a) {
                Axis& axis = node.axes[a];
                double size = a == 0 ? intrinsic.width : intrinsic.height;
                // An intrinsic size is used only for a constrained, open axis that already has a
                // position but no size, and a negative size means the view has none. A position
                // plus a size always lets complete succeed.
                if (axis.resolved || !axis.constrained || axis.known[3] || size < 0 || !axis.knowsPosition())
                    continue;
                axis.known[3] = size;
                complete(axis);
                progress = true;
            }
        }
        return progress;
    }

    // The last resort for an axis that constraints leave open: what the frame
    // says, one view at a time so that constraints settle the rest.
    bool fallBackOnFrame()
    {
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            auto& node = m_nodes[i];
            for (int a = 0; a < 2; ++a) {
                Axis& axis = node.axes[a];
                if (axis.resolved || !m_nodes[node.parent].axes[a].resolved)
                    continue;
                Axis frameAxis;
                if (!frameValues(node, a, frameAxis))
                    continue;
                Log::write("layout: " + node.view->debugName() + " is under-specified "
                    + (a == 0 ? "horizontally" : "vertically") + "; the frame fills in");
                // Values that constraints already gave are kept; only a missing position (as the
                // near edge) or a missing size comes from the frame. Returning after one axis lets
                // propagate build on it before the next fallback.
                if (!axis.knowsPosition())
                    axis.known[0] = frameAxis.known[0];
                if (!axis.known[3])
                    axis.known[3] = frameAxis.known[3];
                complete(axis);
                return true;
            }
        }
        return false;
    }

    // The axis as the view's frame places it inside its resolved superview.
    bool frameValues(const Node& node, int a, Axis& out) const
    {
        const Node& parent = m_nodes[node.parent];
        const Axis& parentAxis = parent.axes[a];
        if (!parentAxis.resolved)
            return false;
        const Rect& frame = node.view->frame();
        Point origin = parent.view->bounds().origin;
        double near;
        double size;
        if (a == 0) {
            size = frame.width();
            // The frame is in the parent's bounds coordinates, so the bounds origin is subtracted
            // before the parent's near edge is added.
            near = *parentAxis.known[0] + frame.x() - origin.x;
        } else {
            size = frame.height();
            double parentHeight = *parentAxis.known[3];
            double y = frame.y() - origin.y;
            // For a y-up parent the top edge counts from the parent's far side. Example: a parent
            // 100 high at root top 0, unflipped, and a frame at y 10 with height 20 give near 100
            // - 10 - 20 = 70.
            near = *parentAxis.known[0] + (parent.view->isFlipped() ? y : parentHeight - y - size);
        }
        out.known = { near, near + size, near + size / 2, size };
        out.resolved = true;
        return true;
    }

    bool fromFrame(Node& node, int a)
    {
        Axis axis;
        if (!frameValues(node, a, axis))
            return false;
        node.axes[a].known = axis.known;
        node.axes[a].resolved = true;
        return true;
    }

    void apply(const Node& node)
    {
        const Node& parent = m_nodes[node.parent];
        Point origin = parent.view->bounds().origin;
        // The inverse of frameValues: take offsets from the parent's near edges, mirror y for an
        // unflipped parent, and add the bounds origin. Continuing the example, top 70 gives y =
        // 100 - 70 - 20 = 10.
        double left = *node.axes[0].known[0] - *parent.axes[0].known[0];
        double width = *node.axes[0].known[3];
        double top = *node.axes[1].known[0] - *parent.axes[1].known[0];
        double height = *node.axes[1].known[3];
        double parentHeight = *parent.axes[1].known[3];
        double y = parent.view->isFlipped() ? top : parentHeight - top - height;
        node.view->setFrameFromLayout({ left + origin.x, y + origin.y, width, height });
    }

    std::vector<Node> m_nodes;
    // Maps each view to its node index so constraints can find their views.
    std::unordered_map<const View*, int> m_index;
    std::vector<Pending> m_pending;
};

} // namespace

void ConstraintSolver::solve(View& root)
{
    Solver solver(root);
    solver.run();
}

} // namespace platform
