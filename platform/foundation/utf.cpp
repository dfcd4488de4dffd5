#include "platform/foundation/utf.h"

#include <cstdint>

namespace zel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at utf8[i]. On success returns the value and advances i past it; on
// failure returns -1 and advances i past the maximal subpart of an ill-formed sequence (at least
// one byte), so that each such subpart becomes exactly one replacement.
int32_t decodeOne(std::string_view utf8, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<uint8_t>(utf8[k]); };
  uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;  // a continuation byte or a byte that never starts a sequence
    return -1;
  }
  std::size_t k = i + 1;
  for (int n = 1; n < length; ++n, ++k) {
    uint8_t lo = n == 1 ? low : 0x80;
    uint8_t hi = n == 1 ? high : 0xBF;
    if (k >= utf8.size() || byte(k) < lo || byte(k) > hi) {
      i = k;
      return -1;
    }
    value = (value << 6) | (byte(k) & 0x3F);
  }
  i = k;
  return static_cast<int32_t>(value);
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Returns false on the first ill-formed subsequence when strict.
bool convert8to16(std::string_view utf8, std::u16string& out, bool strict) {
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    int32_t cp = decodeOne(utf8, i);
    if (cp < 0) {
      if (strict) return false;
      out.push_back(static_cast<char16_t>(kReplacement));
    } else {
      appendUtf16(out, static_cast<char32_t>(cp));
    }
  }
  return true;
}

bool convert16to8(std::u16string_view utf16, std::string& out, bool strict) {
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (strict) return false;
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, unit);
    }
  }
  return true;
}

}  // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  if (!convert8to16(utf8, out, true)) return std::nullopt;
  return out;
}

std::u16string utf8ToUtf16Lossy(std::string_view utf8) {
  std::u16string out;
  convert8to16(utf8, out, false);
  return out;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  if (!convert16to8(utf16, out, true)) return std::nullopt;
  return out;
}

std::string utf16ToUtf8Lossy(std::u16string_view utf16) {
  std::string out;
  convert16to8(utf16, out, false);
  return out;
}

bool isWellFormedUtf8(std::string_view utf8) {
  const char* bytes = utf8.data();
  std::size_t size = utf8.size();
  std::size_t i = 0;
  while (i < size) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;  // the common case, kept to a bare pointer test
    } else if (decodeOne(utf8, i) < 0) {
      return false;
    }
  }
  return true;
}

std::u16string u16(std::string_view utf8) { return utf8ToUtf16Lossy(utf8); }

}  // namespace zel
