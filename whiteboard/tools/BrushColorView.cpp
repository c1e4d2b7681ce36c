/*
 * Builds the swatch grid once in initialize, then routes clicks to the delegate. Each button's tag
 * is its palette index. colorButton finds a swatch by tag, and setSelectedColorBtn moves the white
 * frame from the last framed swatch to the found one.
 */
#include "whiteboard/tools/BrushColorView.h"

#include "platform/ui/Image.h"
#include "shell/widgets/ZRBaseButton.h"
#include "whiteboard/tools/WhiteBoardManager.h"

using platform::Color;

BrushColorView::BrushColorView(platform::Rect frame)
    : platform::View(frame)
{
}

void BrushColorView::initialize()
{
    platform::View::initialize();
    layer().setBackgroundColor(Color::grey(kBackgroundWhite));
    setupSubViews();
}

void BrushColorView::setupSubViews()
{
    // Five swatches of 22 at a pitch of 25 need 4 * 25 + 22 = 122 points each way.
    m_btnView = platform::create<platform::View>(platform::Rect { 9, 9, 122, 122 });
    m_btnView->layer().setBackgroundColor(Color::clear());
    addSubview(m_btnView);
    for (int i = 0; i < WhiteBoardManager::kColorCount; ++i) {
        auto button = platform::create<ZRBaseButton>();
        button->setImagePosition(platform::ImagePosition::ImageOnly);
        button->setButtonType(platform::ButtonType::MomentaryChange);
        button->setBezelStyle(5);
        button->setBordered(false);
        button->setImage(platform::Image::named("wb_color_" + std::to_string(i)));
        button->layer().setCornerRadius(2);
        // The action binds weakly, so the buttons do not keep the view alive.
        button->setAction(platform::bindAction(weakAs<BrushColorView>(), &BrushColorView::clickColors));
        button->setTag(i);
        // Index 7 gets column 7 % 5 = 2 and row 7 / 5 = 1, so its frame starts at (50, 25).
        button->setFrame({ (i % 5) * kPitch, (i / 5) * kPitch, kSwatchSide, kSwatchSide });
        m_btnView->addSubview(button);
    }
}

std::shared_ptr<ZRBaseButton> BrushColorView::colorButton(std::int64_t tag) const
{
    // Searched among the swatches only: the grid view itself has tag 0 too.
    for (const auto& view : m_btnView->subviews()) {
        // The first swatch with the tag is returned.
        if (view->tag() == tag)
            return std::dynamic_pointer_cast<ZRBaseButton>(view);
    }
    return nullptr;
}

void BrushColorView::clickColors(ZRBaseButton& sender)
{
    if (auto listener = delegate())
        listener->brushColorSelected(sender);
}

void BrushColorView::setSelectedColorBtn(std::int64_t tag)
{
    // The previous frame is removed even when the new tag matches no swatch.
    if (m_oldSelectedBtn) {
        m_oldSelectedBtn->setBordered(false);
        m_oldSelectedBtn->layer().setMasksToBounds(false);
        m_oldSelectedBtn->layer().setBorderColor(Color::clear());
        m_oldSelectedBtn->layer().setBorderWidth(0);
    }
    auto chosen = colorButton(tag);
    // An unknown tag leaves no swatch framed, while m_oldSelectedBtn still names the one just
    // unframed.
    if (!chosen)
        return;
    chosen->setBordered(true);
    chosen->layer().setMasksToBounds(true);
    chosen->layer().setBorderColor(Color::white());
    chosen->layer().setBorderWidth(2);
    m_oldSelectedBtn = chosen;
}
