/*
 * Names layout attributes and builds LayoutConstraint records through a chained builder. A
 * ConstraintBuilder gathers attributes, and each equalTo call appends one constraint per attribute
 * to its maker's list and remembers their indices. offset, insets, centerOffset and multipliedBy
 * then adjust only the constraints at those indices. A later equalTo forgets the earlier indices,
 * so adjusters reach the latest relation only. describe() renders a constraint as text.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

#include <sstream>

namespace platform {

const char* layoutAttributeName(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
        return "left";
    case LayoutAttribute::Right:
        return "right";
    case LayoutAttribute::Top:
        return "top";
    case LayoutAttribute::Bottom:
        return "bottom";
    case LayoutAttribute::Width:
        return "width";
    case LayoutAttribute::Height:
        return "height";
    case LayoutAttribute::CenterX:
        return "centerX";
    case LayoutAttribute::CenterY:
        return "centerY";
    }
    // Reached only for a value outside the enum's named cases.
    return "?";
}

bool isHorizontal(LayoutAttribute attribute)
{
    return attribute == LayoutAttribute::Left || attribute == LayoutAttribute::Right
        || attribute == LayoutAttribute::Width || attribute == LayoutAttribute::CenterX;
}

bool isSizeAttribute(LayoutAttribute attribute)
{
    return attribute == LayoutAttribute::Width || attribute == LayoutAttribute::Height;
}

std::string LayoutConstraint::describe() const
{
    std::ostringstream out;
    // A view that has gone away prints as (gone) instead of failing.
    auto name = [](const std::weak_ptr<View>& weak) {
        auto view = weak.lock();
        return view ? view->debugName() : std::string("(gone)");
    };
    out << name(first) << "." << layoutAttributeName(firstAttribute) << " = ";
    if (hasSecond) {
        out << name(second) << "." << layoutAttributeName(secondAttribute);
        // Multiplier 1 and constant 0 are left out, and a negative constant prints as a
        // subtraction: multiplier 2 with constant -3 ends in "* 2 - 3".
        if (multiplier != 1)
            out << " * " << multiplier;
        if (constant != 0)
            out << (constant > 0 ? " + " : " - ") << std::abs(constant);
    } else {
        out << constant;
    }
    return out.str();
}

#define ADD_ATTRIBUTE(name, attribute)                                                                                 \
    ConstraintBuilder& ConstraintBuilder::name()                                                                       \
    {                                                                                                                  \
        m_attributes.push_back(LayoutAttribute::attribute);                                                            \
        return *this;                                                                                                  \
    }
ADD_ATTRIBUTE(left, Left)
ADD_ATTRIBUTE(right, Right)
ADD_ATTRIBUTE(top, Top)
ADD_ATTRIBUTE(bottom, Bottom)
ADD_ATTRIBUTE(width, Width)
ADD_ATTRIBUTE(height, Height)
ADD_ATTRIBUTE(centerX, CenterX)
ADD_ATTRIBUTE(centerY, CenterY)
#undef ADD_ATTRIBUTE

ConstraintBuilder& ConstraintBuilder::equalTo(const std::shared_ptr<View>& view)
{
    // Indices rather than references are kept, because later push_backs may move the maker's
    // vector.
    m_made.clear();
    for (auto attribute : m_attributes) {
        LayoutConstraint constraint;
        constraint.first = m_maker->view();
        constraint.firstAttribute = attribute;
        constraint.second = view;
        constraint.secondAttribute = attribute;
        constraint.hasSecond = true;
        // The index is taken before the push, so it is the new constraint's position.
        m_made.push_back(m_maker->constraints().size());
        m_maker->constraints().push_back(constraint);
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalTo(const ViewAnchor& anchor)
{
    m_made.clear();
    for (auto attribute : m_attributes) {
        LayoutConstraint constraint;
        constraint.first = m_maker->view();
        constraint.firstAttribute = attribute;
        constraint.second = anchor.view;
        constraint.secondAttribute = anchor.attribute;
        constraint.hasSecond = true;
        m_made.push_back(m_maker->constraints().size());
        m_maker->constraints().push_back(constraint);
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalTo(double value)
{
    m_made.clear();
    auto view = m_maker->view();
    for (auto attribute : m_attributes) {
        LayoutConstraint constraint;
        constraint.first = view;
        constraint.firstAttribute = attribute;
        constraint.constant = value;
        // Positions cannot stand alone, so left equalTo 10 becomes left = superview.left + 10.
        // Sizes stay bare constants with hasSecond false.
        if (!isSizeAttribute(attribute)) {
            auto superview = view ? view->superview() : nullptr;
            if (!superview) {
                Log::write("layout: " + std::string(layoutAttributeName(attribute))
                    + " given as a number for a view without a superview; ignored");
                // A skipped attribute adds no index, so later offsets reach only the constraints
                // that were made.
                continue;
            }
            constraint.second = superview;
            constraint.secondAttribute = attribute;
            constraint.hasSecond = true;
        }
        m_made.push_back(m_maker->constraints().size());
        m_maker->constraints().push_back(constraint);
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalTo(Size size)
{
    m_made.clear();
    for (auto attribute : m_attributes) {
        // Position attributes are skipped silently, so edges().equalTo(size) makes nothing.
        if (!isSizeAttribute(attribute))
            continue;
        LayoutConstraint constraint;
        constraint.first = m_maker->view();
        constraint.firstAttribute = attribute;
        constraint.constant = attribute == LayoutAttribute::Width ? size.width : size.height;
        m_made.push_back(m_maker->constraints().size());
        m_maker->constraints().push_back(constraint);
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalToSuperview()
{
    auto view = m_maker->view();
    auto superview = view ? view->superview() : nullptr;
    // Clearing m_made keeps a following offset from touching the constraints of an earlier
    // equalTo.
    if (!superview) {
        Log::write("layout: equalToSuperview() for a view without a superview; ignored");
        m_made.clear();
        return *this;
    }
    return equalTo(superview);
}

ConstraintBuilder& ConstraintBuilder::offset(double value)
{
    // Adds to every constraint of the last relation whatever its attribute, whereas insets adds to
    // left and top and subtracts from right and bottom.
    for (auto index : m_made)
        m_maker->constraints()[index].constant += value;
    return *this;
}

ConstraintBuilder& ConstraintBuilder::insets(EdgeInsets insets)
{
    for (auto index : m_made) {
        auto& constraint = m_maker->constraints()[index];
        // The signs move edges inwards under the downward y. edges().equalToSuperview().inset(8)
        // gives top and left at the superview's + 8, and bottom and right at its - 8. Width and
        // height shrink by both sides, and centres are left alone.
        switch (constraint.firstAttribute) {
        case LayoutAttribute::Top:
            constraint.constant += insets.top;
            break;
        case LayoutAttribute::Left:
            constraint.constant += insets.left;
            break;
        case LayoutAttribute::Bottom:
            constraint.constant -= insets.bottom;
            break;
        case LayoutAttribute::Right:
            constraint.constant -= insets.right;
            break;
        case LayoutAttribute::Width:
            constraint.constant -= insets.left + insets.right;
            break;
        case LayoutAttribute::Height:
            constraint.constant -= insets.top + insets.bottom;
            break;
        default:
            break;
        }
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::inset(double value) { return insets({ value, value, value, value }); }

ConstraintBuilder& ConstraintBuilder::centerOffset(Point offset)
{
    for (auto index : m_made) {
        auto& constraint = m_maker->constraints()[index];
        // Other attributes are untouched, so size().equalTo(...).centerOffset(...) changes
        // nothing.
        if (constraint.firstAttribute == LayoutAttribute::CenterX)
            constraint.constant += offset.x;
        else if (constraint.firstAttribute == LayoutAttribute::CenterY)
            constraint.constant += offset.y;
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::multipliedBy(double factor)
{
    // Multiplies rather than sets, so two calls compound: 0.5 then 2 gives 1. A constraint without
    // a second view keeps the factor, but it has nothing to scale.
    for (auto index : m_made)
        m_maker->constraints()[index].multiplier *= factor;
    return *this;
}

} // namespace platform
