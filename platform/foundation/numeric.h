#pragma once
// Arithmetic the way the platform's numbers do it, without the undefined behaviour of a plain
// conversion out of range or an overflowing sum.

#include <cmath>
#include <cstdint>
#include <limits>

namespace zel {

// A floating-point value as an integer: truncated toward zero, saturating at the integer's
// bounds, NaN giving 0.
template <class Int, class Float>
Int saturatingTruncate(Float value) {
  using Limits = std::numeric_limits<Int>;
  if (std::isnan(value)) return 0;
  // 2^digits is exact in any floating type and lies just past the integer's largest value.
  const Float past = std::ldexp(Float{1}, Limits::digits);
  if (value >= past) return Limits::max();
  if (value <= (Limits::is_signed ? -past : Float{0})) return Limits::min();
  return static_cast<Int>(value);
}

// a + b, saturating at the bounds of int64_t.
inline int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

}  // namespace zel
