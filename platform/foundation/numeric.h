#pragma once
// Converting a floating-point value to an integer the way the platform's numbers do, without the
// undefined behaviour of a plain conversion out of range: truncated toward zero, saturating at
// the integer's bounds, NaN giving 0.

#include <cmath>
#include <limits>

namespace zel {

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

}  // namespace zel
