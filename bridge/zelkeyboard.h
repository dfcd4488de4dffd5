/* The keyboard bridge's C ABI, for engines that load libzelkeyboard as a native plugin.
 *
 * Strings from the engine are NUL-terminated UTF-8. A string that is not well-formed UTF-8 is
 * still taken: each ill-formed sequence reads as U+FFFD. A null string reads as an empty one.
 * Selection positions count UTF-16 code units from the start of the text.
 *
 * Call ZELNativeKeyboard_initialize first, on the thread that runs the main loop. Before it,
 * every other ZELNativeKeyboard_ function does nothing, but ZELNativeKeyboard_version and
 * ZELNativeKeyboard_freeString, which need no initialisation (nor do the ZELUtil_ conversions).
 * After it, the other functions may be called from any thread. The callbacks always arrive on
 * the main loop's thread.
 *
 * A text handed to ZELTextEditUpdateCallback belongs to the engine: release it with
 * ZELNativeKeyboard_freeString once read. A null callback is never called.
 *
 * No call ends the process when memory runs out for what it was given: what could not be had is
 * dropped and the log says so. Engine threads that post without pause queue a bounded number of
 * requests (docs/engine.md says which give way).
 */
#ifndef ZELKEYBOARD_H
#define ZELKEYBOARD_H

#include <stdbool.h>
#include <stdint.h>

#include "zelkeyboard_version.h"

#if defined(_WIN32)
#define ZEL_API __declspec(dllexport)
#else
#define ZEL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define ZEL_NOEXCEPT noexcept
extern "C" {
#else
#define ZEL_NOEXCEPT
#endif

typedef void (*ZELTextEditUpdateCallback)(const char* text, int32_t selectionStart,
                                          int32_t selectionEnd);
typedef void (*ZELKeyboardShowCallback)(void);
typedef void (*ZELKeyboardHideCallback)(void);
typedef void (*ZELKeyboardDoneCallback)(void);
typedef void (*ZELKeyboardNextCallback)(void);
typedef void (*ZELKeyboardCancelCallback)(void);
/* keyCode 1 is the delete (backspace) key. */
typedef void (*ZELSpecialKeyPressedCallback)(int32_t keyCode);
typedef void (*ZELKeyboardHeightChangedCallback)(uint64_t pixels);
typedef void (*ZELHardwareKeyboardChangedCallback)(bool connected);
/* The input method's provisional (marked) text, in UTF-16 code units of the last reported
 * text: [start, end), or -1, -1 when no composition is active. */
typedef void (*ZELCompositionChangedCallback)(int32_t start, int32_t end);

/* Makes the shared controller; a later call replaces it. A hardware keyboard already attached
 * is reported through onHardwareKeyboardChanged before this returns. */
ZEL_API void ZELNativeKeyboard_initialize(
    ZELTextEditUpdateCallback onTextEditUpdate, ZELKeyboardShowCallback onKeyboardShow,
    ZELKeyboardHideCallback onKeyboardHide, ZELKeyboardDoneCallback onKeyboardDone,
    ZELKeyboardNextCallback onKeyboardNext, ZELKeyboardCancelCallback onKeyboardCancel,
    ZELSpecialKeyPressedCallback onKeyboardDelete,
    ZELKeyboardHeightChangedCallback onKeyboardHeightChanged,
    ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged) ZEL_NOEXCEPT;

/* Registers the optional composition callback on the current controller; null unregisters it.
 * It is called when the marked range of the input method's composition changes, before the
 * onTextEditUpdate of the same change, and with -1, -1 as soon as the composition ends. While a
 * show or hide request is pending, text changes are not reported, and neither is a new range:
 * it comes with the next reported change. A later ZELNativeKeyboard_initialize starts without
 * one. Without it compositions are handled the same way, only not reported. A callback
 * registered anew is called on the main loop's next turn with the current range when that is
 * not the range a composition callback was last called with (so an engine that unregistered
 * during a composition hears on registering again that it ended). */
ZEL_API void ZELNativeKeyboard_setCompositionCallback(
    ZELCompositionChangedCallback onCompositionChanged) ZEL_NOEXCEPT;

/* Starts and stops the update loop that drives the keyboard (one step every 0.1 s). */
ZEL_API void ZELNativeKeyboard_enableUpdates(void) ZEL_NOEXCEPT;
ZEL_API void ZELNativeKeyboard_disableUpdates(void) ZEL_NOEXCEPT;

/* Brings the keyboard up on the engine's text and selection. configurationJSON is a JSON
 * object of keyboard settings; text that does not parse gives the defaults. */
ZEL_API void ZELNativeKeyboard_showKeyboard(const char* text, int32_t selectionStart,
                                            int32_t selectionEnd,
                                            const char* configurationJSON) ZEL_NOEXCEPT;
ZEL_API void ZELNativeKeyboard_hideKeyboard(void) ZEL_NOEXCEPT;
/* Focuses the current input again, 0.1 s later. */
ZEL_API void ZELNativeKeyboard_restoreKeyboard(void) ZEL_NOEXCEPT;

/* The engine's own change of text and selection; only the newest posted one is applied. */
ZEL_API void ZELNativeKeyboard_updateTextEdit(const char* text, int32_t selectionStart,
                                              int32_t selectionEnd) ZEL_NOEXCEPT;
/* Lends the current input the focus for a few seconds, without a shown or hidden callback. */
ZEL_API void ZELNativeKeyboard_requestTextEditUpdate(void) ZEL_NOEXCEPT;

/* Starts and stops the hardware keyboard check (every 3 s). */
ZEL_API void ZELNativeKeyboard_enableHardwareKeyboardUpdates(void) ZEL_NOEXCEPT;
ZEL_API void ZELNativeKeyboard_disableHardwareKeyboardUpdates(void) ZEL_NOEXCEPT;

/* Saves the user name and password typed into the autofill inputs for the domain. */
ZEL_API void ZELNativeKeyboard_saveCredentials(const char* domain) ZEL_NOEXCEPT;

/* Releases a text that a callback handed to the engine. Null does nothing. Needs no
 * initialisation. */
ZEL_API void ZELNativeKeyboard_freeString(char* text) ZEL_NOEXCEPT;

/* The library's version, "MAJOR.MINOR.PATCH": a static string, not to be freed. An engine can
 * compare it with ZELKEYBOARD_VERSION_STRING to check that the header it was compiled against
 * matches the library it loaded. Needs no initialisation. */
ZEL_API const char* ZELNativeKeyboard_version(void) ZEL_NOEXCEPT;

/* Conversions between pixels and points for the current device. They need no
 * initialisation. */
ZEL_API double ZELUtil_pixelToPoints(double pixels) ZEL_NOEXCEPT;
ZEL_API double ZELUtil_pointsToPixels(double points) ZEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ZELKEYBOARD_H */
