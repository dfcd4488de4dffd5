#include "bridge/unity_callback.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/foundation/utf.h"

namespace zel {

ZELUnityCallback::ZELUnityCallback(ZELTextEditUpdateCallback onTextEditUpdate,
                                   ZELKeyboardShowCallback onKeyboardShow,
                                   ZELKeyboardHideCallback onKeyboardHide,
                                   ZELKeyboardDoneCallback onKeyboardDone,
                                   ZELKeyboardNextCallback onKeyboardNext,
                                   ZELKeyboardCancelCallback onKeyboardCancel,
                                   ZELSpecialKeyPressedCallback onKeyboardDelete,
                                   ZELKeyboardHeightChangedCallback onKeyboardHeightChanged,
                                   ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged)
    : textEditUpdate_(onTextEditUpdate),
      keyboardShow_(onKeyboardShow),
      keyboardHide_(onKeyboardHide),
      keyboardDone_(onKeyboardDone),
      keyboardNext_(onKeyboardNext),
      keyboardCancel_(onKeyboardCancel),
      specialKeyPressed_(onKeyboardDelete),
      keyboardHeightChanged_(onKeyboardHeightChanged),
      hardwareKeyboardChanged_(onHardwareKeyboardChanged) {}

void ZELUnityCallback::onTextEditUpdate(const std::u16string& text, int32_t start, int32_t end) {
  if (textEditUpdate_ == nullptr) return;
  char* buffer = Extensions::toUnityString(text);
  // Without a buffer there is nothing the engine could read; it hears of the next change.
  if (buffer == nullptr) return;
  // The engine sees the text only up to its first U+0000, so a selection past that point is
  // brought back to the end of what it sees.
  const std::size_t cut = text.find(u'\0');
  if (cut != std::u16string::npos) {
    const auto visible = static_cast<int32_t>(std::min<std::size_t>(cut, INT32_MAX));
    start = std::clamp(start, 0, visible);
    end = std::clamp(end, 0, visible);
  }
  textEditUpdate_(buffer, start, end);
}

void ZELUnityCallback::onKeyboardShow() {
  if (keyboardShow_ != nullptr) keyboardShow_();
}

void ZELUnityCallback::onKeyboardHide() {
  if (keyboardHide_ != nullptr) keyboardHide_();
}

void ZELUnityCallback::onKeyboardDone() {
  if (keyboardDone_ != nullptr) keyboardDone_();
}

void ZELUnityCallback::onKeyboardNext() {
  if (keyboardNext_ != nullptr) keyboardNext_();
}

void ZELUnityCallback::onKeyboardCancel() {
  if (keyboardCancel_ != nullptr) keyboardCancel_();
}

void ZELUnityCallback::onSpecialKeyPressed(int32_t keyCode) {
  if (specialKeyPressed_ != nullptr) specialKeyPressed_(keyCode);
}

void ZELUnityCallback::onKeyboardHeightChanged(uint64_t pixels) {
  if (keyboardHeightChanged_ != nullptr) keyboardHeightChanged_(pixels);
}

void ZELUnityCallback::onHardwareKeyboardChanged(bool connected) {
  onHardwareKeyboardChanged(static_cast<int32_t>(connected));
}

void ZELUnityCallback::onHardwareKeyboardChanged(int32_t flag) {
  if (hardwareKeyboardChanged_ != nullptr) hardwareKeyboardChanged_((flag & 1) != 0);
}

void ZELUnityCallback::onCompositionChanged(int32_t start, int32_t end) {
  if (compositionChanged_ != nullptr) compositionChanged_(start, end);
}

namespace Extensions {

char* toUnityString(const std::u16string& text) {
  std::u16string_view units(text);
  units = units.substr(0, units.find(u'\0'));
  const std::string utf8 = utf16ToUtf8Lossy(units);
  char* buffer = static_cast<char*>(std::malloc(utf8.size() + 1));
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
  return buffer;
}

std::optional<std::u16string> fromUnityString(const char* utf8) {
  if (utf8 == nullptr) return std::u16string();
  return utf8ToUtf16(std::string_view(utf8));
}

}  // namespace Extensions

}  // namespace zel
