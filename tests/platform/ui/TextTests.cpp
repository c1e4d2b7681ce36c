#include "UIFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/Painter.h"
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/TextEngine.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextLayout.h"

#include <optional>

using namespace platform;

namespace {

class TextTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        TextEngine::useFixedMetrics();
    }
    static AttributedString text(const std::string& string, double size = 16,
        LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left)
    {
        TextAttributes attributes;
        attributes.font = Font::named("PingFangSC-Regular", size);
        attributes.paragraphStyle = ParagraphStyle { alignment, mode };
        return AttributedString(string, attributes);
    }
};

TEST_F(TextTest, FixedMetricsMeasureExactlyInBothModes)
{
    using namespace StringDrawing;
    struct Case {
        std::string string;
        Size size;
        unsigned options;
        Rect expected;
    };
    const Case cases[] = {
        // One line from the baseline: y is minus the descent (0.2 of 16).
        { "Join", {}, UsesFontLeading, { 0, -3.2, 32, 16 } },
        { "加入课堂", {}, UsesFontLeading, { 0, -3.2, 64, 16 } },
        // Lines from the top; a 0 width is unbounded.
        { "Join the lesson", {}, UsesLineFragmentOrigin, { 0, 0, 120, 16 } },
        // Wrapped at word boundaries within 80 points.
        { "Join the lesson", { 80, 0 }, UsesLineFragmentOrigin | UsesFontLeading, { 0, 0, 64, 32 } },
        // A height limit keeps only the lines that fit.
        { "one two three four", { 40, 20 }, UsesLineFragmentOrigin, { 0, 0, 24, 16 } },
        // Chinese breaks between any two characters.
        { "网络质量检测中", { 48, 0 }, UsesLineFragmentOrigin, { 0, 0, 48, 48 } },
        { "", { 10, 10 }, UsesLineFragmentOrigin, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(boundingRectForText(text(c.string), c.size, c.options), c.expected) << c.string;
}

TEST_F(TextTest, TailTruncationAndAlignmentPlaceTheLine)
{
    auto truncated = TextLayout::make(text("Participant name", 10, LineBreakMode::TruncateTail), 40, 0, 0);
    ASSERT_EQ(truncated.lines.size(), 1u);
    EXPECT_EQ(truncated.lines[0].runs[0].text, "Partici\xE2\x80\xA6");
    EXPECT_LE(truncated.lines[0].width, 40);

    auto centred = TextLayout::make(text("ab", 10, LineBreakMode::Clipping, TextAlignment::Center), 30, 0, 0);
    EXPECT_EQ(centred.lines[0].x, 10);
    auto right = TextLayout::make(text("ab", 10, LineBreakMode::Clipping, TextAlignment::Right), 30, 0, 0);
    EXPECT_EQ(right.lines[0].x, 20);
}

TEST_F(TextTest, FieldPostsChangesOnlyForTheUsersEdits)
{
    auto window = makeWindow({ 0, 0, 300, 100 });
    auto field = create<TextField>(Rect { 10, 10, 200, 30 });
    window->contentView()->addSubview(field);
    std::vector<std::string> seen;
    NotificationCenter::defaultCenter().addObserver(this, TextField::TextDidChangeNotification,
        [&](const Notification& note) {
            EXPECT_EQ(note.sender, field.get());
            seen.push_back(field->stringValue());
        });

    field->setStringValue("from code");
    EXPECT_TRUE(seen.empty());
    ui().click(*field);
    EXPECT_TRUE(field->isEditing());
    ui().type(" 1");
    ui().pressKey(KeyCode::Backspace);
    ui().paste("2\n3");
    EXPECT_EQ(field->stringValue(), "from code 2\n3");
    EXPECT_EQ(seen, (std::vector<std::string> { "from code ", "from code 1", "from code ", "from code 2\n3" }));

    // A field that is not editable takes no typing.
    seen.clear();
    auto label = TextField::labelWithString("static");
    window->contentView()->addSubview(label);
    label->setFrame({ 10, 50, 100, 20 });
    ui().click(*label);
    ui().type("x");
    EXPECT_EQ(label->stringValue(), "static");
    EXPECT_EQ(field->stringValue(), "from code 2\n3x");
}

// The caret of a centred field stands where the next character goes: at the
// start of the placeholder while the field is empty (not in the middle of
// its words), after the typed text once there is some.
TEST_F(TextTest, TheCaretOfAnEmptyCentredFieldStandsBeforeItsPlaceholder)
{
    auto window = makeWindow({ 0, 0, 300, 100 });
    auto field = create<TextField>(Rect { 0, 0, 204, 30 });
    field->setFont(Font::named("PingFangSC-Light", 16));
    field->setAlignment(TextAlignment::Center);
    field->setPlaceholderAttributedString(text("lesson code", 16, LineBreakMode::WordWrap, TextAlignment::Center));
    window->contentView()->addSubview(field);
    ui().click(*field);
    ASSERT_TRUE(field->isEditing());
    auto caretX = [&] {
        RecordingPainter painter;
        field->draw(painter, field->bounds());
        std::optional<double> x;
        for (const auto& command : painter.commandsOf(RecordingPainter::Command::Kind::FillRect))
            if (command.rect.width() == 1)
                x = command.rect.x();
        return x;
    };
    // 200 points inside the insets; the placeholder is 11 characters of 8.
    EXPECT_EQ(caretX(), 2 + (200 - 88) / 2);
    ui().type("12");
    EXPECT_EQ(caretX(), 2 + (200 - 16) / 2 + 16);
}

} // namespace
