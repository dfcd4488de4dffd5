/*
 * Exercises the headless UIKit layer: the tree of windows and views, touch forwarding, focus, and
 * what the screen, device and process queries report. The tests share process-wide state, namely a
 * main loop, a device and a notification center, so the fixture clears it before each test. A test
 * reaches the tree through the key window and changes the device by passing an edited
 * DeviceSettings to apply. The focus tests attach a FocusLog as delegate and compare the calls it
 * gathered, in order, with the expected ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/process_info.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/notification_center.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/device.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view.h"

namespace zel {
namespace {

class UIKitViewTest : public testing::Test {
 protected:
  // The singletons outlive a test, so a predecessor may have left queued work, settings or
  // observers behind. Clearing them here as well as in TearDown keeps the tests independent of
  // their order.
  void SetUp() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
    HeadlessNotificationCenter::removeAllObservers(NSNotificationCenter::defaultCenter());
  }
  void TearDown() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
  }

  // Asks the application afresh on each call, because applying settings or resetting the device
  // can remove or replace the window.
  static std::shared_ptr<UIWindow> keyWindow() {
    return UIApplication::sharedApplication().keyWindow();
  }
};

// Records the focus calls and what the focus looked like while each one ran.
class FocusLog : public UITextFieldDelegate, public UITextViewDelegate {
 public:
  std::vector<std::string> calls;
  void textFieldDidBeginEditing(UITextField& f) override { note("field begin", f); }
  void textFieldDidEndEditing(UITextField& f) override { note("field end", f); }
  void textViewDidBeginEditing(UITextView& v) override { note("view begin", v); }
  void textViewDidEndEditing(UITextView& v) override { note("view end", v); }

 private:
  // Takes the common base UIResponder so that fields and text views share it. The focus is read
  // while the delegate call is still running, which shows whether the change had already been made
  // by then.
  void note(const std::string& what, UIResponder& r) {
    calls.push_back(what + (r.isFirstResponder() ? " (focused)" : " (unfocused)"));
  }
};

TEST_F(UIKitViewTest, KeyWindowFollowsTheDeviceSettings) {
  auto window = keyWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(window->frame(), CGRectMake(0, 0, 390, 844));

  // This is a copy: editing it has no effect until apply hands it back, and the settings not
  // edited keep their current values.
  DeviceSettings s = HeadlessDevice::shared().settings();
  s.windowWidth = 1024;
  s.windowHeight = 768;
  HeadlessDevice::shared().apply(s);
  EXPECT_EQ(window->frame(), CGRectMake(0, 0, 1024, 768)) << "the same window, resized";

  // The test's own pointer keeps the old window alive, so it can still be asked whether it is key
  // once the application no longer returns it.
  s.keyWindow = false;
  HeadlessDevice::shared().apply(s);
  EXPECT_EQ(keyWindow(), nullptr);
  EXPECT_FALSE(window->isKeyWindow());

  HeadlessDevice::shared().reset();
  ASSERT_NE(keyWindow(), nullptr);
  EXPECT_NE(keyWindow(), window) << "reset makes a new key window";
  EXPECT_EQ(keyWindow()->frame(), CGRectMake(0, 0, 390, 844));
}

TEST_F(UIKitViewTest, ConvertRectFromScreenOrFromAView) {
  auto window = keyWindow();
  CGRect keyboard = CGRectMake(0, 508, 390, 336);
  EXPECT_EQ(window->convertRect(keyboard, nullptr), keyboard);

  auto outer = std::make_shared<UIView>(CGRectMake(10, 20, 100, 100));
  auto inner = std::make_shared<UIView>(CGRectMake(-500, 5, 50, 50));
  window->addSubview(outer);
  outer->addSubview(inner);
  // The offsets of both views add up on the way to the window: x is 1 - 500 + 10 = -489 and y is 2
  // + 5 + 20 = 27. The size stays as it was.
  EXPECT_EQ(window->convertRect(CGRectMake(1, 2, 3, 4), inner.get()), CGRectMake(-489, 27, 3, 4));
}

TEST_F(UIKitViewTest, SubviewsKeepOneSuperview) {
  auto window = keyWindow();
  auto a = std::make_shared<UIView>();
  auto b = std::make_shared<UIView>();
  window->addSubview(a);
  a->addSubview(b);
  EXPECT_EQ(b->window(), window.get());

  window->addSubview(b);  // moves b
  EXPECT_TRUE(a->subviews().empty());
  EXPECT_EQ(b->superview(), window.get());

  // The window is b's superview by now, so accepting it as b's child would close a loop in the
  // tree.
  b->addSubview(window);  // an ancestor cannot become a subview
  EXPECT_TRUE(b->subviews().empty());

  b->removeFromSuperview();
  EXPECT_EQ(b->superview(), nullptr);
  EXPECT_EQ(b->window(), nullptr);
  EXPECT_EQ(window->subviews().size(), 1u);

  {
    // The parent dies at the end of this block while b lives on through the test's pointer, so b's
    // link upwards has to be cleared by then.
    auto parent = std::make_shared<UIView>();
    parent->addSubview(b);
  }
  EXPECT_EQ(b->superview(), nullptr) << "a released superview leaves no dangling link";
}

TEST_F(UIKitViewTest, TouchesTravelUpTheSuperviewChain) {
  auto window = keyWindow();
  auto parent = std::make_shared<UIView>();
  auto child = std::make_shared<UIView>();
  window->addSubview(parent);
  parent->addSubview(child);
  // The set is empty and the event null because the calls are counted, not the touches: three
  // calls on the child give 3 at each level up to the window.
  std::set<UITouch*> touches;
  child->touchesBegan(touches, nullptr);
  child->touchesMoved(touches, nullptr);
  child->touchesEnded(touches, nullptr);
  EXPECT_EQ(HeadlessView::baseTouchCount(*child), 3);
  EXPECT_EQ(HeadlessView::baseTouchCount(*parent), 3);
  EXPECT_EQ(HeadlessView::baseTouchCount(*window), 3);
}

TEST_F(UIKitViewTest, FirstResponderNeedsTheKeyWindow) {
  auto field = std::make_shared<UITextField>(CGRectMake(-500, 0, 250, 50));
  EXPECT_FALSE(field->becomeFirstResponder()) << "in no window";

  auto otherWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, 390, 844));
  otherWindow->addSubview(field);
  EXPECT_FALSE(field->becomeFirstResponder()) << "in a window that is not key";
  EXPECT_EQ(HeadlessView::firstResponder(*otherWindow), nullptr);

  auto plain = std::make_shared<UIView>();
  keyWindow()->addSubview(plain);
  EXPECT_FALSE(plain->becomeFirstResponder()) << "a plain view cannot";

  // Adding the field here also takes it out of otherWindow, so the same field that was refused
  // twice is now accepted.
  keyWindow()->addSubview(field);
  EXPECT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(HeadlessView::firstResponder(*keyWindow()), field.get());
}

TEST_F(UIKitViewTest, FocusChangesCallTheDelegatesInsideTheChange) {
  auto log = std::make_shared<FocusLog>();
  auto field = std::make_shared<UITextField>(CGRectMake(-500, 0, 250, 50));
  auto view = std::make_shared<UITextView>(CGRectMake(-500, -50, 250, 50));
  field->setDelegate(log);
  view->setDelegate(log);
  keyWindow()->addSubview(field);
  keyWindow()->addSubview(view);

  EXPECT_FALSE(field->resignFirstResponder()) << "not first responder: nothing happens";
  EXPECT_TRUE(log->calls.empty());

  // Five requests follow, but just four delegate calls: the repeated one succeeds silently and the
  // last resign is refused. Focusing the view ends the field first, so "field end" comes before
  // "view begin".
  EXPECT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(field->becomeFirstResponder()) << "again: no change";
  EXPECT_TRUE(view->becomeFirstResponder());
  EXPECT_TRUE(view->resignFirstResponder());
  EXPECT_FALSE(view->resignFirstResponder());

  EXPECT_EQ(log->calls, (std::vector<std::string>{"field begin (focused)", "field end (unfocused)",
                                                  "view begin (focused)", "view end (unfocused)"}));
  EXPECT_EQ(HeadlessView::firstResponder(*keyWindow()), nullptr);
}

TEST_F(UIKitViewTest, RemovingTheFocusedViewTakesTheFocusAway) {
  auto log = std::make_shared<FocusLog>();
  auto holder = std::make_shared<UIView>();
  auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 10, 10));
  field->setDelegate(log);
  keyWindow()->addSubview(holder);
  holder->addSubview(field);
  // Fatal on failure, since without a focus change the log could be empty and calls.back() below
  // would be undefined.
  ASSERT_TRUE(field->becomeFirstResponder());

  // The field itself stays inside holder. It loses the focus because its ancestor left the window.
  holder->removeFromSuperview();
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(HeadlessView::firstResponder(*keyWindow()), nullptr);
  EXPECT_EQ(log->calls.back(), "field end (unfocused)");
}

TEST_F(UIKitViewTest, ScreenAndDeviceReadTheSettings) {
  DeviceSettings s;
  // The two scales differ so that a mix-up between them would show.
  s.scale = 2.0;
  s.nativeScale = 2.88;
  s.idiom = static_cast<int64_t>(UIUserInterfaceIdiom::Pad);
  HeadlessDevice::shared().apply(s);
  EXPECT_EQ(UIScreen::mainScreen().scale(), 2.0);
  EXPECT_EQ(UIScreen::mainScreen().nativeScale(), 2.88);
  EXPECT_TRUE(UIDevice::currentDevice().respondsToSelector("userInterfaceIdiom"));
  EXPECT_FALSE(UIDevice::currentDevice().respondsToSelector("name"));
  EXPECT_EQ(UIDevice::currentDevice().userInterfaceIdiom(), 1);

  s.answersIdiom = false;
  HeadlessDevice::shared().apply(s);
  EXPECT_FALSE(UIDevice::currentDevice().respondsToSelector("userInterfaceIdiom"));
}

TEST_F(UIKitViewTest, OperatingSystemVersionTest) {
  // The version the device reports, the major and minor asked for (the patch is asked as 0), and
  // the expected answer.
  struct Case {
    std::string version;
    int64_t major, minor;
    bool atLeast;
  };
  // Parts compare as numbers, so 9.3 is below 12.0 although "9" sorts after "1". A missing minor
  // counts as 0, an unreadable one still lets "13.x" pass for 13.0, and an empty version does not
  // reach 12.0.
  const Case cases[] = {
      {"17.0", 12, 0, true}, {"12.0", 12, 0, true},   {"11.4", 12, 0, false},
      {"12", 12, 0, true},   {"12.1.2", 12, 1, true}, {"12.1.2", 12, 2, false},
      {"9.3", 12, 0, false}, {"", 12, 0, false},      {"13.x", 13, 0, true},
  };
  for (const Case& c : cases) {
    DeviceSettings s;
    s.systemVersion = c.version;
    HeadlessDevice::shared().apply(s);
    EXPECT_EQ(UIDevice::currentDevice().systemVersion(), c.version);
    EXPECT_EQ(NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({c.major, c.minor, 0}),
              c.atLeast)
        << '"' << c.version << "\" at least " << c.major << '.' << c.minor;
  }
}

}  // namespace
}  // namespace zel
