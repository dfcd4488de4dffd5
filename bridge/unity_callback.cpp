#include "bridge/unity_callback.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "bridge/out_of_memory.h"
#include "platform/foundation/utf.h"

namespace zel {

char* toUnityBuffer(std::u16string_view text, std::size_t& visibleUnits) {
  // Room for the most the text can take; what it did not need is given back at the end.
  const std::size_t capacity = text.size() * kMaxUtf8BytesPerUtf16Unit + 1;
  auto* const buffer = static_cast<char*>(std::malloc(capacity));
  if (buffer == nullptr) return nullptr;
  std::size_t used = writeUtf8UpToNul(text, buffer, visibleUnits);
  buffer[used++] = '\0';
  if (used < capacity) {
    // Shrinking keeps the bytes; should it fail, the larger buffer serves as well.
    if (void* smaller = std::realloc(buffer, used)) return static_cast<char*>(smaller);
  }
  return buffer;
}

void ZELUnityCallback::onTextEditUpdate(const std::u16string& text, int32_t start, int32_t end) {
  if (callbacks_.onTextEditUpdate == nullptr) return;
  std::size_t visible = 0;
  char* buffer = toUnityBuffer(text, visible);
  // Without a buffer there is nothing the engine could read; it hears of the next change.
  if (buffer == nullptr) {
    logOutOfMemory(kHandoverOutOfMemory);
    return;
  }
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
  ZELCompositionChangedCallback callback = nullptr;
  {
    MutexLock lock(compositionLock_);
    callback = compositionChanged_;
  }
  if (callback == nullptr) return;
  heard_ = {start, end};
  callback(start, end);
}

bool ZELUnityCallback::setCompositionChanged(ZELCompositionChangedCallback callback) {
  MutexLock lock(compositionLock_);
  compositionChanged_ = callback;
  return !std::exchange(announcementPending_, true);
}

void ZELUnityCallback::announceComposition(ZELCompositionRange current) {
  cancelAnnouncement();  // a setting from here on asks for another
  if (current != heard_) onCompositionChanged(current.start, current.end);
}

void ZELUnityCallback::cancelAnnouncement() {
  MutexLock lock(compositionLock_);
  announcementPending_ = false;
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
