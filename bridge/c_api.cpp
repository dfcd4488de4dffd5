// The engine-facing C ABI over the shared controller.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bridge/native_keyboard.h"
#include "bridge/zelkeyboard.h"
#include "platform/foundation/utf.h"
#include "validation/util.h"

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

}  // namespace

extern "C" {

// Must run on the main thread, which the controller's setup asserts. onHardwareKeyboardChanged may
// be called before this function returns, because setup ends with a first hardware check and
// reports a keyboard already connected. noexcept, here and below, means an escaping exception ends
// the process instead of unwinding into the engine.
void ZELNativeKeyboard_initialize(
    ZELTextEditUpdateCallback onTextEditUpdate, ZELKeyboardShowCallback onKeyboardShow,
    ZELKeyboardHideCallback onKeyboardHide, ZELKeyboardDoneCallback onKeyboardDone,
    ZELKeyboardNextCallback onKeyboardNext, ZELKeyboardCancelCallback onKeyboardCancel,
    ZELSpecialKeyPressedCallback onKeyboardDelete,
    ZELKeyboardHeightChangedCallback onKeyboardHeightChanged,
    ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged) noexcept {
  // Without a composition callback: the engine registers that one afterwards.
  zel::ZELNativeKeyboard::initialize({.onTextEditUpdate = onTextEditUpdate,
                                      .onKeyboardShow = onKeyboardShow,
                                      .onKeyboardHide = onKeyboardHide,
                                      .onKeyboardDone = onKeyboardDone,
                                      .onKeyboardNext = onKeyboardNext,
                                      .onKeyboardCancel = onKeyboardCancel,
                                      .onKeyboardDelete = onKeyboardDelete,
                                      .onKeyboardHeightChanged = onKeyboardHeightChanged,
                                      .onHardwareKeyboardChanged = onHardwareKeyboardChanged});
}

void ZELNativeKeyboard_setCompositionCallback(
    ZELCompositionChangedCallback onCompositionChanged) noexcept {
  // Before the first initialisation there is no controller and the registration is dropped, not
  // remembered. A later initialisation builds a new controller without this callback, so it has to
  // be registered again.
  if (auto c = controller()) c->setCompositionCallback(onCompositionChanged);
}

void ZELNativeKeyboard_enableUpdates(void) noexcept {
  if (auto c = controller()) c->enableUpdates();
}

void ZELNativeKeyboard_disableUpdates(void) noexcept {
  // Stopping is not immediate: the loop keeps stepping until the queue is empty and no event is
  // current.
  if (auto c = controller()) c->disableUpdates();
}

void ZELNativeKeyboard_showKeyboard(const char* text, int32_t selectionStart, int32_t selectionEnd,
                                    const char* configurationJSON) noexcept {
  // The text changes from UTF-8 to UTF-16 here but the selection offsets pass through as given, so
  // they must not be byte offsets: "é" is two bytes but one UTF-16 unit, and a caret after it is
  // 1, not 2.
  if (auto c = controller()) {
    c->showKeyboard(engineString(text), selectionStart, selectionEnd,
                    engineString(configurationJSON));
  }
}

void ZELNativeKeyboard_hideKeyboard(void) noexcept {
  // Only queues an event; the keyboard goes in a later update step, so it may still be visible
  // when this returns.
  if (auto c = controller()) c->hideKeyboard();
}

void ZELNativeKeyboard_restoreKeyboard(void) noexcept {
  if (auto c = controller()) c->restoreKeyboard();
}

void ZELNativeKeyboard_updateTextEdit(const char* text, int32_t selectionStart,
                                      int32_t selectionEnd) noexcept {
  if (auto c = controller()) c->updateTextEdit(engineString(text), selectionStart, selectionEnd);
}

void ZELNativeKeyboard_requestTextEditUpdate(void) noexcept {
  if (auto c = controller()) c->requestTextEditUpdate();
}

void ZELNativeKeyboard_enableHardwareKeyboardUpdates(void) noexcept {
  if (auto c = controller()) c->enableHardwareKeyboardUpdates();
}

void ZELNativeKeyboard_disableHardwareKeyboardUpdates(void) noexcept {
  if (auto c = controller()) c->disableHardwareKeyboardUpdates();
}

void ZELNativeKeyboard_saveCredentials(const char* domain) noexcept {
  if (auto c = controller()) c->saveCredentials(engineString(domain));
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
