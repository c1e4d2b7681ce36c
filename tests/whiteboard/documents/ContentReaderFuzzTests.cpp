/*
 * Stress-tests DocumentReader::contentFromData with thousands of seeded mutations of one valid
 * content record. ContentReaderFuzz builds the valid record from the fixture's record helpers,
 * then damages either its parsed tree or its serialised text; the test feeds each result to the
 * reader at alternating backing scales and sorts the outcome. Accepted content must stay within
 * the reader's point limits and yield chartlet corners that are numbers; refusals must be
 * DecodingError or a fileDamaged KPError, and any other exception fails. Counts of each outcome
 * are recorded and must reach set minimums.
 */
#include "tests/support/ProcessFixture.h"
#include "tests/whiteboard/documents/DocumentFixture.h"
#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/DocumentReader.h"
#include "whiteboard/Brush/KPError.h"
#include "whiteboard/Brush/LineStrip.h"

#include <cmath>
#include <random>

namespace documenttest {
namespace {

using platform::Json;

// Seeded mutations of a valid content file, fed to the content reader. The
// reader may only accept the content or refuse it with its two errors, and
// what it accepts must be cheap to draw. The seed and the number of rounds
// are fixed, so every run tries the same inputs and takes the same time.
class ContentReaderFuzz {
public:
    // The Mersenne Twister is seeded once, so the sequence of mutations depends only on the seed
    // and on the order of calls.
    explicit ContentReaderFuzz(std::uint32_t seed)
        : m_random(seed)
    {
    }

    // Three strips of four segments: segment i of strip s runs from (10i, 5s) to (10i + 10, 5s +
    // 3) with the last two arguments 4 + s and 1 + 0.5s, the second segment of each strip gets its
    // own colour, and strip 2 gets the colour zz. Two chartlets follow, one turned by 0.5, then a
    // size of 800 by 600.
    static Json validContent()
    {
        Json strips = Json::array();
        for (int s = 0; s < 3; ++s) {
            Json lines = Json::array();
            for (int i = 0; i < 4; ++i)
                lines.push_back(segmentRecord(10 * i, 5 * s, 10 * i + 10, 5 * s + 3, 4 + s, 1 + 0.5 * s));
            lines[1]["color"] = "7f00ff00";
            strips.push_back(stripRecord(s + 1, lines, s == 1 ? "zz" : "ff0000ff"));
        }
        auto chartlet = chartletRecord(9, "stamp.png", { 500, 250 }, { 200, 100 });
        chartlet["angle"] = 0.5;
        auto content = contentRecord(strips, { chartlet, chartletRecord(4, "other") });
        content["size"] = { 800, 600 };
        return content;
    }

    std::string mutated(const Json& valid)
    {
        // Three rounds in four edit the parsed tree 1 to 3 times and so stay well-formed JSON; the
        // fourth edits the text 1 to 4 times, which mostly breaks the syntax.
        if (!chance(4)) {
            Json tree = valid;
            for (int n = 1 + pick(3); n > 0; --n)
                mutateTree(tree);
            return tree.dump();
        }
        std::string text = valid.dump();
        for (int n = 1 + pick(4); n > 0; --n)
            mutateText(text);
        return text;
    }

private:
    // Uniform over 0 to count - 1; count must be at least 1.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool chance(int oneIn) { return pick(oneIn) == 0; }

    Json oddValue()
    {
        // Values picked for their types and limits: null, empty containers, text, zero, negative
        // zero, huge doubles, the int64 and uint64 extremes, short arrays and a boolean.
        static const Json values[] = {
            nullptr, Json::array(), Json::object(), "", "ffffffffff", 0, -1, 1, 2, 0.5, -0.0, 1e308, -1e308,
            std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
            std::numeric_limits<std::uint64_t>::max(), Json { 0 }, Json { 1, 2, 3 }, Json { 1.5, 2 },
            Json { std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max() }, true,
        };
        return values[pick(static_cast<int>(std::size(values)))];
    }

    // Replaces, removes or duplicates one value somewhere in the tree.
    void mutateTree(Json& node)
    {
        // On a non-empty object or array, one time in eight the node itself is replaced below;
        // otherwise a random child is erased (1 in 8), or, for arrays, duplicated 0 to 39 times (1
        // in 8 of the rest), or the walk descends into it.
        if ((node.is_object() || node.is_array()) && !node.empty() && !chance(8)) {
            auto it = node.begin();
            std::advance(it, pick(static_cast<int>(node.size())));
            if (chance(8)) {
                if (node.is_object())
                    node.erase(it.key());
                else
                    node.erase(it);
                return;
            }
            if (node.is_array() && chance(8)) {
                // Copied first because push_back may reallocate the array and invalidate the
                // iterator.
                Json copy = *it;
                for (int n = pick(40); n > 0; --n)
                    node.push_back(copy);
                return;
            }
            mutateTree(*it);
            return;
        }
        // Numbers mostly stay numbers, so that decoding succeeds and the
        // checks of steps, point counts and element numbers are reached.
        node = node.is_number_integer() && !chance(4) ? oddInteger() : oddValue();
    }

    Json oddInteger()
    {
        static const std::int64_t values[] = { 0, -1, 1, -10, std::numeric_limits<std::int64_t>::max(),
            std::numeric_limits<std::int64_t>::max() - 1, std::numeric_limits<std::int64_t>::min(), 1 << 20, 1 << 24 };
        if (chance(2))
            return values[pick(static_cast<int>(std::size(values)))];
        // A value in (-1, 1) times 2^k for k from 0 to 61, truncated toward zero, so magnitudes
        // spread over every size below 2^61 and the cast to int64 cannot overflow. Example: 0.75
        // with k = 10 gives 768.
        return static_cast<std::int64_t>(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(m_random), pick(62)));
    }

    void mutateText(std::string& text)
    {
        // An earlier truncation at position 0 can leave the text empty, and pick cannot take a
        // count of zero, so the text restarts as an open brace.
        if (text.empty()) {
            text = "{";
            return;
        }
        auto at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
        // Tokens that unbalance the structure, break strings, overflow numbers, or add escapes and
        // a byte that is not valid UTF-8.
        static const char* const tokens[] = { "[", "]", "{", "}", ",", ":", "\"", "-", "0", "9", "e9", "1e400",
            "18446744073709551616", "\\u0000", "\\ud800", "null", "\xff" };
        switch (pick(5)) {
        case 0:
            text[at] = static_cast<char>(pick(256));
            break;
        case 1:
            text.insert(at, tokens[pick(static_cast<int>(std::size(tokens)))]);
            break;
        case 2:
            // erase here and substr below clamp the count at the end of the text, so a position
            // near the end is fine.
            text.erase(at, static_cast<std::size_t>(1 + pick(16)));
            break;
        case 3:
            text.resize(at);
            break;
        default:
            // Duplicates up to 64 characters in place, growing the text.
            text.insert(at, text.substr(at, static_cast<std::size_t>(1 + pick(64))));
            break;
        }
    }

    std::mt19937 m_random;
};

class ContentReaderFuzzTest : public testsupport::ProcessFixture { };

TEST_F(ContentReaderFuzzTest, MutatedContentIsAcceptedSafelyOrRefusedWithTheReadersErrors)
{
    // 6000 rounds with a fixed seed make each run try the same inputs.
    constexpr int kRounds = 6000;
    ContentReaderFuzz fuzz(20240611);
    const Json valid = ContentReaderFuzz::validContent();
    int accepted = 0;
    int damaged = 0;
    int undecodable = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::string input = fuzz.mutated(valid);
        // Odd rounds read at backing scale 2 and even ones at 1, so chartlet quads are checked at
        // both.
        double backingScale = round % 2 ? 2.0 : 1.0;
        try {
            auto content = DocumentReader::contentFromData(
                std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), backingScale);
            ++accepted;
            std::uint64_t points = 0;
            for (const auto& strip : content.lineStrips) {
                // pointBuffer builds the strip's points, after which vertexCount reports how many
                // were made; each strip and the document total must stay within the reader's
                // limits.
                strip->pointBuffer({});
                points += static_cast<std::uint64_t>(strip->vertexCount());
                ASSERT_LE(static_cast<std::uint64_t>(strip->vertexCount()), LineStrip::kMaxPointsPerStrip) << input;
            }
            ASSERT_LE(points, DocumentReader::kMaxDocumentPoints) << input;
            for (const auto& chartlet : content.chartlets)
                for (const auto& corner : chartlet->buildChartletQuad(backingScale))
                    ASSERT_FALSE(std::isnan(corner.position.x) || std::isnan(corner.position.y)) << input;
        } catch (const DecodingError&) {
            ++undecodable;
        } catch (const KPError& error) {
            // A KPError of any case other than fileDamaged fails the test; every failure prints
            // the input so it can be replayed.
            ASSERT_EQ(error.errorCase(), KPError::Case::fileDamaged) << input;
            ++damaged;
        } catch (const std::exception& error) {
            // Coming last, this catch turns any other standard exception, such as out_of_range or
            // a bad allocation, into a failure.
            FAIL() << "unexpected " << error.what() << " for " << input;
        }
    }
    // Writes the three counts into the test report.
    RecordProperty("accepted", accepted);
    RecordProperty("damaged", damaged);
    RecordProperty("undecodable", undecodable);
    // The mutations must reach every outcome, or the test proves little.
    EXPECT_GT(accepted, kRounds / 20);
    EXPECT_GT(damaged, 0);
    EXPECT_GT(undecodable, kRounds / 20);
}

} // namespace
} // namespace documenttest
