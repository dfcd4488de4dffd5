#pragma once
// ZELNativeKeyboard: the controller between the engine and the system keyboard.
//
// One shared instance, made by initialize(); a later initialize() replaces it. Engine-facing
// operations may be called from any thread: show, hide and text-edit requests only queue an
// event; flag changes hop to the main thread. Everything else runs on the main thread.
//
// The operations are spread over one source file per concern: native_keyboard.cpp (core and
// update loop), show_hide.cpp, text_sync.cpp, keyboard_metrics.cpp, autofill.cpp.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/events.h"
#include "bridge/threadsafe_queue.h"
#include "bridge/unity_callback.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/property.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "views/multiline_view.h"
#include "views/single_line_view.h"

namespace zel {

class ZELTextValidator;
class UIViewController;

enum class KeyboardState : int32_t {
  Hidden = 0,
  PendingShow = 1,
  Shown = 2,
  PendingHide = 3,
  SwitchingView = 4,
};

enum class AutofillType : int64_t {
  None = 0,
  Username = 1,
  Password = 2,
  NewPassword = 3,
  OneTimeCode = 4,
  Name = 5,
  GivenName = 6,
  MiddleName = 7,
  FamilyName = 8,
  Location = 9,
  FullStreetAddress = 10,
  StreetAddressLine1 = 11,
  StreetAddressLine2 = 12,
  AddressCity = 13,
  AddressState = 14,
  AddressCityAndState = 15,
  CountryName = 16,
  PostalCode = 17,
  TelephoneNumber = 18,
};

using AutofillViewMap = std::map<int64_t, std::shared_ptr<ZELSingleLineView>>;

// A marked range as the engine hears it, in UTF-16 units; -1, -1 when no composition is active.
struct ZELCompositionRange {
  int32_t start = -1, end = -1;
  friend bool operator==(const ZELCompositionRange&, const ZELCompositionRange&) = default;
};

// What a view's should-change question was about: the range, the units it would replace and
// the selection then. The question before a composition's first marked text tells what the
// text was before the composition.
struct ZELAskedEdit {
  const UITextInputView* view = nullptr;  // compared only
  NSRange range;
  std::u16string replaced;
  int32_t selectionStart = 0, selectionEnd = 0;
};

// A composition in progress: the view's text and selection just before its first marked text,
// and the range of that text the composition replaces.
struct ZELComposition {
  const UITextInputView* view = nullptr;  // compared only
  std::u16string textBefore;
  int32_t selectionStart = 0, selectionEnd = 0;
  NSRange replaced;
};

class ZELNativeKeyboard : public std::enable_shared_from_this<ZELNativeKeyboard>,
                          public UITextFieldDelegate,
                          public UITextViewDelegate,
                          public ZELSingleLineViewDelegate,
                          public ZELMultilineViewDelegate {
 public:
  ZELNativeKeyboard();  // every field at its zero value
  ~ZELNativeKeyboard() override;

  // --- Class operations -------------------------------------------------------------------
  // initialize:onKeyboardShow:...: a new controller, set up by initWithOnTextEditUpdate:...,
  // which makes it the shared instance once it is whole (before the first hardware keyboard
  // check), releasing the previous one. Main thread.
  static void initialize(ZELTextEditUpdateCallback onTextEditUpdate,
                         ZELKeyboardShowCallback onKeyboardShow,
                         ZELKeyboardHideCallback onKeyboardHide,
                         ZELKeyboardDoneCallback onKeyboardDone,
                         ZELKeyboardNextCallback onKeyboardNext,
                         ZELKeyboardCancelCallback onKeyboardCancel,
                         ZELSpecialKeyPressedCallback onKeyboardDelete,
                         ZELKeyboardHeightChangedCallback onKeyboardHeightChanged,
                         ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged);
  // None before the first initialisation. Safe from any thread.
  static std::shared_ptr<ZELNativeKeyboard> getInstance();

  // --- Core and update loop (native_keyboard.cpp) -----------------------------------------
  void initWithOnTextEditUpdate(ZELTextEditUpdateCallback onTextEditUpdate,
                                ZELKeyboardShowCallback onKeyboardShow,
                                ZELKeyboardHideCallback onKeyboardHide,
                                ZELKeyboardDoneCallback onKeyboardDone,
                                ZELKeyboardNextCallback onKeyboardNext,
                                ZELKeyboardCancelCallback onKeyboardCancel,
                                ZELSpecialKeyPressedCallback onKeyboardDelete,
                                ZELKeyboardHeightChangedCallback onKeyboardHeightChanged,
                                ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged);
  void enableUpdates();   // any thread
  void disableUpdates();  // any thread
  void update();
  // The oldest queued event; with a mark (ZELThreadsafeQueue::enqueuedCount), only one posted
  // before it or on the main thread.
  std::shared_ptr<ZELIUnityEvent> popEvent(uint64_t mark = UINT64_MAX);

  // --- Showing, configuring and hiding (show_hide.cpp) ------------------------------------
  void showKeyboard(const std::u16string& text, int32_t selectionStartPosition,
                    int32_t selectionEndPosition, const std::u16string& configurationJSON);
  void hideKeyboard();
  void restoreKeyboard();
  void processKeyboardShowEvent(const std::shared_ptr<ZELKeyboardShowEvent>& event);
  void processKeyboardHideEvent(const std::shared_ptr<ZELKeyboardHideEvent>& event);
  void determineCurrentView(int64_t autofillType);
  void configureKeyboardType(const ZELKeyboardShowEvent& event);

  // --- Text edit synchronisation (text_sync.cpp) ------------------------------------------
  void updateTextEdit(const std::u16string& text, int32_t selectionStartPosition,
                      int32_t selectionEndPosition);
  void requestTextEditUpdate();
  void processTextEditUpdateEvent(const std::shared_ptr<ZELTextEditUpdateEvent>& event);
  void applyTextEditUpdate(const std::u16string& text, int32_t selectionStartPosition,
                           int32_t selectionEndPosition, bool forced);
  void setNewestTextEditUpdateEventSafe(std::shared_ptr<ZELTextEditUpdateEvent> event);
  std::shared_ptr<ZELTextEditUpdateEvent> getNewestTextEditUpdateEventSafe();

  bool textFieldShouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                              const std::u16string& replacementString) override;
  bool textViewShouldChangeTextInRange(UITextView& textView, NSRange range,
                                       const std::u16string& replacementText) override;
  void textFieldDidChange(UITextField& textField);  // editing-changed target
  void textViewDidChange(UITextView& textView) override;
  void textFieldDidBeginEditing(UITextField& textField) override;
  void textViewDidBeginEditing(UITextView& textView) override;
  void textViewDidEndEditing(UITextView& textView) override;
  void textFieldDidEndEditing(UITextField& textField) override;
  void textFieldDidDelete() override;  // both views' delegate

  // Registers the engine's optional composition callback, or none. Any thread.
  void setCompositionCallback(ZELCompositionChangedCallback onCompositionChanged);
  // Tells the engine the view's marked range when it differs from the last one told.
  void reportComposition(const UITextInputView& view);

  // --- Keyboard height, visibility and hardware keyboard (keyboard_metrics.cpp) -----------
  void onKeyboardDidShow(const NSNotification& notification);
  void onKeyboardDidHide(const NSNotification& notification);
  void onKeyboardDidChangeFrame(const NSNotification& notification);
  void onKeyboardWillHide(const NSNotification& notification);
  int32_t getKeyboardHeight(const NSNotification& notification);
  void checkKeyboardVisible(const NSNotification& notification);
  void updateKeyboardVisibility();
  void updateKeyboardHeight();
  void updateHardwareKeyboardConnectivity();
  bool isHardwareKeyboardConnected();
  void enableHardwareKeyboardUpdates();   // any thread
  void disableHardwareKeyboardUpdates();  // any thread
  // The poll step held in hardwareKeyboardUpdateHandler: captures nothing, acts on the shared
  // instance, re-arms itself every 3.0 s until the poll is disabled.
  static void hardwareKeyboardPollStep();

  // Hidden views are 250 x 50 points, wholly left of the window's visible area, one below the
  // other: each takes viewY as its y, and parking it lowers viewY by its height.
  CGRect nextHiddenViewFrame() const;
  // Adds the view to the window, when there is one, and lowers viewY.
  void parkHiddenView(const std::shared_ptr<UIView>& view);

  // --- Autofill views and credential saving (autofill.cpp) --------------------------------
  std::shared_ptr<ZELSingleLineView> getViewForAutofill(int64_t autofillType);
  void saveCredentials(const std::u16string& domain);  // any thread

  // --- Fields, in declared order ----------------------------------------------------------
  ZEL_PROPERTY(std::shared_ptr<ZELThreadsafeQueue>, unityEventQueue, UnityEventQueue);
  ZEL_PROPERTY(std::shared_ptr<ZELIUnityEvent>, currentEvent, CurrentEvent);
  ZEL_PROPERTY(std::shared_ptr<ZELUnityCallback>, unityCallback, UnityCallback);
  ZEL_PROPERTY(bool, updatesEnabled, UpdatesEnabled);
  ZEL_PROPERTY(bool, cancelUpdateWhenDone, CancelUpdateWhenDone);
  ZEL_PROPERTY(bool, hardwareKeyboardUpdatesEnabled, HardwareKeyboardUpdatesEnabled);
  ZEL_PROPERTY(bool, cancelHardwareKeyboardUpdateWhenDone, CancelHardwareKeyboardUpdateWhenDone);
  ZEL_PROPERTY(std::shared_ptr<UIWindow>, window, Window);
  ZEL_PROPERTY(AutofillViewMap, autofillViews, AutofillViews);
  ZEL_PROPERTY(int32_t, viewY, ViewY);
  ZEL_PROPERTY(std::shared_ptr<ZELSingleLineView>, singleLineView, SingleLineView);
  ZEL_PROPERTY(std::shared_ptr<ZELMultilineView>, multilineView, MultilineView);
  ZEL_PROPERTY(std::shared_ptr<ZELInputView>, currentView, CurrentView);
  ZEL_PROPERTY(UIBarButtonItemGroups, originalLeadingBarButtonGroups,
               OriginalLeadingBarButtonGroups);
  ZEL_PROPERTY(UIBarButtonItemGroups, originalTrailingBarButtonGroups,
               OriginalTrailingBarButtonGroups);
  ZEL_PROPERTY(int32_t, characterValidation, CharacterValidation);
  ZEL_PROPERTY(bool, emojisAllowed, EmojisAllowed);
  ZEL_PROPERTY(bool, multiline, Multiline);
  ZEL_PROPERTY(int32_t, state, State);
  ZEL_PROPERTY(uint64_t, lastKeyboardHeight, LastKeyboardHeight);
  ZEL_PROPERTY(bool, keyboardVisible, KeyboardVisible);
  ZEL_PROPERTY(bool, hardwareKeyboardConnected, HardwareKeyboardConnected);
  ZEL_PROPERTY(std::shared_ptr<ZELTextValidator>, textValidator, TextValidator);
  ZEL_PROPERTY(std::weak_ptr<UIViewController>, presentingViewController, PresentingViewController);
  ZEL_PROPERTY(std::function<void()>, updateHandler, UpdateHandler);
  ZEL_PROPERTY(std::function<void()>, hardwareKeyboardUpdateHandler, HardwareKeyboardUpdateHandler);
  ZEL_PROPERTY(uint64_t, characterLimit, CharacterLimit);
  ZEL_PROPERTY(int32_t, lineType, LineType);
  ZEL_PROPERTY(uint64_t, currentKeyboardHeight, CurrentKeyboardHeight);
  ZEL_PROPERTY(double, visibleStartTime, VisibleStartTime);
  ZEL_PROPERTY(double, pendingStartTime, PendingStartTime);
  ZEL_PROPERTY(std::optional<std::u16string>, lastText, LastText);
  ZEL_PROPERTY(int32_t, lastSelectionStartPosition, LastSelectionStartPosition);
  ZEL_PROPERTY(int32_t, lastSelectionEndPosition, LastSelectionEndPosition);
  ZEL_PROPERTY(ZELCompositionRange, lastCompositionRange, LastCompositionRange);
  ZEL_PROPERTY(std::optional<ZELComposition>, composition, Composition);
  ZEL_PROPERTY(ZELAskedEdit, lastAskedEdit, LastAskedEdit);
  // newestTextEditUpdateEventSafe is read and written only under newestTextEditUpdateLock,
  // through setNewestTextEditUpdateEventSafe / getNewestTextEditUpdateEventSafe.
 private:
  std::shared_ptr<ZELTextEditUpdateEvent> newestTextEditUpdateEventSafe_;
  std::mutex newestTextEditUpdateLock_;

 public:
  KeyboardState keyboardState() const { return static_cast<KeyboardState>(state_); }
  void setKeyboardState(KeyboardState s) { setState(static_cast<int32_t>(s)); }
  // setLastText that copies into the buffer lastText already holds, so that storing each
  // keystroke's text allocates nothing once the buffer is large enough.
  void assignLastText(const std::u16string& text) {
    if (lastText_) {
      lastText_->assign(text);
    } else {
      lastText_.emplace(text);
    }
  }
};

// Runs change on the main thread: at once when called there, otherwise on a later turn of the
// main queue, holding the controller until then. The flags and views that engine-facing
// operations touch are read by main-thread steps, so they change there too.
void performOnMainThread(ZELNativeKeyboard& keyboard,
                         std::function<void(ZELNativeKeyboard&)> change);

}  // namespace zel
