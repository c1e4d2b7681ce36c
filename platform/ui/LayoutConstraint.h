#pragma once

#include "platform/foundation/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;

// The attributes a constraint ties together. Top, bottom and centre y are the
// visual ones: y grows downwards for layout whatever a view's flipping.
enum class LayoutAttribute { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };

const char* layoutAttributeName(LayoutAttribute attribute);
bool isHorizontal(LayoutAttribute attribute);
bool isSizeAttribute(LayoutAttribute attribute);

// One attribute of one view, the right-hand side of a constraint.
struct ViewAnchor {
    std::weak_ptr<View> view;
    LayoutAttribute attribute { LayoutAttribute::Left };
};

// first.attribute = second.attribute × multiplier + constant, or
// first.attribute = constant when there is no second view (sizes only).
struct LayoutConstraint {
    std::weak_ptr<View> first;
    LayoutAttribute firstAttribute { LayoutAttribute::Left };
    std::weak_ptr<View> second;
    LayoutAttribute secondAttribute { LayoutAttribute::Left };
    double multiplier { 1 };
    double constant { 0 };
    bool hasSecond { false };

    std::string describe() const;
};

class ConstraintMaker;

// Collects one or more attributes of the view being constrained and ties them
// to their counterparts: make.left().right().equalTo(other).offset(5).
class ConstraintBuilder {
public:
    ConstraintBuilder(ConstraintMaker& maker, std::vector<LayoutAttribute> attributes)
        : m_maker(&maker)
        , m_attributes(std::move(attributes))
    {
    }

    // Adds further attributes before the relation is given.
    ConstraintBuilder& left();
    ConstraintBuilder& right();
    ConstraintBuilder& top();
    ConstraintBuilder& bottom();
    ConstraintBuilder& width();
    ConstraintBuilder& height();
    ConstraintBuilder& centerX();
    ConstraintBuilder& centerY();

    // Each attribute equals the same attribute of `view`.
    ConstraintBuilder& equalTo(const std::shared_ptr<View>& view);
    // Each attribute equals the anchor (left = other's centre x ...).
    ConstraintBuilder& equalTo(const ViewAnchor& anchor);
    // Sizes: a fixed value. Positions: the superview's same attribute plus the value.
    ConstraintBuilder& equalTo(double value);
    ConstraintBuilder& equalTo(Size size);
    ConstraintBuilder& equalToSuperview();

    // Adds to the constant of every constraint made by the last equalTo.
    ConstraintBuilder& offset(double value);
    // Edges: moves every edge inwards by `value` (left and top down and right,
    // right and bottom up and left); sizes shrink by twice the value.
    ConstraintBuilder& inset(double value);
    ConstraintBuilder& insets(EdgeInsets insets);
    ConstraintBuilder& centerOffset(Point offset);
    ConstraintBuilder& multipliedBy(double factor);

private:
    ConstraintMaker* m_maker;
    std::vector<LayoutAttribute> m_attributes;
    std::vector<std::size_t> m_made;
};

// The collector that View::makeConstraints() hands to its block.
class ConstraintMaker {
public:
    explicit ConstraintMaker(const std::shared_ptr<View>& view)
        : m_view(view)
    {
    }

    ConstraintBuilder left() { return { *this, { LayoutAttribute::Left } }; }
    ConstraintBuilder right() { return { *this, { LayoutAttribute::Right } }; }
    ConstraintBuilder top() { return { *this, { LayoutAttribute::Top } }; }
    ConstraintBuilder bottom() { return { *this, { LayoutAttribute::Bottom } }; }
    ConstraintBuilder width() { return { *this, { LayoutAttribute::Width } }; }
    ConstraintBuilder height() { return { *this, { LayoutAttribute::Height } }; }
    ConstraintBuilder centerX() { return { *this, { LayoutAttribute::CenterX } }; }
    ConstraintBuilder centerY() { return { *this, { LayoutAttribute::CenterY } }; }
    ConstraintBuilder edges()
    {
        return { *this,
            { LayoutAttribute::Top, LayoutAttribute::Left, LayoutAttribute::Bottom, LayoutAttribute::Right } };
    }
    ConstraintBuilder size() { return { *this, { LayoutAttribute::Width, LayoutAttribute::Height } }; }
    ConstraintBuilder center() { return { *this, { LayoutAttribute::CenterX, LayoutAttribute::CenterY } }; }

    std::shared_ptr<View> view() const { return m_view.lock(); }
    std::vector<LayoutConstraint>& constraints() { return m_constraints; }

private:
    std::weak_ptr<View> m_view;
    std::vector<LayoutConstraint> m_constraints;
};

} // namespace platform
