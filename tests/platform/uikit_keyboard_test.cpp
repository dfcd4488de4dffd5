/*
 * Moves the focus between a text field and a text view and checks which keyboard notifications the
 * simulated system posts, with what end frame and when. A focus or device change starts an
 * animation on the main loop's virtual clock; will-hide is posted at once, the other notifications
 * when the animation ends. A recorder observes them and notes the time since the test began. The
 * loop, the device and the notification center are shared, so the fixture clears them around each
 * test.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/notification_center.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"

namespace zel {

// In zel itself, where the test's printer finds it beside CGRect; file-local all the same.
static std::ostream& operator<<(std::ostream& os, const CGRect& r) {
  return os << '(' << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", "
            << r.size.height << ')';
}

namespace {

constexpr int64_t kMs = 1'000'000;

// One posted keyboard notification: which, with what end frame, at which virtual time (ms
// since the test began).
struct Posted {
  std::string name;
  CGRect frame;
  int64_t atMs;
  friend bool operator==(const Posted&, const Posted&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Posted& p) {
    return os << p.name << ' ' << p.frame << " at " << p.atMs << " ms";
  }
};

const std::string kShow = "DidShow", kHide = "DidHide", kFrame = "DidChangeFrame",
                  kWillHide = "WillHide";

// Turns notifications into Posted records in their order of arrival. Tests empty it with take, so
// that a later comparison sees just what came since.
class Recorder {
 public:
  explicit Recorder(int64_t start) : start_(start) {}
  std::vector<Posted> posted;
  void onShow(const NSNotification& n) { note(kShow, n); }
  void onHide(const NSNotification& n) { note(kHide, n); }
  void onFrame(const NSNotification& n) { note(kFrame, n); }
  void onWillHide(const NSNotification& n) { note(kWillHide, n); }
  std::vector<Posted> take() { return std::exchange(posted, {}); }

 private:
  void note(const std::string& name, const NSNotification& n) {
    auto it = n.userInfo.find(UIKeyboardFrameEndUserInfoKey);
    // Without an end frame the record holds a zero rectangle, which matches none of the expected
    // frames; a value of another type makes any_cast throw.
    CGRect frame = it == n.userInfo.end() ? CGRect{} : std::any_cast<CGRect>(it->second);
    // Integer division drops parts of a millisecond.
    posted.push_back({name, frame, (MainLoop::main().now() - start_) / kMs});
  }
  int64_t start_;
};

class UIKitKeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
    // Read after the reset and shared with the recorder, so runUntilMs and the recorded times
    // count from the same zero.
    start = MainLoop::main().now();
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    // Comes before the new observers are added, as it would remove those too.
    HeadlessNotificationCenter::removeAllObservers(center);
    recorder = std::make_shared<Recorder>(start);
    center.addObserver(recorder, &Recorder::onShow, UIKeyboardDidShowNotification);
    center.addObserver(recorder, &Recorder::onHide, UIKeyboardDidHideNotification);
    center.addObserver(recorder, &Recorder::onFrame, UIKeyboardDidChangeFrameNotification);
    center.addObserver(recorder, &Recorder::onWillHide, UIKeyboardWillHideNotification);
    auto window = UIApplication::sharedApplication().keyWindow();
    window->addSubview(field);
    window->addSubview(view);
  }
  void TearDown() override {
    // Observers go first, so nothing the resets may set off reaches the recorder.
    HeadlessNotificationCenter::removeAllObservers(NSNotificationCenter::defaultCenter());
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
  }

  // Takes a time since the start of the test, not a duration: runUntilMs(249) and then
  // runUntilMs(1000) ends at 1000 ms.
  void runUntilMs(int64_t ms) { MainLoop::main().runUntil(start + ms * kMs); }
  static void setHardwareKeyboard(bool attached) {
    DeviceSettings s = HeadlessDevice::shared().settings();
    s.hardwareKeyboardAttached = attached;
    HeadlessDevice::shared().apply(s);
  }

  int64_t start = 0;
  std::shared_ptr<Recorder> recorder;
  // The field spans x from -500 to -250, wholly left of the window; it can take the focus all the
  // same.
  std::shared_ptr<UITextField> field = std::make_shared<UITextField>(CGRectMake(-500, 0, 250, 50));
  std::shared_ptr<UITextView> view = std::make_shared<UITextView>(CGRectMake(-500, -50, 250, 50));
  SystemKeyboard& keyboard = SystemKeyboard::shared();
};

// The keyboard's top edge when up is the window height less its own: 844 - 336 = 508. When down it
// starts at 844, just below the window.
const CGRect kUp = CGRectMake(0, 508, 390, 336);
const CGRect kDown = CGRectMake(0, 844, 390, 336);

TEST_F(UIKitKeyboardTest, ShowsAfterTheAnimationAndHidesWithWillHideAtOnce) {
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(recorder->posted.empty()) << "nothing inside the focus change";
  EXPECT_FALSE(keyboard.isVisible());
  EXPECT_EQ(keyboard.focusedInput(), field.get());

  runUntilMs(249);
  EXPECT_TRUE(recorder->posted.empty());
  runUntilMs(1000);
  // Coming up, the frame change is posted before did-show; going down, did-hide comes before the
  // frame change. The comparisons fix this order too.
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kFrame, kUp, 250}, {kShow, kUp, 250}}));
  EXPECT_TRUE(keyboard.isVisible());

  ASSERT_TRUE(field->resignFirstResponder());
  // Will-hide carries the frame the keyboard is going to, so it already names the lower position
  // while the animation has yet to run.
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kWillHide, kDown, 1000}}))
      << "will-hide inside the resign";
  EXPECT_FALSE(keyboard.isVisible());
  EXPECT_EQ(keyboard.focusedInput(), nullptr);

  MainLoop::main().runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kHide, kDown, 1250}, {kFrame, kDown, 1250}}));
}

TEST_F(UIKitKeyboardTest, FramesAndTimesFollowTheDevice) {
  DeviceSettings s;
  s.windowWidth = 768;
  s.windowHeight = 1024;
  s.keyboardHeight = 291;
  s.animationSeconds = 0.5;
  HeadlessDevice::shared().apply(s);
  ASSERT_TRUE(view->becomeFirstResponder());
  runUntilMs(1000);
  view->resignFirstResponder();
  MainLoop::main().runUntilIdle();
  // The same sum with this device's sizes: 1024 - 291 = 733. Half a second of animation moves the
  // later notifications to 500 and 1500 ms.
  const CGRect up = CGRectMake(0, 733, 768, 291), down = CGRectMake(0, 1024, 768, 291);
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kFrame, up, 500},
                                                   {kShow, up, 500},
                                                   {kWillHide, down, 1000},
                                                   {kHide, down, 1500},
                                                   {kFrame, down, 1500}}));

  // An animation beyond the clock's range never ends (it must not wrap round and end at once).
  s.animationSeconds = 1e10;
  // 1e10 s is 1e19 ns, more than the 9.2e18 or so that an int64_t can hold.
  HeadlessDevice::shared().apply(s);
  ASSERT_TRUE(view->becomeFirstResponder());
  MainLoop::main().runFor(1000 * NSEC_PER_SEC);
  EXPECT_TRUE(recorder->posted.empty());
  EXPECT_FALSE(keyboard.isVisible());
}

TEST_F(UIKitKeyboardTest, ANewerAnimationCancelsTheOlder) {
  ASSERT_TRUE(field->becomeFirstResponder());
  runUntilMs(100);
  field->resignFirstResponder();  // before the keyboard finished coming up
  runUntilMs(200);
  ASSERT_TRUE(field->becomeFirstResponder());  // before it finished going
  MainLoop::main().runUntilIdle();
  // The first rise was due at 250 ms but is cancelled at 100; the fall was due at 350 but is
  // cancelled at 200. The second rise ends at 200 + 250 = 450, and no did-hide is ever posted.
  EXPECT_EQ(recorder->take(),
            (std::vector<Posted>{{kWillHide, kDown, 100}, {kFrame, kUp, 450}, {kShow, kUp, 450}}));
  EXPECT_TRUE(keyboard.isVisible());
}

TEST_F(UIKitKeyboardTest, FocusMovingStraightToAnotherInputKeepsTheKeyboardUp) {
  ASSERT_TRUE(field->becomeFirstResponder());
  runUntilMs(1000);
  recorder->take();

  ASSERT_TRUE(view->becomeFirstResponder());
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(keyboard.focusedInput(), view.get());
  EXPECT_TRUE(recorder->posted.empty()) << "no will-hide";
  EXPECT_TRUE(keyboard.isVisible());
  MainLoop::main().runUntilIdle();
  // The move restarts the animation although the keyboard is already up, so the pair comes again
  // 250 ms after the change at 1000.
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kFrame, kUp, 1250}, {kShow, kUp, 1250}}));

  // Straight back while that pair is still on its way: only the newest pair arrives.
  ASSERT_TRUE(field->becomeFirstResponder());
  runUntilMs(1300);
  ASSERT_TRUE(view->becomeFirstResponder());
  MainLoop::main().runUntilIdle();
  // The idle run left the clock at 1250, so the move back to the field was due to report at 1500.
  // The move at 1300 replaces it, and its pair comes at 1550.
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kFrame, kUp, 1550}, {kShow, kUp, 1550}}));
}

TEST_F(UIKitKeyboardTest, HardwareKeyboardTakesTheKeyboardDownAndBringsItBack) {
  ASSERT_TRUE(field->becomeFirstResponder());
  runUntilMs(1000);
  recorder->take();

  setHardwareKeyboard(true);
  // Attaching hides the keyboard just as a resign does: will-hide inside the call and the rest 250
  // ms later.
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kWillHide, kDown, 1000}}));
  EXPECT_TRUE(field->isFirstResponder()) << "the input keeps the focus";
  runUntilMs(2000);
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kHide, kDown, 1250}, {kFrame, kDown, 1250}}));

  // With the hardware keyboard attached, focus changes bring nothing up or down.
  ASSERT_TRUE(view->becomeFirstResponder());
  field->becomeFirstResponder();
  runUntilMs(3000);
  EXPECT_TRUE(recorder->posted.empty());
  EXPECT_FALSE(keyboard.isVisible());

  setHardwareKeyboard(false);
  runUntilMs(4000);
  // Detaching at 3000 ms finds the field focused and brings the keyboard up for it.
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kFrame, kUp, 3250}, {kShow, kUp, 3250}}));

  field->resignFirstResponder();
  // Throws away the will-hide of the resign at 4000 ms, so the last check sees only what comes
  // after it.
  recorder->take();
  setHardwareKeyboard(true);
  setHardwareKeyboard(false);  // detached with nothing focused
  MainLoop::main().runUntilIdle();
  // The fall begun by the resign ends on time at 4250; attaching and detaching neither restart it
  // nor add a second will-hide.
  EXPECT_EQ(recorder->take(), (std::vector<Posted>{{kHide, kDown, 4250}, {kFrame, kDown, 4250}}));
}

TEST_F(UIKitKeyboardTest, NoKeyboardOutsideTheKeyWindow) {
  DeviceSettings s;
  s.keyWindow = false;
  HeadlessDevice::shared().apply(s);
  // Without a key window the focus is refused outright, so there is no input for a keyboard to
  // serve.
  EXPECT_FALSE(field->becomeFirstResponder());
  MainLoop::main().runUntilIdle();
  EXPECT_TRUE(recorder->posted.empty());
  EXPECT_EQ(keyboard.focusedInput(), nullptr);
}

TEST_F(UIKitKeyboardTest, ReloadInputViewsCountsAndPostsNothing) {
  ASSERT_TRUE(field->becomeFirstResponder());
  runUntilMs(1000);
  recorder->take();
  field->reloadInputViews();
  field->reloadInputViews();
  MainLoop::main().runUntilIdle();
  EXPECT_EQ(HeadlessTextInput::reloadCount(*field), 2);
  EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(UIKitKeyboardTest, ResetLeavesNoKeyboardAndNoPendingAnimation) {
  ASSERT_TRUE(field->becomeFirstResponder());
  // The rise is still under way here, due at 250 ms. Had it survived the resets, the idle run
  // below would reach its end and post a pair.
  MainLoop::main().reset();
  HeadlessDevice::shared().reset();
  MainLoop::main().runUntilIdle();
  EXPECT_TRUE(recorder->posted.empty());
  EXPECT_FALSE(keyboard.isVisible());
  EXPECT_EQ(keyboard.focusedInput(), nullptr);
  EXPECT_EQ(HeadlessView::firstResponder(*UIApplication::sharedApplication().keyWindow()), nullptr);
}

}  // namespace
}  // namespace zel
