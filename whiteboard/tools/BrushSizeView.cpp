/*
 * Builds the brush size pop-up's four bar buttons and reports presses on them. bar() creates,
 * styles and wires each bar the first time it is asked for, so setupSubViews, layoutSubViews and
 * the public accessors can run in any order. Each press goes through kClicks to its click method,
 * which logs and passes the bar's index to the delegate without repainting anything. Only
 * updateBtnColor moves the chosen mark, so the owner must call it after a pick to show the new
 * choice.
 */
#include "whiteboard/tools/BrushSizeView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/FlatButton.h"

using platform::Color;
using platform::FlatButton;

namespace {

// Sets both the normal and the highlight background, so a pressed bar keeps its colour instead of
// flashing another one.
void paint(FlatButton& bar, const Color& color)
{
    bar.setBackgroundNormalColor(color);
    bar.setBackgroundHighlightColor(color);
}

using Click = void (BrushSizeView::*)(FlatButton&);
// The entry at position i is bound to bar(i), so this order must match the indices passed to
// pressed(); reordering it would report the wrong size.
constexpr std::array<Click, 4> kClicks { &BrushSizeView::clickOneBtn, &BrushSizeView::clickTwoBtn,
    &BrushSizeView::clickThreeBtn, &BrushSizeView::clickFourBtn };

} // namespace

BrushSizeView::BrushSizeView(platform::Rect frame)
    : platform::View(frame)
{
}

void BrushSizeView::initialize()
{
    platform::View::initialize();
    layer().setBackgroundColor(Color::grey(kBackgroundWhite));
    setupSubViews();
    layoutSubViews();
}

// index must be 0...3, since it indexes m_bars and kClicks directly. The returned reference stays
// valid for the view's life because m_bars never changes size.
const std::shared_ptr<FlatButton>& BrushSizeView::bar(std::size_t index)
{
    auto& made = m_bars[index];
    if (!made) {
        made = platform::create<FlatButton>();
        made->setTitle("");
        made->setButtonType(platform::ButtonType::MomentaryPushIn);
        made->setCornerRadius(0);
        paint(*made, Color::grey(kGreyWhite));
        made->setAction(platform::bindAction(weakAs<BrushSizeView>(), kClicks[index]));
        // Bar 1 is marked chosen only when it is first made. Because initialize() makes all four
        // bars, it stays the chosen one until updateBtnColor picks another.
        if (index == 1)
            m_seletedBtn = made;
    }
    return made;
}

const std::shared_ptr<FlatButton>& BrushSizeView::oneBtn() { return bar(0); }
const std::shared_ptr<FlatButton>& BrushSizeView::twoBtn() { return bar(1); }
const std::shared_ptr<FlatButton>& BrushSizeView::threeBtn() { return bar(2); }
const std::shared_ptr<FlatButton>& BrushSizeView::fourBtn() { return bar(3); }

void BrushSizeView::setupSubViews()
{
    for (std::size_t i = 0; i < m_bars.size(); ++i)
        addSubview(bar(i));
}

void BrushSizeView::layoutSubViews()
{
    // Stacked from the bottom up, thinnest first.
    auto self = sharedAs<platform::View>();
    // Bar 0, 5 points high, sits 16 points above the bottom, and each later bar sits 16 points
    // above the previous one. The stack is 4×16 + 5 + 7 + 9 + 13 = 98 points tall; in the
    // 116-point pop-up the top bar starts 18 points from the top.
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        bar(i)->makeConstraints([&](platform::ConstraintMaker& make) {
            make.left().equalTo(self->leftAnchor()).offset(kSideMargin);
            make.right().equalTo(self->rightAnchor()).offset(-kSideMargin);
            make.height().equalTo(kBarHeights[i]);
            if (i == 0)
                make.bottom().equalTo(self->bottomAnchor()).offset(-kGap);
            else
                make.bottom().equalTo(bar(i - 1)->topAnchor()).offset(-kGap);
        });
    }
}

// The old bar is greyed before the new one is chosen. With an index such as 5, the old bar is
// greyed and then repainted in `color`, so only its colour changes.
void BrushSizeView::updateBtnColor(const Color& color, std::int64_t index)
{
    if (m_seletedBtn)
        paint(*m_seletedBtn, Color::grey(kGreyWhite));
    if (index >= 0 && index < static_cast<std::int64_t>(m_bars.size()))
        m_seletedBtn = bar(static_cast<std::size_t>(index));
    if (m_seletedBtn)
        paint(*m_seletedBtn, color);
}

// Without a live delegate the press is only logged.
void BrushSizeView::pressed(std::int64_t index, const char* logLine)
{
    platform::Log::write(logLine);
    if (auto listener = delegate())
        listener->brushSizeSelected(index);
}

void BrushSizeView::clickOneBtn(FlatButton&) { pressed(0, "one btn"); }
void BrushSizeView::clickTwoBtn(FlatButton&) { pressed(1, "two btn"); }
void BrushSizeView::clickThreeBtn(FlatButton&) { pressed(2, "three btn"); }
void BrushSizeView::clickFourBtn(FlatButton&) { pressed(3, "four btn"); }
