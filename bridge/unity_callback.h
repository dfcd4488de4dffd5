#pragma once
// The engine callbacks, and the conversion of text to and from the engine's UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/zelkeyboard.h"  // the callback types
#include "platform/foundation/main_thread.h"
#include "platform/foundation/mutex.h"

namespace zel {

// A marked range as the engine hears it, in UTF-16 units; -1, -1 when no composition is active.
struct ZELCompositionRange {
  int32_t start = -1, end = -1;
  friend bool operator==(const ZELCompositionRange&, const ZELCompositionRange&) = default;
};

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

// Calls the engine through the table, on the main thread; an operation whose entry is null does
// nothing. The composition callback alone may change afterwards, from any thread.
class ZELUnityCallback {
 public:
  explicit ZELUnityCallback(const ZELEngineCallbacks& callbacks)
      : callbacks_(callbacks), compositionChanged_(callbacks.onCompositionChanged) {}

  // The buffer passed to the engine is the engine's from then on.
  void onTextEditUpdate(const std::u16string& text, int32_t start, int32_t end)
      ZEL_REQUIRES(mainThread);
  void onKeyboardShow() ZEL_REQUIRES(mainThread);
  void onKeyboardHide() ZEL_REQUIRES(mainThread);
  void onKeyboardDone() ZEL_REQUIRES(mainThread);
  void onKeyboardNext() ZEL_REQUIRES(mainThread);
  void onKeyboardCancel() ZEL_REQUIRES(mainThread);
  void onSpecialKeyPressed(int32_t keyCode) ZEL_REQUIRES(mainThread);
  void onKeyboardHeightChanged(uint64_t pixels) ZEL_REQUIRES(mainThread);
  void onHardwareKeyboardChanged(bool connected) ZEL_REQUIRES(mainThread);
  // A flag in the platform's byte-sized boolean form: only its lowest bit counts, so the engine
  // always receives false or true.
  void onHardwareKeyboardChanged(int32_t flag) ZEL_REQUIRES(mainThread);
  // The marked range, -1, -1 for none, to the composition callback registered now.
  void onCompositionChanged(int32_t start, int32_t end) ZEL_REQUIRES(mainThread);

  // Registers the composition callback, or none, from any thread. A callback set anew hears the
  // current range through announceComposition, which the caller schedules on the main thread
  // when this answers true: once for any number of settings before it runs.
  bool setCompositionChanged(ZELCompositionChangedCallback callback);
  // Tells the callback registered now the composition's current range, unless it is the range a
  // composition callback was last told: an engine that unregistered during a composition learns
  // on registering again what became of it.
  void announceComposition(ZELCompositionRange current) ZEL_REQUIRES(mainThread);
  // The announcement setCompositionChanged asked for could not be scheduled.
  void cancelAnnouncement();

 private:
  const ZELEngineCallbacks callbacks_;  // all but the composition callback are read here
  Mutex compositionLock_;
  ZELCompositionChangedCallback compositionChanged_ ZEL_GUARDED_BY(compositionLock_);
  bool announcementPending_ ZEL_GUARDED_BY(compositionLock_) = false;
  ZELCompositionRange heard_ ZEL_GUARDED_BY(mainThread);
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
