/*
 * Stateless helpers, apart from one cached character set. The two unit conversions take a fresh
 * density reading from the device, while the emoji test goes through the shared set, which its
 * first use builds. Character searches come in two forms, one over a raw buffer with an explicit
 * length and one over a string; both compare single UTF-16 units, so a character stored as a
 * surrogate pair can't be searched for as a whole.
 */
#include "validation/util.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/coretext/font.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/numeric.h"
#include "platform/uikit/device.h"

namespace zel {

namespace {

// Pixels per inch of the current device, read afresh at each call.
struct Density {
  double scale;
  double perInch;
};

// Multiplies a base density chosen by idiom by the screen scale: idiom 0 at scale 2 gives 163 * 2
// = 326. A device without the idiom selector is treated as idiom 0, and an idiom other than 0 or 1
// keeps 160.
Density currentDensity() {
  const double scale = UIScreen::mainScreen().scale();
  UIDevice& device = UIDevice::currentDevice();
  const int64_t idiom =
      device.respondsToSelector("userInterfaceIdiom") ? device.userInterfaceIdiom() : 0;
  double base = 160;
  if (idiom == 1) {
    base = 132;
  } else if (idiom == 0) {
    base = 163;
  }
  const float perInch = static_cast<float>(base * scale);
  return {scale, static_cast<double>(perInch)};
}

}  // namespace

void ZELUtil::runOnMainThread(std::function<void()> block, float delay) {
  const float nanoseconds = delay * 1.0e9f;
  // For a delay of 0.5 this passes 500000000. The block is moved into the queue, so whatever it
  // captures must stay valid until it runs.
  dispatch_after(dispatch_time(saturatingTruncate<int64_t>(static_cast<double>(nanoseconds))),
                 std::move(block));
}

const NSCharacterSet& ZELUtil::emojiCharacterSet() {
  static dispatch_once_t once;
  static NSCharacterSet* shared = nullptr;  // kept for the life of the process
  // Concurrent first callers wait here until the set is complete, so the pointer is non-null at
  // the return.
  dispatch_once(once, [] {
    const CTFontRef font = CTFontCreateWithName(u"AppleColorEmoji", 0.0);
    const NSCharacterSet fontSet = CTFontCopyCharacterSet(font);
    shared = new NSCharacterSet(fontSet.mutableCopy());
    // Without this, those of these characters that the font covers would make plain text such as
    // "42" count as emoji.
    shared->removeCharactersInString(u" 0123456789#*");
  });
  return *shared;
}

bool ZELUtil::containsEmoji(const std::u16string& text) {
  // A lone newline is answered without building the set; longer texts containing newlines are
  // still searched.
  if (text == u"\n") return false;
  return emojiCharacterSet().findCharacterFromSet(text) != -1;
}

// At scale 2 and 326 per inch, 326 pixels give 1 * 72 / 2 = 36.
double ZELUtil::pixelToPoints(double pixels) {
  const Density d = currentDensity();
  return ((pixels / d.perInch) * 72) / d.scale;
}

double ZELUtil::pointsToPixels(double points) {
  const Density d = currentDensity();
  return ((points / 72) * d.perInch) / d.scale;
}

int64_t ZELUtil::clamp(int64_t value, int64_t min, int64_t max) {
  // Saturation matters because INT64_MAX becomes 2^63 as a double, which no longer fits the
  // integer type.
  const int64_t low =
      saturatingTruncate<int64_t>(std::max(static_cast<double>(value), static_cast<double>(min)));
  return saturatingTruncate<int64_t>(std::min(static_cast<double>(low), static_cast<double>(max)));
}

bool ZELUtil::contains(char16_t c, const char16_t* text, int32_t textLength) {
  for (int32_t i = 0; i < textLength; ++i) {
    if (text[i] == c) return true;
  }
  return false;
}

int32_t ZELUtil::indexOf(char16_t c, const char16_t* text, int32_t textLength) {
  for (int32_t i = 0; i < textLength; ++i) {
    if (text[i] == c) return i;
  }
  return -1;
}

int32_t ZELUtil::lastIndexOf(char16_t c, const char16_t* text, int32_t textLength) {
  // A length of 0 starts at -1, so the loop is skipped.
  for (int32_t i = textLength - 1; i >= 0; --i) {
    if (text[i] == c) return i;
  }
  return -1;
}

int32_t ZELUtil::countOccurences(char16_t c, const char16_t* text, int32_t textLength) {
  int32_t count = 0;
  for (int32_t i = 0; i < textLength; ++i) {
    if (text[i] == c) ++count;
  }
  return count;
}

namespace Extensions {

char16_t charAt(const std::u16string& s, int32_t index) {
  // For "abc" index 2 is the last accepted; an empty string rejects every index.
  if (index < 0 || static_cast<std::size_t>(index) >= s.size()) {
    throw NSException(NSRangeException, "index " + std::to_string(index) + " beyond bounds [0 .. " +
                                            std::to_string(s.size()) + ")");
  }
  return s[static_cast<std::size_t>(index)];
}

int32_t indexOf(const std::u16string& s, char16_t c) {
  const std::size_t at = s.find(c);
  // npos is tested before narrowing, so a miss gives -1 as in the buffer form.
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t lastIndexOf(const std::u16string& s, char16_t c) {
  const std::size_t at = s.rfind(c);
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t countOccurences(const std::u16string& s, char16_t c) {
  const std::size_t length = s.size();
  int32_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (s[i] == c) ++count;
  }
  return count;
}

}  // namespace Extensions

}  // namespace zel
