// The controller's setup, the update loop and the keyboard state machine, on the virtual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/native_keyboard.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/process_info.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/view.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/recording_view.h"

// While set on a thread, each heap allocation of that thread first calls it (what it allocates
// itself excepted): a test's way in at the points inside a set-up that no callback reaches.
// Replaced for the whole bridge test program; unset, an allocation only reads one variable.
namespace {
thread_local void (*tAtAllocation)() = nullptr;
}  // namespace

// GCC pairs the replaced new with the library's delete when it inlines; both are replaced here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// The forms a sanitizer's run-time would otherwise pair with its own delete are replaced with
// them: the library's temporary buffers take the nothrow one.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (void (*point)() = tAtAllocation) {
    tAtAllocation = nullptr;
    point();
    tAtAllocation = point;
  }
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
  if (void* p = operator new(size, std::nothrow)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Hundredths of a second: every step from one time to another, 0.1 s apart.
std::vector<int> stepsFromTo(int from, int to) {
  std::vector<int> out;
  for (int t = from; t <= to; t += 10) out.push_back(t);
  return out;
}

class UpdateLoopTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    taskTimes().clear();
  }

  static void attachHardwareKeyboard() {
    applyDevice([](DeviceSettings& s) { s.hardwareKeyboardAttached = true; });
  }

  // Runs the virtual clock as the fixture's seconds() does, noting the time of every task the
  // main queue runs meanwhile.
  static void seconds(double s) {
    MainLoop::main().runUntil(MainLoop::main().now() + std::llround(s * double(NSEC_PER_SEC)),
                              [] { taskTimes().push_back(hundredths(now())); });
  }
  static std::vector<int>& taskTimes() {
    static std::vector<int> times;
    return times;
  }
  // With a hardware keyboard attached no keyboard animates, so that the update steps are the
  // only tasks of the main queue: the times of the steps run, in hundredths of a second since
  // SetUp.
  static void quietKeyboard() {
    attachHardwareKeyboard();
    taskTimes().clear();
  }
  static const std::vector<int>& steps() { return taskTimes(); }

  static int hundredths(double time) { return int(std::lround(time * 100)); }
};

TEST_F(UpdateLoopTest, InitialisationParksTheViewsAndWiresTheController) {
  ZELNativeKeyboard& k = bridge();
  const auto window = UIApplication::sharedApplication().keyWindow();
  ASSERT_NE(window, nullptr);
  // Parked in the key window, one below the other, and nothing else made.
  ASSERT_EQ(window->subviews().size(), 2u);
  ASSERT_EQ(parkedViews<ZELSingleLineView>().size(), 1u);
  ASSERT_EQ(parkedViews<ZELMultilineView>().size(), 1u);
  ZELSingleLineView& singleLine = singleLineView();
  ZELMultilineView& multiline = multilineView();
  EXPECT_EQ(singleLine.frame(), CGRectMake(-500, 0, 250, 50));
  EXPECT_EQ(multiline.frame(), CGRectMake(-500, -50, 250, 50));
  EXPECT_EQ(singleLine.superview(), window.get());
  EXPECT_EQ(multiline.superview(), window.get());
  EXPECT_EQ(internals().currentView().get(), static_cast<ZELInputView*>(&singleLine));
  EXPECT_EQ(k.keyboardState(), KeyboardState::Hidden);
  EXPECT_FALSE(internals().updatesEnabled());
  EXPECT_THAT(autofillTypes(), IsEmpty());
  EXPECT_EQ(k.unityEventQueue()->getCount(), 0u);
  EXPECT_EQ(internals().currentEvent(), nullptr);
  // The shortcut bar keeps its own groups (put back and emptied by shows, ShowHideTest).
  EXPECT_FALSE(singleLine.inputAssistantItem().leadingBarButtonGroups().empty());

  // The controller is both views' delegate and the single-line view's change target.
  EXPECT_EQ(singleLine.delegate().get(), static_cast<UITextFieldDelegate*>(&k));
  EXPECT_EQ(multiline.delegate().get(), static_cast<UITextViewDelegate*>(&k));
  EXPECT_EQ(singleLine.myDelegate().get(), static_cast<ZELSingleLineViewDelegate*>(&k));
  EXPECT_EQ(multiline.myDelegate().get(), static_cast<ZELMultilineViewDelegate*>(&k));
  EXPECT_EQ(HeadlessTextField::targetCount(singleLine, UIControlEventEditingChanged), 1u);

  // No hardware keyboard: initialisation told the engine nothing.
  EXPECT_THAT(callNames(), IsEmpty());

  // The delete key of either view reaches the engine.
  singleLine.deleteBackward();
  multiline.deleteBackward();
  EXPECT_THAT(callNames(), ElementsAre("specialKeyPressed", "specialKeyPressed"));
  EXPECT_EQ(calls()[0].keyCode, 1);
}

TEST_F(UpdateLoopTest, InitialisationObservesTheFourKeyboardNotifications) {
  ZELNativeKeyboard& k = bridge();
  // Shown for long enough that a hiding the engine did not ask for is a cancel.
  showAndWait(u"", 0, 0, "{}", 1.0);
  auto& center = NSNotificationCenter::defaultCenter();
  const CGRect up = CGRectMake(0, 844 - 336, 390, 336);
  const CGRect below = CGRectMake(0, 844, 390, 336);

  center.postNotification(
      {UIKeyboardDidHideNotification, {{UIKeyboardFrameEndUserInfoKey, below}}});
  EXPECT_EQ(internals().currentKeyboardHeight(), 0u);
  center.postNotification(
      {UIKeyboardDidChangeFrameNotification, {{UIKeyboardFrameEndUserInfoKey, up}}});
  EXPECT_EQ(internals().currentKeyboardHeight(), 336u);
  center.postNotification(
      {UIKeyboardDidHideNotification, {{UIKeyboardFrameEndUserInfoKey, below}}});
  EXPECT_EQ(internals().currentKeyboardHeight(), 0u);
  center.postNotification({UIKeyboardDidShowNotification, {{UIKeyboardFrameEndUserInfoKey, up}}});
  EXPECT_EQ(internals().currentKeyboardHeight(), 336u);

  center.postNotification(
      {UIKeyboardWillHideNotification, {{UIKeyboardFrameEndUserInfoKey, below}}});
  EXPECT_THAT(callNames(), ElementsAre("keyboardCancel"));
  EXPECT_EQ(k.keyboardState(), KeyboardState::Hidden);
}

TEST_F(UpdateLoopTest, AHardwareKeyboardAtInitialisationIsReportedBeforeItReturns) {
  attachHardwareKeyboard();
  clearCalls();
  initializeRecordingBridge();
  ASSERT_THAT(callNames(), ElementsAre("hardwareKeyboardChanged"));
  EXPECT_TRUE(calls()[0].connected);
  // Kept as told: the poll's first check, still attached, tells the engine nothing more.
  bridge().enableHardwareKeyboardUpdates();
  seconds(0);
  EXPECT_THAT(callNames(), ElementsAre("hardwareKeyboardChanged"));
}

TEST_F(UpdateLoopTest, WithoutAKeyWindowTheViewsAreMadeButPlacedNowhere) {
  DeviceSettings settings = HeadlessDevice::shared().settings();
  settings.keyWindow = false;
  HeadlessDevice::shared().apply(settings);
  initializeRecordingBridge();
  auto* singleLine = dynamic_cast<ZELSingleLineView*>(internals().currentView().get());
  ASSERT_NE(singleLine, nullptr);
  EXPECT_EQ(singleLine->frame(), CGRectMake(-500, 0, 250, 50));
  EXPECT_EQ(singleLine->superview(), nullptr);

  // A show then ends by the time limit.
  bridge().enableUpdates();
  bridge().showKeyboard(u"", 0, 0, u"{}");
  seconds(3);
  auto shows = callsNamed("keyboardShow");
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(hundredths(shows[0].time), 160);

  // The multi-line view, made and placed nowhere too, and the next view made below both.
  bridge().showKeyboard(u"", 0, 0, u"{\"lineType\":1}");
  seconds(3);
  auto* multiline = dynamic_cast<ZELMultilineView*>(internals().currentView().get());
  ASSERT_NE(multiline, nullptr);
  EXPECT_EQ(multiline->frame(), CGRectMake(-500, -50, 250, 50));
  EXPECT_EQ(multiline->superview(), nullptr);
  bridge().showKeyboard(u"", 0, 0, u"{\"autofillType\":1}");
  seconds(3);
  auto* autofill = dynamic_cast<ZELSingleLineView*>(internals().currentView().get());
  ASSERT_NE(autofill, nullptr);
  EXPECT_EQ(autofill->frame(), CGRectMake(-500, -100, 250, 50));
  EXPECT_EQ(autofill->superview(), nullptr);

  // The device's window, key again, holds none of them.
  settings.keyWindow = true;
  HeadlessDevice::shared().apply(settings);
  EXPECT_THAT(parkedViews<ZELSingleLineView>(), IsEmpty());
  EXPECT_THAT(parkedViews<ZELMultilineView>(), IsEmpty());
}

TEST_F(UpdateLoopTest, FirstStepRunsOnTheNextTurnThenEveryTenthOfASecond) {
  quietKeyboard();
  bridge().enableUpdates();
  EXPECT_THAT(steps(), IsEmpty()) << "no step inside enableUpdates";
  bridge().enableUpdates();  // already enabled: nothing more

  seconds(0);
  EXPECT_THAT(steps(), ElementsAre(0));
  seconds(0.35);
  EXPECT_THAT(steps(), ElementsAre(0, 10, 20, 30));
  EXPECT_EQ(MainLoop::main().pendingCount(), 1u) << "one chain of steps";
}

TEST_F(UpdateLoopTest, DisableLetsOneMoreStepRunAndReenablingKeepsOneChain) {
  quietKeyboard();
  bridge().enableUpdates();
  seconds(0.15);  // steps at 0 and 0.1

  bridge().disableUpdates();
  bridge().enableUpdates();  // before the step at 0.2: the same chain goes on
  seconds(0.5);
  EXPECT_EQ(steps(), stepsFromTo(0, 60));
  EXPECT_EQ(MainLoop::main().pendingCount(), 1u);

  bridge().disableUpdates();  // at 0.65: stopping, the step at 0.7 still runs, then the loop stops
  EXPECT_FALSE(internals().updatesEnabled());
  EXPECT_EQ(MainLoop::main().pendingCount(), 1u);
  seconds(1);
  EXPECT_EQ(steps(), stepsFromTo(0, 70));
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);

  // Stopped: a disable changes nothing, and the next enable starts a new chain at once (were it
  // still stopping, the enable would only take it back to running, with no step to run).
  bridge().disableUpdates();
  bridge().enableUpdates();  // at 1.65 a new chain starts on the next turn
  seconds(0.1);
  EXPECT_THAT(std::vector<int>(steps().end() - 2, steps().end()), ElementsAre(165, 175));
  EXPECT_EQ(MainLoop::main().pendingCount(), 1u);
}

TEST_F(UpdateLoopTest, FlagChangesFromAnotherThreadHappenOnTheMainThread) {
  auto keyboard = ZELNativeKeyboard::getInstance();
  std::thread([keyboard] { keyboard->enableUpdates(); }).join();
  EXPECT_FALSE(ZELNativeKeyboardTestSeam(*keyboard).updatesEnabled())
      << "changed only on a turn of the main queue";
  seconds(0);
  EXPECT_TRUE(ZELNativeKeyboardTestSeam(*keyboard).updatesEnabled());

  std::thread([keyboard] { keyboard->disableUpdates(); }).join();
  EXPECT_TRUE(ZELNativeKeyboardTestSeam(*keyboard).updatesEnabled());
  seconds(0);
  EXPECT_FALSE(ZELNativeKeyboardTestSeam(*keyboard).updatesEnabled());
  seconds(1);
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);
}

TEST_F(UpdateLoopTest, DisableWithQueuedEventsProcessesThemAllInOrderFirst) {
  bridge().enableUpdates();
  bridge().showKeyboard(u"abc", 3, 3, u"{}");
  bridge().hideKeyboard();
  bridge().disableUpdates();

  // One step drains both: the show, then the hide, which stays current.
  seconds(0);
  EXPECT_EQ(singleLineView().text(), u"abc");
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingHide);
  ASSERT_NE(internals().currentEvent(), nullptr);
  EXPECT_EQ(internals().currentEvent()->getType(), int32_t(EventType::KeyboardHide));
  EXPECT_EQ(bridge().unityEventQueue()->getCount(), 0u);

  // The loop goes on while the hide is current, then stops.
  seconds(5);
  ASSERT_THAT(callNames(), ElementsAre("keyboardHide"));
  EXPECT_EQ(hundredths(calls()[0].time), 10);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
  EXPECT_EQ(internals().currentEvent(), nullptr);
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);
}

TEST_F(UpdateLoopTest, DisableRightAfterAShowRunsUntilTheKeyboardIsUp) {
  bridge().enableUpdates();
  bridge().showKeyboard(u"", 0, 0, u"{}");
  bridge().disableUpdates();
  seconds(3);
  // The keyboard is up 0.25 s after the focus; the step at 0.3 reports it and stops the loop.
  ASSERT_THAT(callNames(), ElementsAre("keyboardShow", "keyboardHeightChanged"));
  EXPECT_EQ(hundredths(calls()[0].time), 30);
  EXPECT_EQ(calls()[1].pixels, 1008u);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);
}

TEST_F(UpdateLoopTest, ShowAndHideStayCurrentUntilTheNextDrainTextEditsDoNot) {
  bridge().enableUpdates();
  bridge().updateTextEdit(u"typed", 5, 5);
  seconds(0);
  EXPECT_EQ(internals().currentEvent(), nullptr);

  bridge().showKeyboard(u"", 0, 0, u"{}");
  seconds(0.1);  // the step at 0.1 drains the show
  ASSERT_NE(internals().currentEvent(), nullptr);
  EXPECT_EQ(internals().currentEvent()->getType(), int32_t(EventType::KeyboardShow));
  seconds(0.2);  // the keyboard is up at 0.35: the steps at 0.2 and 0.3 wait and drain nothing
  EXPECT_NE(internals().currentEvent(), nullptr);
  seconds(0.1);  // the step at 0.4 reports the keyboard and drains again
  EXPECT_EQ(internals().currentEvent(), nullptr);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);
}

TEST_F(UpdateLoopTest, AShowWhileTheKeyboardIsStillJudgedVisibleCompletesOnTheNextStep) {
  showAndWait(u"", 0, 0, "{}", 1.0);

  // The user dismisses it: a cancel, after which nothing judges the keyboard gone.
  userDismisses();
  seconds(1);
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
  ASSERT_EQ(internals().currentKeyboardHeight(), 0u);
  ASSERT_TRUE(internals().keyboardVisible());

  // No keyboard comes up for the next show, yet the engine hears of it one step after it.
  attachHardwareKeyboard();
  clearCalls();
  const double shownAt = now();
  bridge().showKeyboard(u"", 0, 0, u"{}");
  seconds(3);
  auto shows = callsNamed("keyboardShow");
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(hundredths(shows[0].time), hundredths(shownAt) + 20);
}

TEST_F(UpdateLoopTest, AnEventOfUnknownTypeIsSkippedAndStaysCurrent) {
  struct Foreign : ZELIUnityEvent {
    int32_t getType() const override { return 7; }
  };
  auto foreign = std::make_shared<Foreign>();
  bridge().unityEventQueue()->enqueue(foreign);
  bridge().enableUpdates();
  bridge().disableUpdates();
  seconds(0);
  EXPECT_EQ(internals().currentEvent(), foreign);
  EXPECT_EQ(MainLoop::main().pendingCount(), 1u) << "a current event keeps the loop going";
  seconds(0.1);
  EXPECT_EQ(internals().currentEvent(), nullptr);
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);

  // An event that claims a show or hide code without being one is skipped the same way.
  struct Impostor : ZELIUnityEvent {
    explicit Impostor(int32_t type) : code(type) {}
    int32_t getType() const override { return code; }
    int32_t code;
  };
  for (int32_t code : {int32_t(EventType::KeyboardShow), int32_t(EventType::KeyboardHide)}) {
    SCOPED_TRACE(code);
    auto impostor = std::make_shared<Impostor>(code);
    bridge().unityEventQueue()->enqueue(impostor);
    bridge().enableUpdates();
    bridge().disableUpdates();
    seconds(0);
    EXPECT_EQ(internals().currentEvent(), impostor);
    EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
    seconds(0.1);
  }
  EXPECT_THAT(callNames(), IsEmpty());
}

struct PendingCase {
  const char* name;
  bool hide;                     // else a show
  const char* waitingOperation;  // sent on every waiting step
  const char* engineCallback;    // sent once the wait is over
  KeyboardState after;
};

void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }

class PendingLimitTest : public UpdateLoopTest,
                         public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingLimitTest, ExactlyOneAndAHalfSecondsStillCountsAsWaiting) {
  const PendingCase& c = GetParam();
  // The current view records what each step sends it, from the request on.
  const auto view = std::make_shared<RecordingView>(internals().currentView());
  // The step that carries out the request starts the wait and sends the operation itself.
  int carriedOutAt = 0;
  if (c.hide) {
    showAndWait(u"", 0, 0, "{}", 1.0);
    internals().setCurrentView(view);
    view->keepsFocus = true;  // a keyboard that never goes
    bridge().hideKeyboard();
    carriedOutAt = 110;
  } else {
    attachHardwareKeyboard();  // the keyboard never comes up
    requestShow();
    seconds(0);  // carried out on the view the recorder is given from now on
    internals().setCurrentView(view);
  }

  seconds(3);
  EXPECT_EQ(view->times(c.waitingOperation),
            stepsFromTo(c.hide ? carriedOutAt : carriedOutAt + 10, carriedOutAt + 150));
  auto done = callsNamed(c.engineCallback);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(hundredths(done[0].time), carriedOutAt + 160);
  EXPECT_EQ(bridge().keyboardState(), c.after);
  if (c.after == KeyboardState::Hidden) {
    EXPECT_NEAR(internals().visibleStartTime() - internals().pendingStartTime(), 1.6, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(States, PendingLimitTest,
                         ::testing::Values(PendingCase{"ShowNeverComes", false, "requestFocus",
                                                       "keyboardShow", KeyboardState::Shown},
                                           PendingCase{"HideNeverGoes", true, "loseFocus",
                                                       "keyboardHide", KeyboardState::Hidden}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(UpdateLoopTest, SwitchingViewWaitsForTheOldKeyboardWithoutATimeLimit) {
  showAndWait(u"", 0, 0, "{}", 1.0);
  // The single-line view's keyboard never goes when the switch lets go of it.
  const auto old = std::make_shared<RecordingView>(internals().currentView());
  old->keepsFocus = true;
  internals().setCurrentView(old);
  bridge().showKeyboard(u"", 0, 0, u"{\"lineType\":1}");
  seconds(0.1);
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::SwitchingView);
  ASSERT_THAT(old->names(), ElementsAre("loseFocus"));
  // The multi-line view, now current, records what the steps send it.
  const auto view = std::make_shared<RecordingView>(internals().currentView());
  internals().setCurrentView(view);
  bridge().updateTextEdit(u"waiting", 7, 7);

  seconds(10);
  EXPECT_THAT(view->names(), IsEmpty()) << "no focus while the old keyboard is up";
  EXPECT_EQ(bridge().unityEventQueue()->getCount(), 1u) << "nothing drained";
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::SwitchingView);
  EXPECT_THAT(callNames(), IsEmpty());

  // It goes: the step after its did-hide focuses the new view.
  singleLineView().resignFirstResponder();
  seconds(0.25);
  EXPECT_THAT(view->names(), IsEmpty());
  seconds(0.1);
  EXPECT_THAT(view->names(), ElementsAre("requestFocus", "refreshInputViews"));
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  EXPECT_EQ(bridge().unityEventQueue()->getCount(), 1u) << "the step ends after focusing";
}

TEST_F(UpdateLoopTest, AShowThatChangesTheViewWaitsUntilTheKeyboardHasGone) {
  showAndWait(u"", 0, 0, "{}", 0.35);

  bridge().showKeyboard(u"two\nlines", 9, 9, u"{\"lineType\": 1}");
  seconds(0.1);  // the step at 0.4 switches; the single-line view lets go
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::SwitchingView);
  EXPECT_EQ(internals().currentView().get(), static_cast<ZELInputView*>(&multilineView()));
  EXPECT_FALSE(multilineView().isFirstResponder());

  seconds(0.2);  // 0.5 and 0.6: still waiting for the keyboard to go (gone at 0.65)
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::SwitchingView);
  seconds(0.1);  // 0.7: gone, the new view is focused
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  EXPECT_TRUE(multilineView().isFirstResponder());
  seconds(1);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  EXPECT_EQ(callsNamed("keyboardShow").size(), 1u) << "the new view's, after the first";
  EXPECT_EQ(multilineView().text(), u"two\nlines");
}

// The engine's callbacks post a request of their own; it is drained by the same step.
void showThenHide() {
  engine().record(callbacks::named("keyboardShow"));
  ZELNativeKeyboard::getInstance()->hideKeyboard();
}
void hideThenShow() {
  engine().record(callbacks::named("keyboardHide"));
  ZELNativeKeyboard::getInstance()->showKeyboard(u"again", 5, 5, u"{}");
}

TEST_F(UpdateLoopTest, ARequestPostedFromInsideACallbackIsDrainedInTheSameStep) {
  attachHardwareKeyboard();  // no keyboard comes or goes by itself
  ZELNativeKeyboard::initialize({
      .onTextEditUpdate = callbacks::textEditUpdate,
      .onKeyboardShow = showThenHide,
      .onKeyboardHide = hideThenShow,
  });
  bridge().enableUpdates();
  bridge().showKeyboard(u"", 0, 0, u"{}");

  seconds(1.55);  // waiting for a keyboard that never comes
  EXPECT_THAT(callNames(), IsEmpty());
  seconds(0.1);  // the wait is over at 1.6
  EXPECT_THAT(callNames(), ElementsAre("keyboardShow"));
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingHide);
  ASSERT_NE(internals().currentEvent(), nullptr);
  EXPECT_EQ(internals().currentEvent()->getType(), int32_t(EventType::KeyboardHide));

  seconds(0.1);  // no keyboard to wait for: the hide completes
  EXPECT_THAT(callNames(), ElementsAre("keyboardShow", "keyboardHide"));
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  ASSERT_NE(internals().currentEvent(), nullptr);
  EXPECT_EQ(internals().currentEvent()->getType(), int32_t(EventType::KeyboardShow));
  EXPECT_EQ(bridge().unityEventQueue()->getCount(), 0u);
}

// An event that, when the drain reads its type, has an engine thread post the next such event
// (up to a bound, so that a step that drained everything would still end) and posts a counted
// one from the main thread, as a callback would. Its type is none of the three: it is skipped.
struct Relay : ZELIUnityEvent {
  std::function<void()> onRead;
  int32_t getType() const override {
    onRead();
    return 7;
  }
};

TEST_F(UpdateLoopTest, EngineThreadsThatKeepPostingCannotKeepAStepGoing) {
  constexpr int kBound = 1000;
  const std::shared_ptr<ZELThreadsafeQueue> queue = bridge().unityEventQueue();
  int relaysRead = 0, mainPostsRead = 0;
  std::function<std::shared_ptr<ZELIUnityEvent>()> relay = [&] {
    auto event = std::make_shared<Relay>();
    event->onRead = [&] {
      if (++relaysRead < kBound) std::thread([&] { queue->enqueue(relay()); }).join();
      auto counted = std::make_shared<Relay>();
      counted->onRead = [&] { ++mainPostsRead; };
      queue->enqueue(counted);
    };
    return event;
  };
  queue->enqueue(relay());
  bridge().enableUpdates();

  seconds(0);
  EXPECT_EQ(relaysRead, 1) << "what an engine thread posts during a step waits for the next";
  EXPECT_EQ(mainPostsRead, 1) << "what the main thread posts during a step is drained in it";
  EXPECT_EQ(queue->getCount(), 1u);
  EXPECT_TRUE(queue->checkInvariants());
  seconds(0.1);
  EXPECT_EQ(relaysRead, 2);
  EXPECT_EQ(mainPostsRead, 2);
}

TEST_F(UpdateLoopTest, ASecondInitialisationDuringARunningLoopGetsASecondChain) {
  std::weak_ptr<ZELNativeKeyboard> first = ZELNativeKeyboard::getInstance();
  auto oldSingleLine = parkedViews<ZELSingleLineView>().at(0);
  auto oldMultiline = parkedViews<ZELMultilineView>().at(0);
  quietKeyboard();
  bridge().enableUpdates();
  seconds(0.25);  // steps at 0, 0.1, 0.2

  initializeRecordingBridge();
  EXPECT_TRUE(first.expired()) << "the previous controller is released";
  EXPECT_FALSE(internals().updatesEnabled());

  // The step already scheduled goes on, acting on the new controller: it takes the new
  // controller's show, which the old one never saw.
  taskTimes().clear();
  bridge().showKeyboard(u"new", 3, 3, u"{}");
  seconds(0.05);
  EXPECT_THAT(steps(), ElementsAre(30));
  EXPECT_EQ(textOf(singleLineView()), u"new");
  seconds(0.15);
  EXPECT_THAT(steps(), ElementsAre(30, 40));

  // Its own enableUpdates starts a second chain beside the first.
  bridge().enableUpdates();
  seconds(0.19);
  EXPECT_THAT(steps(), ElementsAre(30, 40, 45, 50, 55, 60));
  EXPECT_EQ(MainLoop::main().pendingCount(), 2u);

  // The old views stay in the window and call nothing.
  const auto& subviews = UIApplication::sharedApplication().keyWindow()->subviews();
  EXPECT_EQ(subviews.size(), 4u);
  EXPECT_EQ(oldSingleLine->superview(), oldMultiline->superview());
  ASSERT_NE(oldSingleLine->superview(), nullptr);
  clearCalls();
  oldSingleLine->insertText(u"x");
  oldSingleLine->deleteBackward();
  oldMultiline->insertText(u"y");
  oldMultiline->deleteBackward();
  EXPECT_THAT(callNames(), IsEmpty());
}

// Strict turns between the main thread and an engine thread: at each of the main thread's
// allocations the engine thread reaches for the shared controller as the engine would, and the
// main thread goes on only once it has.
struct EngineTurns {
  std::mutex mutex;
  std::condition_variable changed;
  bool engineTurn = false;
  bool over = false;
  std::vector<const ZELNativeKeyboard*> reached;  // one per turn
  int halfBuilt = 0;

  void handOver() {
    std::unique_lock lock(mutex);
    engineTurn = true;
    changed.notify_all();
    changed.wait(lock, [this] { return !engineTurn; });
  }

  void engineThread() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return engineTurn || over; });
      if (over) return;
      {
        std::shared_ptr<ZELNativeKeyboard> keyboard = ZELNativeKeyboard::getInstance();
        reached.push_back(keyboard.get());
        if (ZELNativeKeyboardTestSeam(*keyboard).wholeController()) {
          keyboard->hideKeyboard();
          keyboard->updateTextEdit(u"x", 1, 1);
        } else {
          ++halfBuilt;  // its requests would find no queue
        }
      }  // the main thread alone releases a controller
      engineTurn = false;
      changed.notify_all();
    }
  }
};

EngineTurns* gTurns = nullptr;
void handOverToTheEngineThread() { gTurns->handOver(); }

TEST_F(UpdateLoopTest, AnEngineThreadNeverReachesAHalfBuiltController) {
  // Initialisation allocates all through its set-up (the controller, its queue, callback table,
  // validator, views, their shortcut groups, the observers' entries) and after the sharing: at
  // each allocation, an engine thread reaches for the shared controller.
  for (const bool hardwareKeyboard : {false, true}) {
    SCOPED_TRACE(hardwareKeyboard ? "with a hardware keyboard" : "without a hardware keyboard");
    if (hardwareKeyboard) attachHardwareKeyboard();  // the engine is called back during it
    const ZELNativeKeyboard* previous = ZELNativeKeyboard::getInstance().get();
    EngineTurns turns;
    gTurns = &turns;
    std::thread engineThread([&turns] { turns.engineThread(); });

    tAtAllocation = handOverToTheEngineThread;
    initializeRecordingBridge();
    tAtAllocation = nullptr;

    {
      std::lock_guard lock(turns.mutex);
      turns.over = true;
    }
    turns.changed.notify_all();
    engineThread.join();
    gTurns = nullptr;

    EXPECT_EQ(turns.halfBuilt, 0);
    EXPECT_NE(std::count(turns.reached.begin(), turns.reached.end(), previous), 0)
        << "the engine thread reached the previous controller while the new one was set up";
    EXPECT_NE(ZELNativeKeyboard::getInstance().get(), previous);
  }
}

}  // namespace
}  // namespace zel::testing
