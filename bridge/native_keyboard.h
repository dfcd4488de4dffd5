#pragma once
// ZELNativeKeyboard: the controller between the engine and the system keyboard.
//
// One shared instance, made by initialize(); a later initialize() replaces it. Engine-facing
// operations may be called from any thread: show, hide and text-edit requests only queue an
// event; flag changes hop to the main thread. Everything else runs on the main thread, and says
// so to clang's analysis: the main thread's state is ZEL_GUARDED_BY(mainThread), the operations
// on it ZEL_REQUIRES(mainThread), and where the platform calls in (delegates, notifications,
// main-queue tasks) the capability is asserted (platform/foundation/main_thread.h).
//
// The operations are spread over one source file per concern: native_keyboard.cpp (core and
// update loop), show_hide.cpp, text_sync.cpp, keyboard_metrics.cpp (height and visibility),
// dismissal.cpp (a hiding the engine did not ask for), hardware_keyboard.cpp, autofill.cpp.
// The engine reaches them through the C ABI (c_api.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/events.h"
#include "bridge/repeating_step.h"
#include "bridge/request_step.h"
#include "bridge/threadsafe_queue.h"
#include "bridge/unity_callback.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/main_thread.h"
#include "platform/foundation/mutex.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "validation/edit_model.h"
#include "views/multiline_view.h"
#include "views/single_line_view.h"

namespace zel {

class ZELTextValidator;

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

// Whether an input of this autofill type takes a password (Password, NewPassword).
bool autofillTypeTakesPassword(int64_t autofillType);

using AutofillViewMap = std::map<int64_t, std::shared_ptr<ZELSingleLineView>>;

// The view the last should-change question came from, and what it was about.
struct ZELAskedEdit {
  const UITextInput* view = nullptr;  // compared only
  ZELEditQuestion question;
};

// A composition in progress on a view, with its origin: the text and selection just before its
// first marked text.
struct ZELComposition {
  const UITextInput* view = nullptr;  // compared only
  ZELCompositionOrigin origin;
};

// An edit the character limit cuts, let through whole: a typed edit keeps only its first
// insertedLength units once it has gone in, an input method's first marked text all of them, as
// provisional text does not count.
struct ZELPendingCut {
  const UITextInput* view = nullptr;  // compared only
  std::size_t location = 0;
  std::u16string replacement;
  std::size_t insertedLength = 0;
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
  // A new controller calling the engine through callbacks, set up by initWithOnTextEditUpdate,
  // which makes it the shared instance once it is whole (before the first hardware keyboard
  // check), releasing the previous one. Main thread.
  static void initialize(const ZELEngineCallbacks& callbacks);
  // None before the first initialisation. Safe from any thread.
  static std::shared_ptr<ZELNativeKeyboard> getInstance();

  // --- The engine's requests: any thread --------------------------------------------------
  void enableUpdates();
  void disableUpdates();
  void showKeyboard(const std::u16string& text, int32_t selectionStartPosition,
                    int32_t selectionEndPosition, const std::u16string& configurationJSON);
  void hideKeyboard();
  void restoreKeyboard();
  void updateTextEdit(const std::u16string& text, int32_t selectionStartPosition,
                      int32_t selectionEndPosition);
  void requestTextEditUpdate();
  // Registers the engine's optional composition callback, or none, at once: the main thread
  // reads the newest. A callback set anew hears the composition's current range on a later turn
  // of the main queue when it is not what a composition callback was last told.
  void setCompositionCallback(ZELCompositionChangedCallback onCompositionChanged);
  void enableHardwareKeyboardUpdates();
  void disableHardwareKeyboardUpdates();
  void saveCredentials(const std::u16string& domain);

  // --- The views' delegate and target: main thread (text_sync.cpp, dismissal.cpp) ----------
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

  // --- Observed from outside: the state for a trace, the queue for checks of its chain. Main
  // thread, but for the queue, which stays the same for the controller's whole life.
  KeyboardState keyboardState() const {
    mainThread.assertHeld();
    return state_;
  }
  const std::shared_ptr<ZELThreadsafeQueue>& unityEventQueue() const { return unityEventQueue_; }
  // Whether the current view takes a password: secure entry, or an autofill view for a password
  // whose configuration did not ask for secure entry. A watcher outside the app (the simulator's
  // trace) never shows text from there, focused or not (autofill.cpp).
  bool currentViewTakesPassword() const;

 private:
  friend class ZELNativeKeyboardTestSeam;  // how the tests reach what follows

  static constexpr float kUpdateInterval = 0.1f;
  static constexpr float kHardwareKeyboardPollInterval = 3.0f;
  // Credential saves from engine threads waiting for their hop to the main thread, each domain
  // once; far more than a game saves for at once.
  static constexpr std::size_t kMostWaitingSaves = 64;

  // Enables or disables one of the loops as the engine asks: at once on the main thread, with
  // whatever other threads asked before; from another thread through one task, however many
  // requests come before it runs.
  void requestLoop(ZELRepeatingStep ZELNativeKeyboard::*loop, bool enable);
  // A request of one kind (restoreRequests_, lentFocusRequests_) whose step runs `delay` seconds
  // after the call: at most one step of the kind waits, which takes the requests made meanwhile
  // (ZELRequestStep). The step captures nothing.
  void requestStep(ZELRequestStep ZELNativeKeyboard::*kind, float delay,
                   void (*step)(ZELNativeKeyboard&));
  // Schedules the kind's waiting step for deadline, and once it has run, the one that stands for
  // the newest request made meanwhile.
  void runRequestStep(ZELRequestStep ZELNativeKeyboard::*kind, dispatch_time_t deadline,
                      void (*step)(ZELNativeKeyboard&));
  // Runs a step of this controller's own on the main thread after delay seconds (runOwnStepAt).
  void runOwnStep(float delay, std::function<void(ZELNativeKeyboard&)> step,
                  std::function<void()> unrun = {});
  // Runs a step of this controller's own on the main thread at deadline, holding the controller
  // until then; once a later initialisation has replaced it, the step does nothing. unrun, when
  // given, is called in its place whenever it does not run to its end: it could not be posted
  // (the exception goes on to the caller), it threw, the controller was replaced, or the main
  // queue let its tasks go.
  void runOwnStepAt(dispatch_time_t deadline, std::function<void(ZELNativeKeyboard&)> step,
                    std::function<void()> unrun = {});
  // Called on the controller being replaced: from here on it calls nothing. It leaves the
  // notifications and its views, which stay in their window without a delegate or a target, and
  // a view of its that has the focus gives it up, so the keyboard does not stay on an input
  // nobody hears. Replaced from inside an engine callback, it does nothing more once the
  // callback returns.
  void retire() ZEL_REQUIRES(mainThread);

  // --- Core and update loop (native_keyboard.cpp) -----------------------------------------
  void initWithOnTextEditUpdate(const ZELEngineCallbacks& callbacks) ZEL_REQUIRES(mainThread);
  // The update step: the loop's one step, then its re-arming. Like the poll step it captures
  // nothing and acts on the shared instance.
  static void updateStep();
  void update() ZEL_REQUIRES(mainThread);
  // The oldest queued event; with a mark (ZELThreadsafeQueue::enqueuedCount), only one posted
  // before it or on the main thread.
  std::shared_ptr<ZELIUnityEvent> popEvent(uint64_t mark = UINT64_MAX) ZEL_REQUIRES(mainThread);
  // Hidden views are 250 x 50 points, wholly left of the window's visible area, one below the
  // other: each takes viewY as its y, and parking it lowers viewY by its height.
  CGRect nextHiddenViewFrame() const ZEL_REQUIRES(mainThread);
  // Adds the view to the window, when there is one, and lowers viewY.
  void parkHiddenView(const std::shared_ptr<UIView>& view) ZEL_REQUIRES(mainThread);

  // --- Showing, configuring and hiding (show_hide.cpp) ------------------------------------
  void processKeyboardShowEvent(const std::shared_ptr<ZELKeyboardShowEvent>& event)
      ZEL_REQUIRES(mainThread);
  void processKeyboardHideEvent(const std::shared_ptr<ZELKeyboardHideEvent>& event)
      ZEL_REQUIRES(mainThread);
  void determineCurrentView(int64_t autofillType) ZEL_REQUIRES(mainThread);
  void configureKeyboardType(const ZELKeyboardShowEvent& event) ZEL_REQUIRES(mainThread);

  // --- Text edit synchronisation (text_sync.cpp) ------------------------------------------
  void processTextEditUpdateEvent(const std::shared_ptr<ZELTextEditUpdateEvent>& event)
      ZEL_REQUIRES(mainThread);
  void applyTextEditUpdate(const std::u16string& text, int32_t selectionStartPosition,
                           int32_t selectionEndPosition, bool forced) ZEL_REQUIRES(mainThread);
  // The text sync below serves both kinds of view alike: Input is UITextField or UITextView.
  // The editing model under the configuration in force: Return, the emoji filter, the limit.
  ZELEditModel editModel() const ZEL_REQUIRES(mainThread);
  // Both views' should-change question: the model's answer; an edit to cut goes in whole, and
  // the change handling cuts it.
  template <class Input>
  bool shouldChange(Input& view, NSRange range, const std::u16string& replacement)
      ZEL_REQUIRES(mainThread);
  // Both views' change handling; placeCaret puts a caret at an offset and may raise.
  template <class Input, class PlaceCaret>
  void handleChange(Input& view, PlaceCaret placeCaret) ZEL_REQUIRES(mainThread);
  // Follows the view's composition: starts it when marked text appears, and hands back the one
  // that has just ended.
  template <class Input>
  std::optional<ZELComposition> followComposition(const Input& view) ZEL_REQUIRES(mainThread);
  // Judges what an ended composition left in the view as one paste over the range it replaced
  // in the text from before it, and applies the answer: the commit kept, cut to fit, or the
  // text and selection from before the composition back (refused, or Return).
  template <class Input>
  ZELEditAction settleCommit(Input& view, const ZELComposition& composition)
      ZEL_REQUIRES(mainThread);
  // Takes out what did not fit of an edit that went in whole: of the `length` units it left at
  // location, those after the first `kept`. One edit within the one being handled, so that both
  // are one undo step, with the caret after what stays; the handling of the first goes on.
  template <class Input>
  void cutToFit(Input& view, std::size_t location, std::size_t kept, std::size_t length)
      ZEL_REQUIRES(mainThread);
  // Tells the engine the text and selection the view has, and keeps them as the last exchanged.
  template <class Input>
  void reportText(const Input& view) ZEL_REQUIRES(mainThread);
  // Tells the engine the marked range (none: -1, -1) when it differs from the last one told.
  void reportComposition(const std::u16string& text, const std::optional<UITextRange>& marked)
      ZEL_REQUIRES(mainThread);
  // Copies into the buffer lastText already holds, so that storing each keystroke's text
  // allocates nothing once the buffer is large enough.
  void assignLastText(const std::u16string& text) ZEL_REQUIRES(mainThread);

  // --- Keyboard height and visibility (keyboard_metrics.cpp) ------------------------------
  void onKeyboardDidShow(const NSNotification& notification);
  void onKeyboardDidHide(const NSNotification& notification);
  void onKeyboardDidChangeFrame(const NSNotification& notification);
  int32_t getKeyboardHeight(const NSNotification& notification) ZEL_REQUIRES(mainThread);
  void checkKeyboardVisible(const NSNotification& notification) ZEL_REQUIRES(mainThread);
  void updateKeyboardVisibility() ZEL_REQUIRES(mainThread);
  void updateKeyboardHeight() ZEL_REQUIRES(mainThread);

  // --- The user's dismissal of the keyboard (dismissal.cpp) -------------------------------
  void onKeyboardWillHide(const NSNotification& notification);

  // --- Hardware keyboard (hardware_keyboard.cpp) ------------------------------------------
  void updateHardwareKeyboardConnectivity() ZEL_REQUIRES(mainThread);
  bool isHardwareKeyboardConnected();
  // The poll step: one check, then the poll's re-arming.
  static void hardwareKeyboardPollStep();

  // --- Autofill views and credential saving (autofill.cpp) --------------------------------
  std::shared_ptr<ZELSingleLineView> getViewForAutofill(int64_t autofillType)
      ZEL_REQUIRES(mainThread);
  void saveCredentialsOnMainThread(const std::u16string& domain) ZEL_REQUIRES(mainThread);

  // --- Fields, in declared order ----------------------------------------------------------
  // From initialisation on, the queue, the callbacks, the text validator, both hidden views and
  // the current view are always there; the window may be none (no key window then). All of them
  // are the main thread's but the queue, which initialisation sets before the controller is
  // shared and engine threads then post to.
  std::shared_ptr<ZELThreadsafeQueue> unityEventQueue_;
  std::shared_ptr<ZELIUnityEvent> currentEvent_ ZEL_GUARDED_BY(mainThread);
  // Set before the controller is shared, like the queue; its calls of the engine are the main
  // thread's, and the composition callback is registered through it from any thread.
  std::shared_ptr<ZELUnityCallback> unityCallback_;
  // The two loops: their flags are the main thread's, and other threads ask for changes through
  // request() (requestLoop).
  ZELRepeatingStep updateLoop_{&ZELNativeKeyboard::updateStep, kUpdateInterval};
  ZELRepeatingStep hardwareKeyboardPoll_{&ZELNativeKeyboard::hardwareKeyboardPollStep,
                                         kHardwareKeyboardPollInterval};
  std::shared_ptr<UIWindow> window_ ZEL_GUARDED_BY(mainThread);
  AutofillViewMap autofillViews_ ZEL_GUARDED_BY(mainThread);
  int32_t viewY_ ZEL_GUARDED_BY(mainThread) = 0;
  std::shared_ptr<ZELSingleLineView> singleLineView_ ZEL_GUARDED_BY(mainThread);
  std::shared_ptr<ZELMultilineView> multilineView_ ZEL_GUARDED_BY(mainThread);
  std::shared_ptr<ZELInputView> currentView_ ZEL_GUARDED_BY(mainThread);
  UIBarButtonItemGroups originalLeadingBarButtonGroups_ ZEL_GUARDED_BY(mainThread);
  UIBarButtonItemGroups originalTrailingBarButtonGroups_ ZEL_GUARDED_BY(mainThread);
  int32_t characterValidation_ ZEL_GUARDED_BY(mainThread) = 0;
  bool emojisAllowed_ ZEL_GUARDED_BY(mainThread) = false;
  bool multiline_ ZEL_GUARDED_BY(mainThread) = false;
  KeyboardState state_ ZEL_GUARDED_BY(mainThread) = KeyboardState::Hidden;
  uint64_t lastKeyboardHeight_ ZEL_GUARDED_BY(mainThread) = 0;
  bool keyboardVisible_ ZEL_GUARDED_BY(mainThread) = false;
  bool hardwareKeyboardConnected_ ZEL_GUARDED_BY(mainThread) = false;
  std::shared_ptr<ZELTextValidator> textValidator_ ZEL_GUARDED_BY(mainThread);
  uint64_t characterLimit_ ZEL_GUARDED_BY(mainThread) = 0;
  int32_t lineType_ ZEL_GUARDED_BY(mainThread) = 0;
  uint64_t currentKeyboardHeight_ ZEL_GUARDED_BY(mainThread) = 0;
  double visibleStartTime_ ZEL_GUARDED_BY(mainThread) = 0;
  double pendingStartTime_ ZEL_GUARDED_BY(mainThread) = 0;
  std::optional<std::u16string> lastText_ ZEL_GUARDED_BY(mainThread);
  int32_t lastSelectionStartPosition_ ZEL_GUARDED_BY(mainThread) = 0;
  int32_t lastSelectionEndPosition_ ZEL_GUARDED_BY(mainThread) = 0;
  ZELCompositionRange lastCompositionRange_ ZEL_GUARDED_BY(mainThread);
  std::optional<ZELComposition> composition_ ZEL_GUARDED_BY(mainThread);
  ZELAskedEdit lastAskedEdit_ ZEL_GUARDED_BY(mainThread);
  std::optional<ZELPendingCut> pendingCut_ ZEL_GUARDED_BY(mainThread);
  // A cut (cutToFit) is under way: the views' questions and changes are its own.
  bool cutting_ ZEL_GUARDED_BY(mainThread) = false;
  // A later initialisation replaced this controller (retire).
  bool retired_ ZEL_GUARDED_BY(mainThread) = false;
  // Engine requests waiting for their steps, bounded each kind on its own, so that a flood of
  // one gives up none of another: restores and lent focuses (requestStep), and credential saves
  // from engine threads (saveCredentials), each distinct domain once, oldest first, up to
  // kMostWaitingSaves. Any thread.
  ZELRequestStep restoreRequests_;
  ZELRequestStep lentFocusRequests_;
  Mutex waitingSavesLock_;
  std::vector<std::u16string> waitingSaves_ ZEL_GUARDED_BY(waitingSavesLock_);
};

}  // namespace zel
