#include "platform/gpu/Rasterizer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessState.h"
#include "platform/gpu/BlendState.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/RenderPass.h"
#include "platform/gpu/Texture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define RASTERIZER_EIGHT_ROWS 1
#include <immintrin.h>
#endif

namespace platform::gpu {

namespace {

// Switched by tests and benchmarks, read by whichever thread draws.
std::atomic<bool> g_fastPaths { true };
std::atomic<bool> g_widestVectors { true };

// Registered once, by whichever thread first switches a path.
void registerPathsReset()
{
    static const bool registered = (ProcessState::registerReset("gpu.Rasterizer", [] {
        g_fastPaths = true;
        g_widestVectors = true;
    }),
        true);
    (void)registered;
}

struct Viewport {
    float width;
    float height;
    int columns;
    int rows;
};

Viewport viewportOf(const Texture& target)
{
    return { static_cast<float>(target.width()), static_cast<float>(target.height()), static_cast<int>(target.width()),
        static_cast<int>(target.height()) };
}

// The pixel position of a vertex, or nothing when it has none.
[[gnu::always_inline]] inline std::optional<Float2> pixelPosition(const VertexOutput& vertex, const Viewport& viewport)
{
    float w = vertex.position.w;
    if (!(w != 0.0f))
        return std::nullopt;
    // Dividing by 1 changes nothing; most vertices have w = 1, and the
    // divisions are a large part of a dab's cost.
    float px = w == 1.0f ? vertex.position.x : vertex.position.x / w;
    float py = w == 1.0f ? vertex.position.y : vertex.position.y / w;
    float x = (px + 1.0f) * 0.5f * viewport.width;
    float y = (1.0f - py) * 0.5f * viewport.height;
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return Float2 { x, y };
}

// ---- points

struct PointSprite {
    float left { 0 };
    float top { 0 };
    float size { 1 };
    int x0 { 0 };
    int x1 { 0 };
    int y0 { 0 };
    int y1 { 0 };
};

#if !defined(__SSE2__)
// ceil(value) held to 0...limit, worked out inline: the library's ceil is
// a call on every dab's four edges.
int clampedCeil(float value, int limit)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= static_cast<float>(limit))
        return limit;
    int whole = static_cast<int>(value);
    return static_cast<float>(whole) < value ? whole + 1 : whole;
}
#endif

bool makeSprite(const VertexOutput& vertex, const Viewport& viewport, PointSprite& sprite)
{
    auto centre = pixelPosition(vertex, viewport);
    float size = vertex.pointSize;
    if (!centre || !std::isfinite(size) || !(size > 0.0f))
        return false;
    sprite.size = size;
    sprite.left = centre->x - size * 0.5f;
    sprite.top = centre->y - size * 0.5f;
#if defined(__SSE2__)
    // The four edges at once, in the same steps as clampedCeil: held to
    // 0...limit (maxps answers its second operand for a NaN), then rounded up.
    __m128 start = _mm_setr_ps(sprite.left, sprite.left, sprite.top, sprite.top);
    __m128 edges = _mm_sub_ps(_mm_add_ps(start, _mm_setr_ps(0.0f, size, 0.0f, size)), _mm_set1_ps(0.5f));
    __m128 limits = _mm_setr_ps(static_cast<float>(viewport.columns), static_cast<float>(viewport.columns),
        static_cast<float>(viewport.rows), static_cast<float>(viewport.rows));
    __m128 held = _mm_min_ps(_mm_max_ps(edges, _mm_setzero_ps()), limits);
    __m128i whole = _mm_cvttps_epi32(held);
    whole = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(whole), held)));
    alignas(16) std::int32_t ends[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ends), whole);
    sprite.x0 = ends[0];
    sprite.x1 = ends[1];
    sprite.y0 = ends[2];
    sprite.y1 = ends[3];
#else
    sprite.x0 = clampedCeil((sprite.left - 0.5f), viewport.columns);
    sprite.x1 = clampedCeil((sprite.left + size - 0.5f), viewport.columns);
    sprite.y0 = clampedCeil((sprite.top - 0.5f), viewport.rows);
    sprite.y1 = clampedCeil((sprite.top + size - 0.5f), viewport.rows);
#endif
    return sprite.x0 < sprite.x1 && sprite.y0 < sprite.y1;
}

float spriteU(const PointSprite& sprite, int column)
{
    return (static_cast<float>(column) + 0.5f - sprite.left) / sprite.size;
}

float spriteV(const PointSprite& sprite, int row) { return (static_cast<float>(row) + 0.5f - sprite.top) / sprite.size; }

// The rows of one dot, each as the span of columns [first, last) whose
// centres the dot covers. The test (insideDot) adds the squares of the
// sprite coordinates' distances from the middle; each column's square is
// worked out once per dot and each row's once per row, in the same float
// steps, so every span is exactly what the test accepts pixel by pixel.
// Along a row the sum falls and then rises, so the covered columns are
// contiguous.
class DotSpans {
public:
    void begin(const PointSprite& sprite)
    {
        m_sprite = &sprite;
        m_count = sprite.x1 - sprite.x0;
        // Padded to whole groups of four with squares no row reaches.
        m_columns.resize(static_cast<std::size_t>((m_count + 3) & ~3));
        for (int i = sprite.x0; i < sprite.x1; ++i) {
            float dx = spriteU(sprite, i) - 0.5f;
            m_columns[static_cast<std::size_t>(i - sprite.x0)] = dx * dx;
        }
        std::fill(m_columns.begin() + m_count, m_columns.end(), std::numeric_limits<float>::infinity());
        // The rows' squares the same way, in one loop the compiler can run
        // several lanes wide, off the path of the walks below.
        m_rows.resize(static_cast<std::size_t>(sprite.y1 - sprite.y0));
        for (int j = sprite.y0; j < sprite.y1; ++j) {
            float dy = spriteV(sprite, j) - 0.5f;
            m_rows[static_cast<std::size_t>(j - sprite.y0)] = dy * dy;
        }
        m_first = 0;
        m_last = m_count;
    }

    // Rows are asked for in order; each row's ends are found by walking from
    // the row before's, which are at most a few columns off. The walks stop
    // at the span's ends whichever side they start on: a row that covers
    // anything covers the column nearest the middle, and the row before's
    // first column lies at or left of that one.
    bool span(int row, int& first, int& last)
    {
        float dy2 = m_rows[static_cast<std::size_t>(row - m_sprite->y0)];
        const float* columns = m_columns.data();
        auto count = m_count;
#if defined(__SSE2__)
        // Narrow dots test all their columns at once, four to a step, with
        // the same sum and comparison as one by one; the covered ones are
        // the run between the lowest and the highest bit.
        if (count <= 64) {
            const __m128 rowSquare = _mm_set1_ps(dy2);
            const __m128 limit = _mm_set1_ps(0.25f);
            std::uint64_t covered = 0;
            for (int i = 0; i < count; i += 4) {
                __m128 sum = _mm_add_ps(_mm_loadu_ps(columns + i), rowSquare);
                covered |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_cmple_ps(sum, limit))) << i;
            }
            if (!covered)
                return false;
            first = m_sprite->x0 + std::countr_zero(covered);
            last = m_sprite->x0 + 64 - std::countl_zero(covered);
            return true;
        }
#endif
        auto inside = [&](int i) { return columns[i] + dy2 <= 0.25f; };
        int from = std::min(m_first, count);
        if (from < count && inside(from)) {
            while (from > 0 && inside(from - 1))
                --from;
        } else {
            while (from < count && !inside(from))
                ++from;
        }
        if (from == count) {
            m_first = 0;
            m_last = count;
            return false;
        }
        int to = std::max(m_last, from + 1);
        if (inside(to - 1)) {
            while (to < count && inside(to))
                ++to;
        } else {
            while (!inside(to - 1))
                --to;
        }
        m_first = from;
        m_last = to;
        first = m_sprite->x0 + from;
        last = m_sprite->x0 + to;
        return true;
    }

private:
    const PointSprite* m_sprite { nullptr };
    std::vector<float> m_columns;
    std::vector<float> m_rows;
    int m_count { 0 };
    int m_first { 0 };
    int m_last { 0 };
};

// What blending one colour does to each byte of a pixel: every component
// of the result depends only on the same component beneath, so four tables
// of 256 entries, made from the blend itself, give the exact bytes of
// blending pixel by pixel. Made once per colour, they turn a translucent
// dab into table look-ups along its spans.
class SpanBlend {
public:
    void prepare(const BlendState& blend, const Float4& color)
    {
        if (m_ready && m_color == color && m_blend == blend)
            return;
        const auto& component = componentTable();
        for (int byte = 0; byte < 256; ++byte) {
            float d = component[static_cast<std::size_t>(byte)];
            std::uint32_t word = storePixel(blend.blend(color, { d, d, d, d }));
            auto b = static_cast<std::size_t>(byte);
            m_blue[b] = word & 0xffu;
            m_green[b] = word & 0xff00u;
            m_red[b] = word & 0xff0000u;
            m_alpha[b] = word & 0xff000000u;
        }
        m_color = color;
        m_blend = blend;
        m_ready = true;
    }

    void apply(std::uint32_t* pixels, int first, int last) const
    {
        for (int i = first; i < last; ++i) {
            std::uint32_t p = pixels[i];
            pixels[i] = m_blue[p & 0xffu] | m_green[(p >> 8) & 0xffu] | m_red[(p >> 16) & 0xffu] | m_alpha[p >> 24];
        }
    }

private:
    std::array<std::uint32_t, 256> m_blue {};
    std::array<std::uint32_t, 256> m_green {};
    std::array<std::uint32_t, 256> m_red {};
    std::array<std::uint32_t, 256> m_alpha {};
    Float4 m_color {};
    BlendState m_blend {};
    bool m_ready { false };
};

// Whether the dot covers the pixel centre of `column` on a row whose square
// is `rowSquare`: the test of insideDot in the same float steps.
bool dotCovers(const PointSprite& sprite, int column, float rowSquare)
{
    if (column < sprite.x0 || column >= sprite.x1)
        return false;
    float dx = spriteU(sprite, column) - 0.5f;
    float columnSquare = dx * dx;
    return columnSquare + rowSquare <= 0.25f;
}

float rowSquareOf(const PointSprite& sprite, int row)
{
    float dy = spriteV(sprite, row) - 0.5f;
    return dy * dy;
}

// The column whose square is least. The sprite coordinate grows with the
// column (rounding keeps the order), so the squares fall and then rise: a
// row covers a run of columns, and a row that covers anything covers this one.
int middleColumn(const PointSprite& sprite)
{
    auto offset = [&](int column) { return spriteU(sprite, column) - 0.5f; };
    float guess = std::clamp(sprite.left + sprite.size * 0.5f, static_cast<float>(sprite.x0), static_cast<float>(sprite.x1 - 1));
    int k = static_cast<int>(guess);
    while (k > sprite.x0 && offset(k - 1) >= 0.0f)
        --k;
    while (k < sprite.x1 && offset(k) < 0.0f)
        ++k;
    if (k == sprite.x1)
        return k - 1;
    if (k > sprite.x0) {
        float before = offset(k - 1);
        float at = offset(k);
        if (before * before < at * at)
            return k - 1;
    }
    return k;
}

// Per row, the span of one colour still to be filled. Overlapping or
// touching spans of the same colour merge, so a stroke's dabs, which overlap
// their neighbours, fill each pixel about once. Rows are independent, and a
// row's spans are filled in the order their colours arrive, which keeps the
// result equal to filling dab after dab.
class SpanRows {
public:
    void begin(Texture& target)
    {
        m_target = &target;
        // Room for eight rows read at once from the last one.
        std::size_t rows = target.height() + 8;
        m_first.assign(rows, 0);
        m_last.assign(rows, 0);
        m_word.assign(rows, 0);
        m_low = static_cast<int>(target.height());
        m_high = 0;
    }

    void add(int row, int first, int last, std::uint32_t word)
    {
        auto r = static_cast<std::size_t>(row);
        if (m_first[r] < m_last[r]) {
            if (m_word[r] == word && first <= m_last[r] && last >= m_first[r]) {
                m_first[r] = std::min(m_first[r], first);
                m_last[r] = std::max(m_last[r], last);
                return;
            }
            flush(r);
        }
        m_first[r] = first;
        m_last[r] = last;
        m_word[r] = word;
    }

    // An opaque dab, four or eight rows at a time. Each row's ends are
    // worked out from the circle twice, once for a disc a hair smaller and
    // once for one a hair larger than the exact test's (the margin is far
    // wider than the rounding of either the test or these sums); where both
    // give the same columns, the test cannot decide any pixel differently.
    // A row where they differ (a pixel centre within the hair of the rim) is
    // found by the exact test itself. Spans that overlap what is pending in
    // the same word are merged in place.
    void addDisc(const PointSprite& sprite, std::uint32_t word)
    {
        m_low = std::min(m_low, sprite.y0);
        m_high = std::max(m_high, sprite.y1);
#if defined(__SSE2__)
        if (boundsAreCertain(sprite)) {
#if defined(RASTERIZER_EIGHT_ROWS)
            static const bool eightRows = __builtin_cpu_supports("avx2");
            if (eightRows && g_widestVectors) {
                addCertainDiscEightRows(sprite, word);
                return;
            }
#endif
            addCertainDisc(sprite, word);
            return;
        }
#endif
        for (int j = sprite.y0; j < sprite.y1; ++j)
            addExactRow(sprite, j, word);
    }

    void flushRows(int from, int to)
    {
        for (int row = std::max(from, m_low); row < std::min(to, m_high); ++row)
            flush(static_cast<std::size_t>(row));
    }

    void flushAll() { flushRows(m_low, m_high); }

private:
    // The span of one row by the exact test, walking out from the column
    // nearest the middle.
    void addExactRow(const PointSprite& sprite, int row, std::uint32_t word)
    {
        float rowSquare = rowSquareOf(sprite, row);
        int middle = middleColumn(sprite);
        if (!dotCovers(sprite, middle, rowSquare))
            return;
        int first = middle;
        int last = middle + 1;
        while (dotCovers(sprite, first - 1, rowSquare))
            --first;
        while (dotCovers(sprite, last, rowSquare))
            ++last;
        add(row, first, last, word);
    }

#if defined(__SSE2__)
    // The test's squares are the disc's equation rounded a few times, each
    // off by at most a few parts in 2^24 of values below one. The ends below
    // are found with the square of the radius moved by kRimMargin either way,
    // some fifty times that, and every step of finding them rounds by far
    // less than the margin, while positions are small enough for whole
    // columns to be exact and the dab is at least a pixel wide; other dabs go
    // row by row.
    static constexpr float kRimMargin = 2e-5f;

    static bool boundsAreCertain(const PointSprite& sprite)
    {
        constexpr float kFarthest = 1 << 21;
        return sprite.size >= 1.0f && sprite.size <= 4096.0f && std::fabs(sprite.left) < kFarthest
            && std::fabs(sprite.top) < kFarthest;
    }

    // The rows of a vector step that merging in place left over: a certain
    // span apart from what is pending is added as a span, an unsure row goes
    // through the exact test. Bit n of the masks stands for row j + n.
    void addLeftOverRows(const PointSprite& sprite, int j, int apart, int exact, const std::int32_t* firsts,
        const std::int32_t* lasts, std::uint32_t word)
    {
        for (int rest = apart | exact; rest; rest &= rest - 1) {
            int lane = std::countr_zero(static_cast<unsigned>(rest));
            if (apart & (1 << lane))
                add(j + lane, firsts[lane], lasts[lane], word);
            else
                addExactRow(sprite, j + lane, word);
        }
    }

    void addCertainDisc(const PointSprite& sprite, std::uint32_t word)
    {
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 quarter = _mm_set1_ps(0.25f);
        const __m128 margin = _mm_set1_ps(kRimMargin);
        // Bounds on how far sqrt(room + margin) lies above sqrt(room) and
        // sqrt(room - margin) below it, by the slopes margin / (2 sqrt(room))
        // and margin / sqrt(room), with room to spare for the estimated
        // reciprocal square root (within 0.04 %).
        const __m128 outerSlope = _mm_set1_ps(kRimMargin * 0.5f * 1.01f);
        const __m128 innerSlope = _mm_set1_ps(kRimMargin * 1.01f);
        const __m128 top = _mm_set1_ps(sprite.top);
        const __m128 scale = _mm_set1_ps(1.0f / sprite.size);
        const __m128 size = _mm_set1_ps(sprite.size);
        // Columns counted from a whole column left of the dab by more than
        // its size, so that every end is positive and truncating finds it,
        // and the middle and the reaches are small numbers whose sums round
        // little.
        float wholeLeft = std::floor(sprite.left);
        float bias = std::floor(sprite.size) + 2.0f;
        float middle = (sprite.left - wholeLeft) + sprite.size * 0.5f - 0.5f;
        const __m128 rightOf = _mm_set1_ps(middle + bias);
        const __m128 leftOf = _mm_set1_ps(bias - middle);
        const __m128i lastBase = _mm_set1_epi32(static_cast<int>(wholeLeft) + 1 - static_cast<int>(bias));
        const __m128i firstBase = _mm_set1_epi32(static_cast<int>(wholeLeft) + static_cast<int>(bias));
        const __m128i x0 = _mm_set1_epi32(sprite.x0);
        const __m128i x1 = _mm_set1_epi32(sprite.x1);
        const __m128i y1 = _mm_set1_epi32(sprite.y1);
        const __m128i fill = _mm_set1_epi32(static_cast<int>(word));
        auto select = [](__m128i mask, __m128i yes, __m128i no) {
            return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
        };
        for (int j = sprite.y0; j < sprite.y1; j += 4) {
            __m128i rows = _mm_add_epi32(_mm_set1_epi32(j), _mm_setr_epi32(0, 1, 2, 3));
            __m128 dy = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(rows), half), top), scale), half);
            __m128 room = _mm_sub_ps(quarter, _mm_mul_ps(dy, dy));
            __m128 inner = _mm_sub_ps(room, margin);
            __m128 outer = _mm_add_ps(room, margin);
            __m128 root = _mm_sqrt_ps(_mm_max_ps(room, _mm_setzero_ps()));
            __m128 inverseRoot = _mm_rsqrt_ps(room);
            __m128 innerReach = _mm_mul_ps(_mm_sub_ps(root, _mm_mul_ps(innerSlope, inverseRoot)), size);
            __m128 outerReach = _mm_mul_ps(_mm_add_ps(root, _mm_mul_ps(outerSlope, inverseRoot)), size);
            // Covered for certain: [first, last) by the inner reach; missed
            // for certain: everything outside it by the outer reach.
            __m128i lastIn = _mm_cvttps_epi32(_mm_add_ps(rightOf, innerReach));
            __m128i lastOut = _mm_cvttps_epi32(_mm_add_ps(rightOf, outerReach));
            __m128i firstIn = _mm_cvttps_epi32(_mm_add_ps(leftOf, innerReach));
            __m128i firstOut = _mm_cvttps_epi32(_mm_add_ps(leftOf, outerReach));
            __m128i wanted = _mm_cmplt_epi32(rows, y1);
            __m128i missed = _mm_castps_si128(_mm_cmplt_ps(outer, _mm_setzero_ps()));
            __m128i certain = _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(inner, _mm_setzero_ps())),
                _mm_and_si128(_mm_cmpeq_epi32(lastIn, lastOut), _mm_cmpeq_epi32(firstIn, firstOut)));
            __m128i last = _mm_add_epi32(lastIn, lastBase);
            __m128i first = _mm_sub_epi32(firstBase, firstIn);
            last = select(_mm_cmpgt_epi32(last, x1), x1, last);
            first = select(_mm_cmplt_epi32(first, x0), x0, first);
            __m128i confirmed = _mm_and_si128(_mm_and_si128(certain, wanted), _mm_cmplt_epi32(first, last));
            __m128i unsure = _mm_andnot_si128(_mm_or_si128(certain, missed), wanted);

            auto r = static_cast<std::size_t>(j);
            __m128i pendingFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_first.data() + r));
            __m128i pendingLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_last.data() + r));
            __m128i pendingWord = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_word.data() + r));
            __m128i touching = _mm_and_si128(_mm_cmpeq_epi32(pendingWord, fill),
                _mm_and_si128(_mm_cmplt_epi32(pendingFirst, pendingLast),
                    _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi32(first, pendingLast), _mm_cmplt_epi32(last, pendingFirst)),
                        confirmed)));
            __m128i mergedFirst = select(_mm_cmplt_epi32(first, pendingFirst), first, pendingFirst);
            __m128i mergedLast = select(_mm_cmpgt_epi32(last, pendingLast), last, pendingLast);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_first.data() + r), select(touching, mergedFirst, pendingFirst));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_last.data() + r), select(touching, mergedLast, pendingLast));

            int apart = _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(touching, confirmed)));
            int exact = _mm_movemask_ps(_mm_castsi128_ps(unsure));
            if (!(apart | exact))
                continue;
            alignas(16) std::int32_t firsts[4];
            alignas(16) std::int32_t lasts[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(firsts), first);
            _mm_store_si128(reinterpret_cast<__m128i*>(lasts), last);
            addLeftOverRows(sprite, j, apart, exact, firsts, lasts, word);
        }
    }
#endif

#if defined(RASTERIZER_EIGHT_ROWS)
    // The same as addCertainDisc, eight rows at a time where the processor
    // can: a dab 10 or 20 pixels wide takes 2 or 3 steps instead of 3 or 5.
    [[gnu::target("avx2")]] void addCertainDiscEightRows(const PointSprite& sprite, std::uint32_t word)
    {
        const __m256 half = _mm256_set1_ps(0.5f);
        const __m256 quarter = _mm256_set1_ps(0.25f);
        const __m256 zero = _mm256_setzero_ps();
        const __m256 margin = _mm256_set1_ps(kRimMargin);
        const __m256 outerSlope = _mm256_set1_ps(kRimMargin * 0.5f * 1.01f);
        const __m256 innerSlope = _mm256_set1_ps(kRimMargin * 1.01f);
        const __m256 top = _mm256_set1_ps(sprite.top);
        const __m256 scale = _mm256_set1_ps(1.0f / sprite.size);
        const __m256 size = _mm256_set1_ps(sprite.size);
        float wholeLeft = std::floor(sprite.left);
        float bias = std::floor(sprite.size) + 2.0f;
        float middle = (sprite.left - wholeLeft) + sprite.size * 0.5f - 0.5f;
        const __m256 rightOf = _mm256_set1_ps(middle + bias);
        const __m256 leftOf = _mm256_set1_ps(bias - middle);
        const __m256i lastBase = _mm256_set1_epi32(static_cast<int>(wholeLeft) + 1 - static_cast<int>(bias));
        const __m256i firstBase = _mm256_set1_epi32(static_cast<int>(wholeLeft) + static_cast<int>(bias));
        const __m256i x0 = _mm256_set1_epi32(sprite.x0);
        const __m256i x1 = _mm256_set1_epi32(sprite.x1);
        const __m256i y1 = _mm256_set1_epi32(sprite.y1);
        const __m256i fill = _mm256_set1_epi32(static_cast<int>(word));
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        for (int j = sprite.y0; j < sprite.y1; j += 8) {
            __m256i rows = _mm256_add_epi32(_mm256_set1_epi32(j), lanes);
            __m256 dy = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(rows), half), top), scale), half);
            __m256 room = _mm256_sub_ps(quarter, _mm256_mul_ps(dy, dy));
            __m256 inner = _mm256_sub_ps(room, margin);
            __m256 outer = _mm256_add_ps(room, margin);
            __m256 root = _mm256_sqrt_ps(_mm256_max_ps(room, zero));
            __m256 inverseRoot = _mm256_rsqrt_ps(room);
            __m256 innerReach = _mm256_mul_ps(_mm256_sub_ps(root, _mm256_mul_ps(innerSlope, inverseRoot)), size);
            __m256 outerReach = _mm256_mul_ps(_mm256_add_ps(root, _mm256_mul_ps(outerSlope, inverseRoot)), size);
            __m256i lastIn = _mm256_cvttps_epi32(_mm256_add_ps(rightOf, innerReach));
            __m256i lastOut = _mm256_cvttps_epi32(_mm256_add_ps(rightOf, outerReach));
            __m256i firstIn = _mm256_cvttps_epi32(_mm256_add_ps(leftOf, innerReach));
            __m256i firstOut = _mm256_cvttps_epi32(_mm256_add_ps(leftOf, outerReach));
            __m256i wanted = _mm256_cmpgt_epi32(y1, rows);
            __m256i missed = _mm256_castps_si256(_mm256_cmp_ps(outer, zero, _CMP_LT_OQ));
            __m256i certain = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(inner, zero, _CMP_GE_OQ)),
                _mm256_and_si256(_mm256_cmpeq_epi32(lastIn, lastOut), _mm256_cmpeq_epi32(firstIn, firstOut)));
            __m256i last = _mm256_min_epi32(_mm256_add_epi32(lastIn, lastBase), x1);
            __m256i first = _mm256_max_epi32(_mm256_sub_epi32(firstBase, firstIn), x0);
            __m256i confirmed = _mm256_and_si256(_mm256_and_si256(certain, wanted), _mm256_cmpgt_epi32(last, first));
            __m256i unsure = _mm256_andnot_si256(_mm256_or_si256(certain, missed), wanted);

            auto r = static_cast<std::size_t>(j);
            __m256i pendingFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_first.data() + r));
            __m256i pendingLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_last.data() + r));
            __m256i pendingWord = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_word.data() + r));
            __m256i apartFrom = _mm256_or_si256(_mm256_cmpgt_epi32(first, pendingLast), _mm256_cmpgt_epi32(pendingFirst, last));
            __m256i touching = _mm256_and_si256(_mm256_cmpeq_epi32(pendingWord, fill),
                _mm256_and_si256(_mm256_cmpgt_epi32(pendingLast, pendingFirst), _mm256_andnot_si256(apartFrom, confirmed)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(m_first.data() + r),
                _mm256_blendv_epi8(pendingFirst, _mm256_min_epi32(first, pendingFirst), touching));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(m_last.data() + r),
                _mm256_blendv_epi8(pendingLast, _mm256_max_epi32(last, pendingLast), touching));

            int apart = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(touching, confirmed)));
            int exact = _mm256_movemask_ps(_mm256_castsi256_ps(unsure));
            if (!(apart | exact))
                continue;
            alignas(32) std::int32_t firsts[8];
            alignas(32) std::int32_t lasts[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), first);
            _mm256_store_si256(reinterpret_cast<__m256i*>(lasts), last);
            addLeftOverRows(sprite, j, apart, exact, firsts, lasts, word);
        }
    }
#endif

    void flush(std::size_t row)
    {
        if (m_first[row] >= m_last[row])
            return;
        fillWords(m_target->row(row) + m_first[row], m_last[row] - m_first[row], m_word[row]);
        m_last[row] = m_first[row];
    }

    // Spans are mostly a few dozen words: whole groups of four stored at
    // once, the last group overlapping the one before, with no loop to line
    // them up first.
    static void fillWords(std::uint32_t* words, int count, std::uint32_t word)
    {
#if defined(__SSE2__)
        if (count >= 4) {
            const __m128i four = _mm_set1_epi32(static_cast<int>(word));
            for (int i = 0; i + 4 < count; i += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words + count - 4), four);
            return;
        }
#endif
        std::fill(words, words + count, word);
    }

    Texture* m_target { nullptr };
    std::vector<int> m_first;
    std::vector<int> m_last;
    std::vector<std::uint32_t> m_word;
    int m_low { 0 };
    int m_high { 0 };
};

void shadePoint(Texture& target, const VertexOutput& vertex, const PointSprite& sprite,
    const FragmentFunction& fragment, const BlendState& blend, const Texture* texture0)
{
    for (int j = sprite.y0; j < sprite.y1; ++j) {
        float v = spriteV(sprite, j);
        std::uint32_t* row = target.row(static_cast<std::size_t>(j));
        for (int i = sprite.x0; i < sprite.x1; ++i) {
            FragmentInput input { vertex, {}, { spriteU(sprite, i), v }, texture0 };
            auto color = fragment.run(input);
            if (!color)
                continue;
            row[i] = storePixel(blend.blend(*color, loadPixel(row[i])));
        }
    }
}

// The whole pixels that a draw's sprites touch.
struct SpriteBounds {
    int x0 { std::numeric_limits<int>::max() };
    int y0 { std::numeric_limits<int>::max() };
    int x1 { 0 };
    int y1 { 0 };

    void add(const PointSprite& sprite)
    {
        x0 = std::min(x0, sprite.x0);
        y0 = std::min(y0, sprite.y0);
        x1 = std::max(x1, sprite.x1);
        y1 = std::max(y1, sprite.y1);
    }

    PixelBounds pixels() const
    {
        if (x0 >= x1 || y0 >= y1)
            return {};
        return { static_cast<std::size_t>(x0), static_cast<std::size_t>(y0), static_cast<std::size_t>(x1),
            static_cast<std::size_t>(y1) };
    }
};

void drawPoints(Texture& target, const DrawCommand& draw, const ShaderArguments& arguments)
{
    const RenderPipelineState& pipeline = *draw.pipeline;
    const VertexFunction& vertexFunction = pipeline.vertexFunction();
    const FragmentFunction& fragment = pipeline.fragmentFunction();
    const BlendState& blend = pipeline.blendState();
    const Texture* texture0 = draw.fragmentTextures[0].get();
    Viewport viewport = viewportOf(target);

    static thread_local SpanRows rows;
    static thread_local SpanBlend translucent;
    static thread_local DotSpans dots;
    bool spans = g_fastPaths && fragment.shape() == FragmentShape::SolidDot;
    if (spans)
        rows.begin(target);
    std::optional<Float4> lastColor;
    bool lastOpaque { false };
    std::uint32_t lastWord { 0 };
    SpriteBounds written;

    // Vertices are run a batch at a time, so that what they share is read once.
    constexpr std::size_t kBatch = 128;
    std::array<VertexOutput, kBatch> vertices;
    for (std::size_t done = 0; done < draw.vertexCount;) {
        std::size_t wanted = std::min(kBatch, draw.vertexCount - done);
        std::size_t ran = vertexFunction.runMany(draw.vertexStart + done, wanted, arguments, vertices.data());
        for (std::size_t n = 0; n < ran; ++n) {
            const VertexOutput& vertex = vertices[n];
            PointSprite sprite;
            if (!makeSprite(vertex, viewport, sprite))
                continue;
            written.add(sprite);
            if (!spans) {
                shadePoint(target, vertex, sprite, fragment, blend, texture0);
                continue;
            }
            if (!lastColor || !(*lastColor == vertex.color)) {
                lastColor = vertex.color;
                lastOpaque = blend.ignoresDestination(vertex.color);
                if (lastOpaque)
                    lastWord = storePixel(blend.blend(vertex.color, Float4 {}));
            }
            int first = 0;
            int last = 0;
            if (lastOpaque) {
                rows.addDisc(sprite, lastWord);
                continue;
            }
            // Pending opaque spans on these rows lie beneath this dab.
            rows.flushRows(sprite.y0, sprite.y1);
            translucent.prepare(blend, vertex.color);
            dots.begin(sprite);
            for (int j = sprite.y0; j < sprite.y1; ++j) {
                if (dots.span(j, first, last))
                    translucent.apply(target.row(static_cast<std::size_t>(j)), first, last);
            }
        }
        if (ran < wanted)
            break;
        done += ran;
    }
    if (spans)
        rows.flushAll();
    target.noteWritten(written.pixels());
}

// ---- triangle strips

// Positions in 1/256 pixel. Far-off vertices are pulled in to 65536 pixels
// so that the edge products stay well inside 64 bits.
struct FixedPoint {
    std::int64_t x { 0 };
    std::int64_t y { 0 };
};

constexpr double kSubpixels = 256.0;
constexpr double kFarthest = 65536.0;

FixedPoint toFixed(Float2 position)
{
    auto snap = [](float value) {
        double clamped = std::clamp(static_cast<double>(value), -kFarthest, kFarthest);
        return static_cast<std::int64_t>(std::llround(clamped * kSubpixels));
    };
    return { snap(position.x), snap(position.y) };
}

std::int64_t edge(const FixedPoint& from, const FixedPoint& to, std::int64_t x, std::int64_t y)
{
    return (to.x - from.x) * (y - from.y) - (to.y - from.y) * (x - from.x);
}

// With the winding made positive, the top edge runs to the right and left
// edges run upwards; centres exactly on those edges are covered.
bool covers(std::int64_t value, const FixedPoint& from, const FixedPoint& to)
{
    if (value != 0)
        return value > 0;
    std::int64_t dx = to.x - from.x;
    std::int64_t dy = to.y - from.y;
    return (dy == 0 && dx > 0) || dy < 0;
}

struct StripCorner {
    VertexOutput vertex;
    FixedPoint position;
};

void shadeTriangle(Texture& target, const StripCorner& first, StripCorner a, StripCorner b, StripCorner c,
    const FragmentFunction& fragment, const BlendState& blend, const Texture* texture0)
{
    std::int64_t area = edge(a.position, b.position, c.position.x, c.position.y);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    auto pixelFloor = [](std::int64_t fixed) { return fixed >> 8; };
    std::int64_t minX = std::min({ a.position.x, b.position.x, c.position.x });
    std::int64_t maxX = std::max({ a.position.x, b.position.x, c.position.x });
    std::int64_t minY = std::min({ a.position.y, b.position.y, c.position.y });
    std::int64_t maxY = std::max({ a.position.y, b.position.y, c.position.y });
    auto width = static_cast<std::int64_t>(target.width());
    auto height = static_cast<std::int64_t>(target.height());
    std::int64_t i0 = std::max<std::int64_t>(0, pixelFloor(minX) - 1);
    std::int64_t i1 = std::min<std::int64_t>(width, pixelFloor(maxX) + 1);
    std::int64_t j0 = std::max<std::int64_t>(0, pixelFloor(minY) - 1);
    std::int64_t j1 = std::min<std::int64_t>(height, pixelFloor(maxY) + 1);
    double inverseArea = 1.0 / static_cast<double>(area);

    for (std::int64_t j = j0; j < j1; ++j) {
        std::int64_t y = j * 256 + 128;
        std::uint32_t* row = target.row(static_cast<std::size_t>(j));
        for (std::int64_t i = i0; i < i1; ++i) {
            std::int64_t x = i * 256 + 128;
            std::int64_t wa = edge(b.position, c.position, x, y);
            std::int64_t wb = edge(c.position, a.position, x, y);
            std::int64_t wc = edge(a.position, b.position, x, y);
            if (!covers(wa, b.position, c.position) || !covers(wb, c.position, a.position)
                || !covers(wc, a.position, b.position))
                continue;
            double la = static_cast<double>(wa) * inverseArea;
            double lb = static_cast<double>(wb) * inverseArea;
            double lc = static_cast<double>(wc) * inverseArea;
            Float2 texCoord {
                static_cast<float>(la * a.vertex.texCoord.x + lb * b.vertex.texCoord.x + lc * c.vertex.texCoord.x),
                static_cast<float>(la * a.vertex.texCoord.y + lb * b.vertex.texCoord.y + lc * c.vertex.texCoord.y),
            };
            FragmentInput input { first.vertex, texCoord, {}, texture0 };
            auto color = fragment.run(input);
            if (!color)
                continue;
            row[i] = storePixel(blend.blend(*color, loadPixel(row[i])));
        }
    }
}

// A quad that shows a texture one texel per pixel, upright, at whole pixels.
struct RowCopy {
    const Texture* source { nullptr };
    std::int64_t x0 { 0 };
    std::int64_t y0 { 0 };

    bool covers(const Texture& target) const
    {
        return x0 <= 0 && y0 <= 0 && x0 + static_cast<std::int64_t>(source->width()) >= static_cast<std::int64_t>(target.width())
            && y0 + static_cast<std::int64_t>(source->height()) >= static_cast<std::int64_t>(target.height());
    }
};

std::optional<RowCopy> rowCopyFor(const DrawCommand& draw, const std::vector<StripCorner>& corners)
{
    const RenderPipelineState& pipeline = *draw.pipeline;
    const Texture* source = draw.fragmentTextures[0].get();
    if (!g_fastPaths || corners.size() != 4 || !source || pipeline.blendState().enabled
        || pipeline.fragmentFunction().shape() != FragmentShape::NearestTexelCopy)
        return std::nullopt;
    const FixedPoint& p0 = corners[0].position;
    const FixedPoint& p1 = corners[1].position;
    const FixedPoint& p2 = corners[2].position;
    const FixedPoint& p3 = corners[3].position;
    if (p0.x != p2.x || p1.x != p3.x || p0.y != p1.y || p2.y != p3.y)
        return std::nullopt;
    if (p0.x % 256 || p1.x % 256 || p0.y % 256 || p2.y % 256)
        return std::nullopt;
    if ((p1.x - p0.x) / 256 != static_cast<std::int64_t>(source->width())
        || (p2.y - p0.y) / 256 != static_cast<std::int64_t>(source->height()))
        return std::nullopt;
    if (!(corners[0].vertex.texCoord == Float2 { 0, 0 }) || !(corners[1].vertex.texCoord == Float2 { 1, 0 })
        || !(corners[2].vertex.texCoord == Float2 { 0, 1 }) || !(corners[3].vertex.texCoord == Float2 { 1, 1 }))
        return std::nullopt;
    return RowCopy { source, p0.x / 256, p0.y / 256 };
}

void copyRows(Texture& target, const RowCopy& copy)
{
    auto width = static_cast<std::int64_t>(target.width());
    auto height = static_cast<std::int64_t>(target.height());
    std::int64_t x0 = std::max<std::int64_t>(0, copy.x0);
    std::int64_t x1 = std::min<std::int64_t>(width, copy.x0 + static_cast<std::int64_t>(copy.source->width()));
    std::int64_t y0 = std::max<std::int64_t>(0, copy.y0);
    std::int64_t y1 = std::min<std::int64_t>(height, copy.y0 + static_cast<std::int64_t>(copy.source->height()));
    if (x0 >= x1 || y0 >= y1 || copy.source == &target)
        return;
    auto bytes = static_cast<std::size_t>(x1 - x0) * 4;
    // Whole rows of equal width lie end to end in both textures: one copy
    // lets the C library stream large blocks past the cache.
    if (x0 == copy.x0 && x1 - x0 == width && copy.source->width() == target.width()) {
        std::memcpy(target.row(static_cast<std::size_t>(y0)), copy.source->row(static_cast<std::size_t>(y0 - copy.y0)),
            bytes * static_cast<std::size_t>(y1 - y0));
        return;
    }
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint32_t* from = copy.source->row(static_cast<std::size_t>(y - copy.y0)) + (x0 - copy.x0);
        std::memcpy(target.row(static_cast<std::size_t>(y)) + x0, from, bytes);
    }
}

// The whole pixels whose centres the strip's corners may cover.
PixelBounds boundsOf(const std::vector<StripCorner>& corners, const Texture& target)
{
    if (corners.size() < 3)
        return {};
    std::int64_t left = corners[0].position.x;
    std::int64_t right = left;
    std::int64_t top = corners[0].position.y;
    std::int64_t bottom = top;
    for (const auto& corner : corners) {
        left = std::min(left, corner.position.x);
        right = std::max(right, corner.position.x);
        top = std::min(top, corner.position.y);
        bottom = std::max(bottom, corner.position.y);
    }
    auto pixel = [](std::int64_t fixed, std::size_t limit, std::int64_t extra) {
        std::int64_t whole = (fixed >= 0 ? fixed / 256 : -((-fixed + 255) / 256)) + extra;
        return static_cast<std::size_t>(std::clamp<std::int64_t>(whole, 0, static_cast<std::int64_t>(limit)));
    };
    return { pixel(left, target.width(), 0), pixel(top, target.height(), 0), pixel(right, target.width(), 1),
        pixel(bottom, target.height(), 1) };
}

std::vector<StripCorner> stripCorners(const Texture& target, const DrawCommand& draw, const ShaderArguments& arguments)
{
    Viewport viewport = viewportOf(target);
    std::vector<StripCorner> corners;
    for (std::size_t n = 0; n < draw.vertexCount; ++n) {
        auto vertex = draw.pipeline->vertexFunction().run(draw.vertexStart + n, arguments);
        if (!vertex)
            break;
        auto position = pixelPosition(*vertex, viewport);
        if (!position)
            break;
        corners.push_back({ *vertex, toFixed(*position) });
    }
    return corners;
}

void drawTriangleStrip(Texture& target, const DrawCommand& draw, const std::vector<StripCorner>& corners)
{
    target.noteWritten(boundsOf(corners, target));
    if (auto copy = rowCopyFor(draw, corners)) {
        copyRows(target, *copy);
        return;
    }
    const RenderPipelineState& pipeline = *draw.pipeline;
    const Texture* texture0 = draw.fragmentTextures[0].get();
    for (std::size_t k = 0; k + 2 < corners.size(); ++k) {
        shadeTriangle(target, corners[k], corners[k], corners[k + 1], corners[k + 2], pipeline.fragmentFunction(),
            pipeline.blendState(), texture0);
    }
}

// ---- passes

ShaderArguments argumentsOf(const DrawCommand& draw)
{
    ShaderArguments arguments;
    for (std::size_t slot = 0; slot < kBindingSlots; ++slot) {
        const BufferBinding& binding = draw.vertexBuffers[slot];
        if (binding.buffer && binding.offset <= binding.buffer->length())
            arguments.bind(slot, binding.buffer->contents() + binding.offset, binding.buffer->length() - binding.offset);
    }
    return arguments;
}

void clearTexture(Texture& target, const ClearColor& color)
{
    std::uint32_t word = storePixel({ static_cast<float>(color.red), static_cast<float>(color.green),
        static_cast<float>(color.blue), static_cast<float>(color.alpha) });
    std::fill(target.pixels(), target.pixels() + target.width() * target.height(), word);
}

bool drawIsUsable(const Texture& target, const DrawCommand& draw)
{
    if (!draw.pipeline) {
        Log::write("gpu: a draw without a pipeline state was skipped");
        return false;
    }
    if (draw.pipeline->pixelFormat() != target.pixelFormat()) {
        Log::write("gpu: a draw whose pipeline does not match the target's pixel format was skipped");
        return false;
    }
    return draw.vertexStart <= std::numeric_limits<std::size_t>::max() - draw.vertexCount;
}

} // namespace

void Rasterizer::executePass(const RenderPass& pass)
{
    const RenderPassColorAttachment& attachment = pass.descriptor.colorAttachment;
    if (!attachment.texture)
        return;
    Texture& target = *attachment.texture;
    // A clear is put off until a draw needs the target, so that a copy which
    // covers the whole target does not write every pixel twice.
    bool clearPending = attachment.loadAction == LoadAction::Clear;
    auto settleClear = [&] {
        if (clearPending)
            clearTexture(target, attachment.clearColor);
        clearPending = false;
    };

    for (const DrawCommand& draw : pass.draws) {
        if (!drawIsUsable(target, draw))
            continue;
        ShaderArguments arguments = argumentsOf(draw);
        if (draw.primitive == PrimitiveType::Point) {
            settleClear();
            drawPoints(target, draw, arguments);
            continue;
        }
        auto corners = stripCorners(target, draw, arguments);
        auto copy = rowCopyFor(draw, corners);
        if (copy && copy->covers(target))
            clearPending = false;
        settleClear();
        drawTriangleStrip(target, draw, corners);
    }
    settleClear();
}

void Rasterizer::setFastPathsEnabled(bool enabled)
{
    registerPathsReset();
    g_fastPaths = enabled;
}

bool Rasterizer::fastPathsEnabled() { return g_fastPaths; }

void Rasterizer::setWidestVectorsEnabled(bool enabled)
{
    registerPathsReset();
    g_widestVectors = enabled;
}

} // namespace platform::gpu
