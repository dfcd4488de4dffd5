#pragma once
// BridgeTest: a freshly initialised bridge on the virtual clock, with the engine's nine callbacks
// recorded in order, and a simulated user acting on the focused input.

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/native_keyboard.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/mutex.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/utf.h"
#include "platform/headless/credential_store.h"
#include "platform/headless/device.h"
#include "platform/headless/log_sink.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/text_view.h"
#include "tests/bridge/native_keyboard_test_seam.h"

namespace zel::testing {

// One call of an engine callback. Only the fields that the callback takes are set.
struct EngineCall {
  std::string name;  // "textEditUpdate", "keyboardShow", ..., "hardwareKeyboardChanged"
  std::string text;  // UTF-8, as the engine received it
  int32_t start = 0, end = 0;
  int32_t keyCode = 0;
  uint64_t pixels = 0;
  bool connected = false;
  double time = 0;  // virtual seconds since the fixture's SetUp
};

struct EngineRecorder {
  Mutex mutex;
  std::vector<EngineCall> calls ZEL_GUARDED_BY(mutex);
  int64_t origin ZEL_GUARDED_BY(mutex) = 0;  // MainLoop::main().now() at SetUp

  void record(EngineCall call) {
    MutexLock lock(mutex);
    call.time = double(MainLoop::main().now() - origin) / double(NSEC_PER_SEC);
    calls.push_back(std::move(call));
  }
};

inline EngineRecorder& engine() {
  static EngineRecorder recorder;
  return recorder;
}

// Virtual seconds since the fixture's SetUp.
inline double secondsSinceSetUp() {
  MutexLock lock(engine().mutex);
  return double(MainLoop::main().now() - engine().origin) / double(NSEC_PER_SEC);
}

namespace callbacks {
inline EngineCall named(std::string name) {
  EngineCall c;
  c.name = std::move(name);
  return c;
}
inline void textEditUpdate(const char* text, int32_t start, int32_t end) {
  EngineCall c = named("textEditUpdate");
  c.text = text;
  c.start = start;
  c.end = end;
  std::free(const_cast<char*>(text));  // the buffer is the engine's
  engine().record(std::move(c));
}
inline void keyboardShow() { engine().record(named("keyboardShow")); }
inline void keyboardHide() { engine().record(named("keyboardHide")); }
inline void keyboardDone() { engine().record(named("keyboardDone")); }
inline void keyboardNext() { engine().record(named("keyboardNext")); }
inline void keyboardCancel() { engine().record(named("keyboardCancel")); }
inline void specialKeyPressed(int32_t keyCode) {
  EngineCall c = named("specialKeyPressed");
  c.keyCode = keyCode;
  engine().record(std::move(c));
}
inline void keyboardHeightChanged(uint64_t pixels) {
  EngineCall c = named("keyboardHeightChanged");
  c.pixels = pixels;
  engine().record(std::move(c));
}
inline void hardwareKeyboardChanged(bool connected) {
  EngineCall c = named("hardwareKeyboardChanged");
  c.connected = connected;
  engine().record(std::move(c));
}
inline void compositionChanged(int32_t start, int32_t end) {
  EngineCall c = named("compositionChanged");
  c.start = start;
  c.end = end;
  engine().record(std::move(c));
}
}  // namespace callbacks

// The recording callbacks, the nine that initialisation takes.
inline ZELEngineCallbacks recordingCallbacks() {
  return {.onTextEditUpdate = callbacks::textEditUpdate,
          .onKeyboardShow = callbacks::keyboardShow,
          .onKeyboardHide = callbacks::keyboardHide,
          .onKeyboardDone = callbacks::keyboardDone,
          .onKeyboardNext = callbacks::keyboardNext,
          .onKeyboardCancel = callbacks::keyboardCancel,
          .onKeyboardDelete = callbacks::specialKeyPressed,
          .onKeyboardHeightChanged = callbacks::keyboardHeightChanged,
          .onHardwareKeyboardChanged = callbacks::hardwareKeyboardChanged};
}

// Initialises (or re-initialises) the shared bridge with the recording callbacks.
inline void initializeRecordingBridge() { ZELNativeKeyboard::initialize(recordingCallbacks()); }

// What both kinds of input have beyond their protocols, for a test that holds either.
inline const std::u16string& textOf(const UITextInput& input) {
  return HeadlessTextInput::text(input);
}
inline NSUndoManager& undoManagerOf(UITextInput& input) {
  if (auto* field = dynamic_cast<UITextField*>(&input)) return *field->undoManager();
  return *dynamic_cast<UITextView&>(input).undoManager();
}

// The simulated user, acting on the key window's first responder.
class SimulatedUser {
 public:
  UITextInput& input() const {
    UITextInput* focused = SystemKeyboard::shared().focusedInput();
    if (focused == nullptr) throw std::logic_error("no input has the focus");
    return *focused;
  }
  // One keystroke of the system keyboard per character (a surrogate pair stays together).
  void type(const std::u16string& text) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::size_t n = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
      SystemKeyboard::shared().typeKey(input(), text.substr(i, n));
      i += n - 1;
    }
  }
  // Replaces the selection in one edit.
  void paste(const std::u16string& text) const {
    auto& in = input();
    auto range = in.selectedTextRange().value_or(UITextRange{});
    HeadlessTextInput::replaceRange(
        in, {uint64_t(range.start.offset), uint64_t(range.end.offset - range.start.offset)}, text);
  }
  void deleteBackward() const { input().deleteBackward(); }
  void select(uint64_t start, uint64_t end) const {
    HeadlessTextInput::userSelect(input(), start, end);
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainLoop::main().reset(MainLoop::Clock::Virtual);
    HeadlessDevice::shared().reset();
    CredentialStore::shared().reset();
    {
      MutexLock lock(engine().mutex);
      engine().calls.clear();
      engine().origin = MainLoop::main().now();
    }
    initializeRecordingBridge();
    // A controller this one replaced calls nothing, not even while it is being replaced.
    ASSERT_EQ(callNames(), std::vector<std::string>{}) << "called during the initialisation";
  }

  static ZELNativeKeyboard& bridge() { return *ZELNativeKeyboard::getInstance(); }
  // What the shared bridge keeps to itself and nothing outside it shows.
  static ZELNativeKeyboardTestSeam internals() { return ZELNativeKeyboardTestSeam(bridge()); }
  // The bridge's current view as the platform input it is (both hidden views are one).
  static UITextInput& currentInput() {
    return dynamic_cast<UITextInput&>(*internals().currentView());
  }

  // The shared bridge's hidden views, found where it parks them: among the key window's
  // subviews, in the order it made them, those whose delegate it is.
  template <class View>
  static std::vector<std::shared_ptr<View>> parkedViews() {
    std::vector<std::shared_ptr<View>> views;
    const std::shared_ptr<UIWindow> window = UIApplication::sharedApplication().keyWindow();
    if (!window) return views;
    for (const std::shared_ptr<UIView>& subview : window->subviews()) {
      auto view = std::dynamic_pointer_cast<View>(subview);
      if (view && view->myDelegate().get() == &bridge()) views.push_back(std::move(view));
    }
    return views;
  }
  static ZELSingleLineView& singleLineView() { return *parkedViews<ZELSingleLineView>().at(0); }
  static ZELMultilineView& multilineView() { return *parkedViews<ZELMultilineView>().at(0); }
  // The autofill views made so far, in the order they were made: the single-line views parked
  // after the first.
  static std::vector<std::shared_ptr<ZELSingleLineView>> autofillViews() {
    std::vector<std::shared_ptr<ZELSingleLineView>> views = parkedViews<ZELSingleLineView>();
    if (!views.empty()) views.erase(views.begin());
    return views;
  }
  // The view made for an autofill type, none before a request asked for one.
  static std::shared_ptr<ZELSingleLineView> autofillView(int64_t autofillType) {
    for (auto& view : autofillViews()) {
      if (view->getAutofillType() == autofillType) return view;
    }
    return nullptr;
  }
  // The autofill types of the views made so far, in the order they were made.
  static std::vector<int64_t> autofillTypes() {
    std::vector<int64_t> types;
    for (const auto& view : autofillViews()) types.push_back(view->getAutofillType());
    return types;
  }
  // What the user has filled in, in the view for that type (made for it here if no request made
  // it yet).
  static void fill(int64_t type, const std::u16string& text) {
    internals().getViewForAutofill(type)->setText(text);
  }
  static const SimulatedUser& keyboard() {
    static const SimulatedUser user;
    return user;
  }
  // Runs the virtual clock for that many seconds.
  static void seconds(double s) { MainLoop::main().runFor(std::llround(s * double(NSEC_PER_SEC))); }
  // Virtual seconds since SetUp.
  static double now() { return secondsSinceSetUp(); }

  static std::vector<EngineCall> calls() {
    MutexLock lock(engine().mutex);
    return engine().calls;
  }
  static std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const auto& c : calls()) names.push_back(c.name);
    return names;
  }
  static void clearCalls() {
    MutexLock lock(engine().mutex);
    engine().calls.clear();
  }
  static std::vector<EngineCall> callsNamed(const std::string& name) {
    std::vector<EngineCall> out;
    for (const auto& c : calls())
      if (c.name == name) out.push_back(c);
    return out;
  }

  // Changes the device's settings.
  template <class Change>
  static void applyDevice(Change change) {
    DeviceSettings settings = HeadlessDevice::shared().settings();
    change(settings);
    HeadlessDevice::shared().apply(settings);
  }
  // The engine asks for the keyboard with the update loop running; the first step drains the
  // request at once.
  static void requestShow(const std::string& configuration = "{}", const std::u16string& text = u"",
                          int32_t start = 0, int32_t end = 0) {
    bridge().enableUpdates();
    bridge().showKeyboard(text, start, end, u16(configuration));
  }
  // The engine shows the keyboard for its text and selection and the test waits: by then the
  // keyboard is up and the engine has been told it is shown. The record is cleared.
  static void showAndWait(const std::u16string& text, int32_t start, int32_t end,
                          const std::string& configuration = "{}", double wait = 0.5) {
    requestShow(configuration, text, start, end);
    seconds(wait);
    ASSERT_EQ(bridge().keyboardState(), KeyboardState::Shown);
    ASSERT_NE(SystemKeyboard::shared().focusedInput(), nullptr);
    clearCalls();
  }
  static void post(const NSNotificationName& name, std::unordered_map<std::string, std::any> info) {
    NSNotificationCenter::defaultCenter().postNotification({name, std::move(info)});
  }
  // The user dismisses the keyboard from the focused input.
  static void userDismisses() {
    HeadlessTextInput::responder(keyboard().input()).resignFirstResponder();
  }

  LogCapture log;
};

}  // namespace zel::testing
