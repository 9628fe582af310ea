// SSE2 arithmetic on two RGBA pixels at a time, held in the low 64 bits of a
// register (8 bits per channel), shared by the drawing loops. Colours that meet
// what lies below are premultiplied.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "host/draw/canvas.h"

namespace host::pixel_ops {

// (t + 127) / 255 in 16-bit lanes, rounded, for t up to 255 * 255.
[[gnu::always_inline]] inline __m128i div255(__m128i t)
{
    t = _mm_add_epi16(t, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Premultiplied `s` over `d`: s + d (1 - alpha of s).
[[gnu::always_inline]] inline __m128i over(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_unpacklo_epi8(s, zero), 0xFF), 0xFF);
    const __m128i kept = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
    return _mm_adds_epu8(_mm_packus_epi16(kept, kept), s);
}

// r c + d (1 - c), with c0 and c1 the two pixels' amounts (0 to 255).
[[gnu::always_inline]] inline __m128i mix(__m128i r, __m128i d, std::uint8_t c0, std::uint8_t c1)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i amount = _mm_set_epi16(c1, c1, c1, c1, c0, c0, c0, c0);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(r, zero), amount),
                                      _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(_mm_set1_epi16(255), amount)));
    const __m128i mixed = div255(sum);
    return _mm_packus_epi16(mixed, mixed);
}

// One or two pixels between memory and a register.
[[gnu::always_inline]] inline __m128i load(const Rgba* p, int count)
{
    if (count == 2)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    std::int32_t word;
    std::memcpy(&word, p, sizeof word);
    return _mm_cvtsi32_si128(word);
}
[[gnu::always_inline]] inline void store(Rgba* p, __m128i pixels, int count)
{
    if (count == 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), pixels);
    } else {
        const std::int32_t word = _mm_cvtsi128_si32(pixels);
        std::memcpy(static_cast<void*>(p), &word, sizeof word);
    }
}

// n pixels of one colour.
inline void fill(Rgba* out, int n, Rgba colour)
{
    std::int32_t word;
    std::memcpy(&word, &colour, sizeof word);
    const __m128i four = _mm_set1_epi32(word);
    int k = 0;
    for (; k + 4 <= n; k += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), four);
    for (; k < n; ++k)
        out[k] = colour;
}

// n pixels copied (runs are short: no call into the C library's memcpy).
inline void copy(Rgba* out, const Rgba* from, int n)
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    for (; k < n; ++k)
        out[k] = from[k];
}

}  // namespace host::pixel_ops
