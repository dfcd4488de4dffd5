// The engine-facing C ABI over the shared controller.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "bridge/native_keyboard.h"
#include "bridge/out_of_memory.h"
#include "bridge/util_platform.h"
#include "bridge/zelkeyboard.h"
#include "platform/foundation/utf.h"

namespace {

// Engine text never fails to arrive: ill-formed UTF-8 reads lossily, null reads as empty.
std::u16string engineString(const char* utf8) {
  // This check must come before the length is taken, since strlen on a null pointer is undefined.
  if (utf8 == nullptr) return {};
  // strlen sets the length, so the text ends at its first zero byte. The result is a string of its
  // own, and the engine may reuse or release its buffer once the call returns.
  return zel::utf8ToUtf16Lossy(std::string_view(utf8, std::strlen(utf8)));
}

// The shared controller, or none before the first initialisation.
std::shared_ptr<zel::ZELNativeKeyboard> controller() {
  // The returned shared_ptr is a copy taken under the instance lock. It keeps the controller alive
  // to the end of the calling function even if another initialisation replaces the shared one
  // meanwhile.
  return zel::ZELNativeKeyboard::getInstance();
}

// Runs one of the engine's calls on the shared controller, if there is one. Memory that runs out
// for it (the engine's text, the request's event, a task it schedules) drops the call, and the
// log names it, since the call returns nothing. The line is built without allocating.
template <class Call>
void onController(const char* name, Call call) noexcept {
  try {
    if (auto c = controller()) call(*c);
  } catch (const std::bad_alloc&) {
    std::array<char, 96> line{};
    std::snprintf(line.data(), line.size(), "Out of memory: %s dropped", name);
    zel::logOutOfMemory(line.data());
  }
}

}  // namespace

extern "C" {

void ZELNativeKeyboard_initialize(
    ZELTextEditUpdateCallback onTextEditUpdate, ZELKeyboardShowCallback onKeyboardShow,
    ZELKeyboardHideCallback onKeyboardHide, ZELKeyboardDoneCallback onKeyboardDone,
    ZELKeyboardNextCallback onKeyboardNext, ZELKeyboardCancelCallback onKeyboardCancel,
    ZELSpecialKeyPressedCallback onKeyboardDelete,
    ZELKeyboardHeightChangedCallback onKeyboardHeightChanged,
    ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged) noexcept {
  // Without a composition callback: the engine registers that one afterwards. Running out of
  // memory part way leaves the previous controller shared.
  try {
    zel::ZELNativeKeyboard::initialize({.onTextEditUpdate = onTextEditUpdate,
                                        .onKeyboardShow = onKeyboardShow,
                                        .onKeyboardHide = onKeyboardHide,
                                        .onKeyboardDone = onKeyboardDone,
                                        .onKeyboardNext = onKeyboardNext,
                                        .onKeyboardCancel = onKeyboardCancel,
                                        .onKeyboardDelete = onKeyboardDelete,
                                        .onKeyboardHeightChanged = onKeyboardHeightChanged,
                                        .onHardwareKeyboardChanged = onHardwareKeyboardChanged});
  } catch (const std::bad_alloc&) {
    zel::logOutOfMemory("Out of memory: ZELNativeKeyboard_initialize dropped");
  }
}

void ZELNativeKeyboard_setCompositionCallback(
    ZELCompositionChangedCallback onCompositionChanged) noexcept {
  onController(__func__,
               [&](zel::ZELNativeKeyboard& c) { c.setCompositionCallback(onCompositionChanged); });
}

void ZELNativeKeyboard_enableUpdates(void) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) { c.enableUpdates(); });
}

void ZELNativeKeyboard_disableUpdates(void) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) { c.disableUpdates(); });
}

void ZELNativeKeyboard_showKeyboard(const char* text, int32_t selectionStart, int32_t selectionEnd,
                                    const char* configurationJSON) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) {
    c.showKeyboard(engineString(text), selectionStart, selectionEnd,
                   engineString(configurationJSON));
  });
}

void ZELNativeKeyboard_hideKeyboard(void) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) { c.hideKeyboard(); });
}

void ZELNativeKeyboard_restoreKeyboard(void) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) { c.restoreKeyboard(); });
}

void ZELNativeKeyboard_updateTextEdit(const char* text, int32_t selectionStart,
                                      int32_t selectionEnd) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) {
    c.updateTextEdit(engineString(text), selectionStart, selectionEnd);
  });
}

void ZELNativeKeyboard_requestTextEditUpdate(void) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) { c.requestTextEditUpdate(); });
}

void ZELNativeKeyboard_enableHardwareKeyboardUpdates(void) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) { c.enableHardwareKeyboardUpdates(); });
}

void ZELNativeKeyboard_disableHardwareKeyboardUpdates(void) noexcept {
  onController(__func__, [&](zel::ZELNativeKeyboard& c) { c.disableHardwareKeyboardUpdates(); });
}

void ZELNativeKeyboard_saveCredentials(const char* domain) noexcept {
  onController(__func__,
               [&](zel::ZELNativeKeyboard& c) { c.saveCredentials(engineString(domain)); });
}

const char* ZELNativeKeyboard_version(void) noexcept { return ZELKEYBOARD_VERSION_STRING; }

// The pointer must come from the malloc family, as free accepts nothing else; null does nothing.
void ZELNativeKeyboard_freeString(char* text) noexcept { std::free(text); }

// Needs no controller, so both conversions can be called before initialisation.
double ZELUtil_pixelToPoints(double pixels) noexcept { return zel::ZELUtil::pixelToPoints(pixels); }

double ZELUtil_pointsToPixels(double points) noexcept {
  return zel::ZELUtil::pointsToPixels(points);
}

}  // extern "C"
