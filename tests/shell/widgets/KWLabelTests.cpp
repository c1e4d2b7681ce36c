/*
 * Tests the label widget: its start values, how plain and attributed text replace each other,
 * measuring and caching of the intrinsic size, drawing order and archiving. Fixed text metrics
 * make the sizes exact, with each character half the font size wide, so "Hello" at 16 points is 40
 * by 16. Measurements are cached in the label, so tests call invalidateIntrinsicContentSize before
 * a change to line count or width shows. Archives are plain Json, and reading one falls back to
 * start values field by field.
 */
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/TextEngine.h"
#include "shell/widgets/KWLabel.h"
#include "tests/platform/ui/UIFixture.h"

using namespace platform;

namespace {

class KWLabelTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        TextEngine::useFixedMetrics();
    }

    // Builds attributes holding only a system font of the given size and a foreground colour.
    static TextAttributes attributes(double size, Color color)
    {
        TextAttributes made;
        made.font = Font::systemFont(size);
        made.foregroundColor = color;
        return made;
    }
};

TEST_F(KWLabelTest, NewLabelStartsWithOneTruncatedLineInTheLabelFontAndNoSize)
{
    auto label = create<KWLabel>();
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->lineBreakMode(), LineBreakMode::TruncateTail);
    EXPECT_EQ(label->textAlignment(), TextAlignment::Left);
    EXPECT_EQ(label->font(), Font::labelFont(12));
    EXPECT_EQ(label->textColor(), Color::black());
    EXPECT_EQ(label->backgroundColor(), KWLabel::defaultBackgroundColor());
    // Opacity follows the background colour: the default counts as opaque, while a
    // half-transparent white does not.
    EXPECT_TRUE(label->isOpaque());
    EXPECT_EQ(label->intrinsicContentSize(), (Size { 0, 0 }));
    EXPECT_EQ(label->drawingOptions(), StringDrawing::UsesFontLeading);
    EXPECT_EQ(label->drawingParagraphStyle().lineBreakMode, LineBreakMode::TruncateTail);

    label->setBackgroundColor(Color::white().withAlpha(0.5));
    EXPECT_FALSE(label->isOpaque());
    // Passing nullopt restores the default colour rather than leaving no background.
    label->setBackgroundColor(std::nullopt);
    EXPECT_EQ(label->backgroundColor(), KWLabel::defaultBackgroundColor());
}

TEST_F(KWLabelTest, PlainAndAttributedTextReplaceEachOther)
{
    auto label = create<KWLabel>();
    label->setAttributedText(AttributedString("styled", attributes(10, Color::white())));
    // Setting one form of text clears the other, so at most one form is present at a time.
    label->setText("plain");
    EXPECT_EQ(label->text(), "plain");
    EXPECT_FALSE(label->attributedText());
    label->setAttributedText(AttributedString("styled", attributes(10, Color::white())));
    EXPECT_FALSE(label->text());
    EXPECT_EQ(label->attributedText()->string(), "styled");

    label->setFont(Font::systemFont(20));
    // As with the background, an empty font restores the 12-point label font.
    label->setFont(std::nullopt);
    EXPECT_EQ(label->font(), Font::labelFont(12));
}

TEST_F(KWLabelTest, MeasuresOneLineWithTheDescentAsBaselineAndCachesUntilInvalidated)
{
    auto label = create<KWLabel>();
    label->setFont(Font::systemFont(16));
    label->setText("Hello");
    // Five narrow characters at 16 points; the glyphs reach 3.2 points below the baseline.
    EXPECT_EQ(label->drawingRect(), (Rect { 0, 4, 40, 16 }));
    EXPECT_EQ(label->intrinsicContentSize(), (Size { 40, 16 }));
    // The 4 points in the drawing rect's origin come back as the offset of the baseline from the
    // bottom.
    EXPECT_EQ(label->baselineOffsetFromBottom(), 4);

    // Line count and width alone keep the cached size; an invalidation measures anew.
    label->setNumberOfLines(0);
    // With unlimited lines, a 16-point width would wrap the text, yet the size stays 40 by 16:
    // these setters do not clear the cached measurement.
    label->setPreferredMaxLayoutWidth(16);
    EXPECT_EQ(label->intrinsicContentSize(), (Size { 40, 16 }));
    label->invalidateIntrinsicContentSize();
    // After invalidation with unlimited lines, the options gain line-fragment origin and the
    // origin drops to 0,0, so the multi-line path measures from the top.
    EXPECT_EQ(label->drawingOptions(), StringDrawing::UsesLineFragmentOrigin | StringDrawing::UsesFontLeading);
    EXPECT_EQ(label->drawingRect().origin, (Point { 0, 0 }));
    // Sixteen points is narrower than the 40-point "Hello", so the text breaks onto more than one
    // 16-point line.
    EXPECT_GT(label->intrinsicContentSize().height, 16);

    label->setText("");
    // Empty text measures as an empty drawing rect.
    EXPECT_TRUE(label->drawingRect().isEmpty());
}

TEST_F(KWLabelTest, WrapsWithinThePreferredWidthOnlyWithUnlimitedLines)
{
    auto label = create<KWLabel>();
    label->setFont(Font::systemFont(10));
    label->setPreferredMaxLayoutWidth(50);
    label->setText("aaaa bbbb cccc dddd");
    // With the default single line, the 50-point width plays no part in the height: one 10-point
    // line.
    EXPECT_EQ(label->intrinsicContentSize().height, 10);
    label->setNumberOfLines(0);
    label->invalidateIntrinsicContentSize();
    // At 10 points each character is 5 wide, so "aaaa bbbb" is 9 * 5 = 45 and fits in 50, while a
    // third word would need 70. The four words therefore make two lines: 45 wide and 20 high.
    EXPECT_EQ(label->intrinsicContentSize(), (Size { 45, 20 }));
}

TEST_F(KWLabelTest, DrawsBackgroundThenTextFromTheMeasuredOrigin)
{
    auto label = create<KWLabel>(Rect { 0, 0, 120, 30 });
    label->setFont(Font::systemFont(16));
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color::black());
    label->setText("Hello");

    RecordingPainter painter;
    // Drawing the whole bounds into a recording painter lets the test check commands in place of
    // pixels.
    label->draw(painter, label->bounds());
    auto fills = painter.commandsOf(RecordingPainter::Command::Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    // The background fills the full bounds, not only the text rect.
    EXPECT_EQ(fills[0].rect, (Rect { 0, 0, 120, 30 }));
    EXPECT_EQ(fills[0].color, Color::black());
    auto texts = painter.commandsOf(RecordingPainter::Command::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    // The text rect is the bounds moved down by the measured 4-point origin, keeping the 120 by 30
    // size.
    EXPECT_EQ(texts[0].rect, (Rect { 0, 4, 120, 30 }));
    EXPECT_EQ(texts[0].color, Color::white());
    EXPECT_EQ(texts[0].options, StringDrawing::UsesFontLeading);

    // An attributed text draws with its own attributes.
    label->setAttributedText(AttributedString("Hi", attributes(20, Color::rgb(1, 0, 0))));
    painter.clear();
    label->draw(painter, label->bounds());
    texts = painter.commandsOf(RecordingPainter::Command::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    // Red comes from the attributed string's own colour and overrides the label's white text
    // colour.
    EXPECT_EQ(texts[0].color, Color::rgb(1, 0, 0));
    EXPECT_EQ(texts[0].rect.origin, (Point { 0, 4 }));
}

TEST_F(KWLabelTest, ArchiveKeepsEveryProperty)
{
    auto label = create<KWLabel>(Rect { 1, 2, 30, 40 });
    label->setText("name");
    label->setFont(Font::named("PingFangSC-Medium", 14));
    label->setTextColor(Color::rgb(0.2, 0.4, 0.6, 1));
    label->setBackgroundColor(Color::clear());
    label->setNumberOfLines(0);
    label->setTextAlignment(TextAlignment::Center);
    label->setLineBreakMode(LineBreakMode::TruncateMiddle);
    label->setPreferredMaxLayoutWidth(88.5);

    Json archive;
    label->encodeWithCoder(archive);
    // The archive goes through compact text and back, so this checks that the Json survives
    // serialising as well as the in-memory round trip.
    auto copy = KWLabel::initWithCoder(parseJson(compactJson(archive)).value());
    EXPECT_EQ(copy->frame(), label->frame());
    EXPECT_EQ(copy->text(), "name");
    EXPECT_EQ(copy->font(), label->font());
    EXPECT_EQ(copy->textColor(), label->textColor());
    EXPECT_EQ(copy->backgroundColor(), Color::clear());
    EXPECT_EQ(copy->numberOfLines(), 0);
    EXPECT_EQ(copy->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(copy->lineBreakMode(), LineBreakMode::TruncateMiddle);
    EXPECT_EQ(copy->preferredMaxLayoutWidth(), 88.5);

    AttributedString styled("ab", attributes(11, Color::white()));
    styled.addAttributes(attributes(13, Color::black()), 1, 1);
    label->setAttributedText(styled);
    Json attributedArchive;
    label->encodeWithCoder(attributedArchive);
    // With attributed text set, the archive carries no "text" key, matching the rule that only one
    // form is present.
    EXPECT_FALSE(attributedArchive.contains("text"));
    // The run that gives the second character 13-point black must come back unchanged.
    EXPECT_EQ(KWLabel::initWithCoder(attributedArchive)->attributedText(), styled);
}

TEST_F(KWLabelTest, ArchiveWithMissingOrDamagedValuesGivesStartValues)
{
    // Only textAlignment is present; 2 reads as Center, and every other field takes its start
    // value.
    auto centred = KWLabel::initWithCoder(Json { { "textAlignment", 2 } });
    EXPECT_EQ(centred->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(centred->numberOfLines(), 1);
    EXPECT_EQ(centred->lineBreakMode(), LineBreakMode::TruncateTail);
    EXPECT_EQ(centred->preferredMaxLayoutWidth(), 0);
    EXPECT_FALSE(centred->text());

    Json damaged = { { "text", 5 }, { "font", { { "name", "x" }, { "size", -1 } } }, { "textColor", { 1, 2 } },
        { "numberOfLines", "two" }, { "textAlignment", 99 }, { "lineBreakMode", -3 },
        { "attributedText", { { "string", "ok" }, { "runs", { { { "start", 1 }, { "length", 9 } } } } } } };
    // Each field here has the wrong type or an out-of-range value and falls back on its own. The
    // attributed text keeps its string but drops its run, whose length of 9 overruns "ok".
    auto label = KWLabel::initWithCoder(damaged);
    EXPECT_EQ(label->attributedText(), AttributedString("ok"));
    EXPECT_EQ(label->font(), KWLabel::defaultFont());
    EXPECT_EQ(label->textColor(), Color::black());
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->textAlignment(), TextAlignment::Left);
    EXPECT_EQ(label->lineBreakMode(), LineBreakMode::TruncateTail);
    // An archive that is not an object still yields a label with the start values.
    EXPECT_EQ(KWLabel::initWithCoder(Json("not an object"))->numberOfLines(), 1);
}

} // namespace
