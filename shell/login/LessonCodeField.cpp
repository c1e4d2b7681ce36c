/*
 * Builds a white box with rounded corners holding one centred, borderless text field for the
 * lesson code, with a grey placeholder in the same font. initialize creates the field and then
 * pins it inside the box, so textFieldCode is null until initialize has run.
 */
#include "shell/login/LessonCodeField.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/TextField.h"

using platform::Color;

namespace {
const char* const kCodeFont = "PingFangSC-Light";
constexpr double kCodeFontSize = 20;
} // namespace

platform::Font LessonCodeField::font() { return platform::Font::named(kCodeFont, kCodeFontSize); }

LessonCodeField::LessonCodeField(platform::Rect frame)
    : View(frame)
{
}

void LessonCodeField::initialize()
{
    View::initialize();
    setupSubViews();
    layoutSubViews();
}

void LessonCodeField::setupSubViews()
{
    layer().setCornerRadius(4);
    // Masking clips the text field to the rounded corners.
    layer().setMasksToBounds(true);
    layer().setBackgroundColor(Color::white());

    auto font = LessonCodeField::font();
    platform::TextAttributes placeholder;
    placeholder.foregroundColor = Color::grey(0.8);
    placeholder.font = font;
    placeholder.paragraphStyle = platform::ParagraphStyle { platform::TextAlignment::Center, platform::LineBreakMode::WordWrap };

    m_textFieldCode = platform::create<platform::TextField>();
    m_textFieldCode->setPlaceholderAttributedString(
        platform::AttributedString(platform::localized("LOGIN_VIEW_TEXT_FIELD_CODE_PLACEHOLDER"), placeholder));
    m_textFieldCode->setTextColor(Color::grey(0.2));
    m_textFieldCode->setStringValue("");
    m_textFieldCode->setAlignment(platform::TextAlignment::Center);
    m_textFieldCode->setFont(font);
    m_textFieldCode->setBordered(false);
    m_textFieldCode->setBezeled(false);
    m_textFieldCode->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    m_textFieldCode->setBackgroundColor(Color::white());
    m_textFieldCode->setShowsFocusRing(false);
    m_textFieldCode->setRefusesFirstResponder(true);
    addSubview(m_textFieldCode);
}

void LessonCodeField::layoutSubViews()
{
    auto self = sharedAs<View>();
    m_textFieldCode->makeConstraints([&](platform::ConstraintMaker& make) {
        // 5 points above and below and 14 at each side: in the 300 by 50 box the login panel gives
        // it, the text field is 272 by 40.
        make.edges().equalTo(self).insets({ 5, 14, 5, 14 });
    });
}
