#pragma once
// The engine callbacks, and the conversion of text to and from the engine's UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/zelkeyboard.h"  // the callback types

namespace zel {

// The engine's callbacks as one table: the nine that initialisation hands over, named as the C
// ABI names them, and the composition callback, which the engine registers afterwards. A null
// entry is never called.
struct ZELEngineCallbacks {
  ZELTextEditUpdateCallback onTextEditUpdate = nullptr;
  ZELKeyboardShowCallback onKeyboardShow = nullptr;
  ZELKeyboardHideCallback onKeyboardHide = nullptr;
  ZELKeyboardDoneCallback onKeyboardDone = nullptr;
  ZELKeyboardNextCallback onKeyboardNext = nullptr;
  ZELKeyboardCancelCallback onKeyboardCancel = nullptr;
  ZELSpecialKeyPressedCallback onKeyboardDelete = nullptr;
  ZELKeyboardHeightChangedCallback onKeyboardHeightChanged = nullptr;
  ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged = nullptr;
  ZELCompositionChangedCallback onCompositionChanged = nullptr;
};

// Calls the engine through the table; an operation whose entry is null does nothing.
class ZELUnityCallback {
 public:
  explicit ZELUnityCallback(const ZELEngineCallbacks& callbacks) : callbacks_(callbacks) {}

  // The buffer passed to the engine is the engine's from then on.
  void onTextEditUpdate(const std::u16string& text, int32_t start, int32_t end);
  void onKeyboardShow();
  void onKeyboardHide();
  void onKeyboardDone();
  void onKeyboardNext();
  void onKeyboardCancel();
  void onSpecialKeyPressed(int32_t keyCode);
  void onKeyboardHeightChanged(uint64_t pixels);
  void onHardwareKeyboardChanged(bool connected);
  // A flag in the platform's byte-sized boolean form: only its lowest bit counts, so the engine
  // always receives false or true.
  void onHardwareKeyboardChanged(int32_t flag);
  // The marked range, -1, -1 for none; the one callback registered after initialisation.
  void onCompositionChanged(int32_t start, int32_t end);

  // The one entry the engine may change after initialisation: its composition callback, or none.
  void setCompositionChanged(ZELCompositionChangedCallback callback) {
    callbacks_.onCompositionChanged = callback;
  }

 private:
  ZELEngineCallbacks callbacks_;
};

// toUnityString's conversion, in one pass straight into the malloc'd buffer: the text up to its
// first U+0000 as NUL-terminated UTF-8, an unpaired surrogate as U+FFFD. visibleUnits is how many
// units came before that U+0000 (all of them when there is none). Null when malloc fails.
char* toUnityBuffer(std::u16string_view text, std::size_t& visibleUnits);

namespace Extensions {
// A malloc'd NUL-terminated UTF-8 copy, cut at the first U+0000; an unpaired surrogate becomes
// U+FFFD. The caller owns the buffer (free()).
char* toUnityString(const std::u16string& text);
// Null gives an empty string; ill-formed UTF-8 gives none.
std::optional<std::u16string> fromUnityString(const char* utf8);
}  // namespace Extensions

}  // namespace zel
