#include "bridge/unity_callback.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/foundation/utf.h"

namespace zel {

namespace {

bool isLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Eight units that are all ASCII and none U+0000.
bool plainAsciiBlock(const char16_t* units) {
  uint64_t words[2];
  std::memcpy(words, units, sizeof words);
  constexpr uint64_t kHigh = 0xFF80FF80FF80FF80u, kOnes = 0x0001000100010001u,
                     kTop = 0x8000800080008000u;
  // Below 0x80 in every lane, a lane is zero exactly where subtracting one sets its top bit.
  const auto zeroLane = [](uint64_t w) { return ((w - kOnes) & ~w & kTop) != 0; };
  return ((words[0] | words[1]) & kHigh) == 0 && !zeroLane(words[0]) && !zeroLane(words[1]);
}

}  // namespace

char* toUnityBuffer(std::u16string_view text, std::size_t& visibleUnits) {
  // No unit takes more than three bytes (a surrogate pair takes four for its two); what the
  // text did not need is given back at the end.
  const std::size_t capacity = text.size() * 3 + 1;
  auto* const buffer = static_cast<unsigned char*>(std::malloc(capacity));
  if (buffer == nullptr) return nullptr;
  unsigned char* out = buffer;
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* p = begin;
  while (p < end) {
    if (end - p >= 8 && plainAsciiBlock(p)) {
      for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(p[i]);
      out += 8;
      p += 8;
      continue;
    }
    char32_t unit = *p;
    if (unit == 0) break;
    ++p;
    if (unit < 0x80) {
      *out++ = static_cast<unsigned char>(unit);
      continue;
    }
    if (unit < 0x800) {
      *out++ = static_cast<unsigned char>(0xC0 | (unit >> 6));
      *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
      continue;
    }
    if (isLead(static_cast<char16_t>(unit)) && p < end && isTrail(*p)) {
      const char32_t scalar = 0x10000 + ((unit - 0xD800) << 10) + (*p++ - 0xDC00);
      *out++ = static_cast<unsigned char>(0xF0 | (scalar >> 18));
      *out++ = static_cast<unsigned char>(0x80 | ((scalar >> 12) & 0x3F));
      *out++ = static_cast<unsigned char>(0x80 | ((scalar >> 6) & 0x3F));
      *out++ = static_cast<unsigned char>(0x80 | (scalar & 0x3F));
      continue;
    }
    if (isLead(static_cast<char16_t>(unit)) || isTrail(static_cast<char16_t>(unit))) {
      unit = 0xFFFD;  // unpaired
    }
    *out++ = static_cast<unsigned char>(0xE0 | (unit >> 12));
    *out++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
  }
  *out++ = 0;
  visibleUnits = static_cast<std::size_t>(p - begin);
  const auto used = static_cast<std::size_t>(out - buffer);
  if (used < capacity) {
    // Shrinking keeps the bytes; should it fail, the larger buffer serves as well.
    if (void* smaller = std::realloc(buffer, used)) return static_cast<char*>(smaller);
  }
  return reinterpret_cast<char*>(buffer);
}

void ZELUnityCallback::onTextEditUpdate(const std::u16string& text, int32_t start, int32_t end) {
  if (callbacks_.onTextEditUpdate == nullptr) return;
  std::size_t visible = 0;
  char* buffer = toUnityBuffer(text, visible);
  // Without a buffer there is nothing the engine could read; it hears of the next change.
  if (buffer == nullptr) return;
  // The engine sees the text only up to its first U+0000, so a selection past that point is
  // brought back to the end of what it sees.
  if (visible < text.size()) {
    const auto cut = static_cast<int32_t>(std::min<std::size_t>(visible, INT32_MAX));
    start = std::clamp(start, 0, cut);
    end = std::clamp(end, 0, cut);
  }
  callbacks_.onTextEditUpdate(buffer, start, end);
}

void ZELUnityCallback::onKeyboardShow() {
  if (callbacks_.onKeyboardShow != nullptr) callbacks_.onKeyboardShow();
}

void ZELUnityCallback::onKeyboardHide() {
  if (callbacks_.onKeyboardHide != nullptr) callbacks_.onKeyboardHide();
}

void ZELUnityCallback::onKeyboardDone() {
  if (callbacks_.onKeyboardDone != nullptr) callbacks_.onKeyboardDone();
}

void ZELUnityCallback::onKeyboardNext() {
  if (callbacks_.onKeyboardNext != nullptr) callbacks_.onKeyboardNext();
}

void ZELUnityCallback::onKeyboardCancel() {
  if (callbacks_.onKeyboardCancel != nullptr) callbacks_.onKeyboardCancel();
}

void ZELUnityCallback::onSpecialKeyPressed(int32_t keyCode) {
  if (callbacks_.onKeyboardDelete != nullptr) callbacks_.onKeyboardDelete(keyCode);
}

void ZELUnityCallback::onKeyboardHeightChanged(uint64_t pixels) {
  if (callbacks_.onKeyboardHeightChanged != nullptr) callbacks_.onKeyboardHeightChanged(pixels);
}

void ZELUnityCallback::onHardwareKeyboardChanged(bool connected) {
  onHardwareKeyboardChanged(static_cast<int32_t>(connected));
}

void ZELUnityCallback::onHardwareKeyboardChanged(int32_t flag) {
  if (callbacks_.onHardwareKeyboardChanged != nullptr)
    callbacks_.onHardwareKeyboardChanged((flag & 1) != 0);
}

void ZELUnityCallback::onCompositionChanged(int32_t start, int32_t end) {
  if (callbacks_.onCompositionChanged != nullptr) callbacks_.onCompositionChanged(start, end);
}

namespace Extensions {

char* toUnityString(const std::u16string& text) {
  std::size_t visible = 0;
  return toUnityBuffer(text, visible);
}

std::optional<std::u16string> fromUnityString(const char* utf8) {
  if (utf8 == nullptr) return std::u16string();
  return utf8ToUtf16(std::string_view(utf8));
}

}  // namespace Extensions

}  // namespace zel
