#include "platform/ui/PixelOver.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PIXEL_OVER_X86 1
#endif

namespace platform {

namespace {

// d * a / 255 rounded to nearest, for bytes d and a.
inline std::uint32_t multiplyBytes(std::uint32_t d, std::uint32_t a)
{
    std::uint32_t t = d * a + 0x80;
    return ((t >> 8) + t) >> 8;
}

inline std::uint32_t overPixel(std::uint32_t d, std::uint32_t s)
{
    std::uint32_t inverse = 255 - (s >> 24);
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t sum = ((s >> shift) & 0xff) + multiplyBytes((d >> shift) & 0xff, inverse);
        result |= (sum > 255 ? 255 : sum) << shift;
    }
    return result;
}

#if defined(PIXEL_OVER_X86)
// Eight pixels at a time where the processor has AVX2: the blend is bound
// by arithmetic, not by memory, so the wider lanes pay off fully.
template <bool SolidBeneath>
__attribute__((target("avx2"))) std::size_t overRowWide(std::uint32_t* destination, const std::uint32_t* source,
    std::uint32_t beneath, std::size_t count)
{
    // Each pixel's alpha byte into the four 16-bit lanes of its components
    // (an index with the top bit set makes a zero byte).
    const __m256i alphaLow = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3, -1,
        3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i alphaHigh = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1,
        11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i spread = _mm256_set1_epi16(0x101);
    const __m256i full = _mm256_set1_epi16(0xff);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        __m256i d = SolidBeneath ? _mm256_set1_epi32(static_cast<int>(beneath))
                                 : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(destination + i));
        __m256i inverseLow = _mm256_xor_si256(_mm256_shuffle_epi8(s, alphaLow), full);
        __m256i inverseHigh = _mm256_xor_si256(_mm256_shuffle_epi8(s, alphaHigh), full);
        __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), inverseLow), half);
        __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), inverseHigh), half);
        low = _mm256_mulhi_epu16(low, spread);
        high = _mm256_mulhi_epu16(high, spread);
        __m256i blended = _mm256_adds_epu8(s, _mm256_packus_epi16(low, high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), blended);
    }
    return i;
}

bool hasWideLanes()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The row loop of both: `beneath` stands for every destination pixel when
// SolidBeneath, which then is not read.
template <bool SolidBeneath>
void overRowWith(std::uint32_t* destination, const std::uint32_t* source, std::uint32_t beneath, std::size_t count)
{
    std::size_t i = 0;
#if defined(PIXEL_OVER_X86)
    if (hasWideLanes())
        i = overRowWide<SolidBeneath>(destination, source, beneath, count);
    // Four pixels at a time in 16-bit lanes; (t * 257) >> 16 equals
    // ((t >> 8) + t) >> 8 for every t the products reach.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i spread = _mm_set1_epi16(0x101);
    const __m128i full = _mm_set1_epi16(0xff);
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        __m128i d = SolidBeneath ? _mm_set1_epi32(static_cast<int>(beneath))
                                 : _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + i));
        __m128i alpha = _mm_srli_epi32(s, 24);
        __m128i pairs = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
        __m128i inverseLow = _mm_xor_si128(_mm_unpacklo_epi32(pairs, pairs), full);
        __m128i inverseHigh = _mm_xor_si128(_mm_unpackhi_epi32(pairs, pairs), full);
        __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inverseLow), half);
        __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inverseHigh), half);
        low = _mm_mulhi_epu16(low, spread);
        high = _mm_mulhi_epu16(high, spread);
        __m128i blended = _mm_adds_epu8(s, _mm_packus_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), blended);
    }
#endif
    for (; i < count; ++i)
        destination[i] = overPixel(SolidBeneath ? beneath : destination[i], source[i]);
}

} // namespace

void overRow(std::uint32_t* destination, const std::uint32_t* source, std::size_t count)
{
    overRowWith<false>(destination, source, 0, count);
}

void overColourRow(std::uint32_t* destination, const std::uint32_t* source, std::uint32_t beneath, std::size_t count)
{
    overRowWith<true>(destination, source, beneath, count);
}

} // namespace platform
