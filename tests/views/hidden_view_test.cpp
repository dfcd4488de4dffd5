// The behaviour both hidden views share, run once per view class.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view.h"
#include "views/multiline_view.h"
#include "views/single_line_view.h"

namespace zel {
namespace {

// Records each delete report with the text the view held at that moment, and what the platform
// delegate was asked; optionally refuses every edit.
class RecordingDelegate : public ZELSingleLineViewDelegate,
                          public ZELMultilineViewDelegate,
                          public UITextFieldDelegate,
                          public UITextViewDelegate {
 public:
  explicit RecordingDelegate(const UITextInput* view) : view_(view) {}

  // Copies the text during the call, so a report sent before the platform's deletion would record
  // the old text.
  void textFieldDidDelete() override { deletes.push_back(HeadlessTextInput::text(*view_)); }

  bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange,
                                              const std::u16string&) override {
    ++shouldChangeQuestions;
    return allowEdits;
  }
  bool textViewShouldChangeTextInRange(UITextView&, NSRange, const std::u16string&) override {
    ++shouldChangeQuestions;
    return allowEdits;
  }
  // The multiline view announces a change through its platform delegate, the single-line view
  // through the editingChanged target below; both raise one counter, so the shared tests need not
  // tell them apart.
  void textViewDidChange(UITextView&) override { ++changeEvents; }
  void editingChanged(UITextField&) { ++changeEvents; }

  std::vector<std::u16string> deletes;  // the view's text at each report
  int shouldChangeQuestions = 0;
  int changeEvents = 0;
  bool allowEdits = true;

 private:
  // Not owned: the view must still exist whenever a delete is reported.
  const UITextInput* view_;
};

// Tells the typed tests which view class to build and how to attach one recorder to its delete
// report, its platform delegate and its change event.
struct SingleLine {
  using View = ZELSingleLineView;
  static void connect(View& view, const std::shared_ptr<RecordingDelegate>& d) {
    // Two separate channels: this one carries the delete reports, setDelegate the platform's
    // questions about edits.
    view.setMyDelegate(d);
    view.setDelegate(d);
    view.addTarget(d, &RecordingDelegate::editingChanged, UIControlEventEditingChanged);
  }
};

struct Multiline {
  using View = ZELMultilineView;
  // Needs no target, since textViewDidChange already arrives through the platform delegate.
  static void connect(View& view, const std::shared_ptr<RecordingDelegate>& d) {
    view.setMyDelegate(d);
    view.setDelegate(d);
  }
};

template <class Kind>
class HiddenViewTest : public ::testing::Test {
 protected:
  using View = typename Kind::View;

  // The main loop and the device are shared between tests, so both are reset before the view is
  // made; otherwise a setting such as the accessory height could carry over from an earlier test.
  void SetUp() override {
    MainLoop::main().reset(MainLoop::Clock::Virtual);
    HeadlessDevice::shared().reset();
    view = std::make_shared<View>(CGRectMake(-500, 0, 250, 50));
    // The view has to come first, because the recorder reads its text through the pointer given
    // here.
    delegate = std::make_shared<RecordingDelegate>(view.get());
    Kind::connect(*view, delegate);
  }

  // Puts the view into the key window and gives it the focus.
  void focus() {
    // A view must be in a window before it can become first responder, hence this order.
    UIApplication::sharedApplication().keyWindow()->addSubview(view);
    view->requestFocus();
    // A failed ASSERT leaves only this helper; the calling test goes on after the failure is
    // recorded.
    ASSERT_TRUE(view->isFirstResponder());
  }

  std::pair<int64_t, int64_t> selection() const {
    auto range = view->selectedTextRange();
    EXPECT_TRUE(range.has_value());
    // A missing range has already failed the test above; the pair of -1 lets the caller's
    // comparison run without reading an empty optional.
    return range ? std::pair{range->start.offset, range->end.offset}
                 : std::pair{int64_t{-1}, int64_t{-1}};
  }

  std::shared_ptr<View> view;
  // Held here for the whole test, as the views are not relied on to keep their delegate alive.
  std::shared_ptr<RecordingDelegate> delegate;
};

using ViewKinds = ::testing::Types<SingleLine, Multiline>;
TYPED_TEST_SUITE(HiddenViewTest, ViewKinds);

TYPED_TEST(HiddenViewTest, DeleteIsReportedOnceAfterThePlatformDeletion) {
  struct Case {
    const char* name;
    std::u16string text;
    uint64_t selectionStart, selectionEnd;
    bool allowEdits;
    std::u16string textAfter;
  };
  // A press is reported even when it removes nothing: with empty text, at the start, or when the
  // edit is refused. In the emoji row the caret at 3 follows one letter and two units, and a
  // single press removes both units, leaving "a".
  const std::vector<Case> cases = {
      {"empty text", u"", 0, 0, true, u""},
      {"caret at the start", u"abc", 0, 0, true, u"abc"},
      {"caret at the end", u"abc", 3, 3, true, u"ab"},
      {"selection", u"abcde", 1, 3, true, u"ade"},
      {"emoji before the caret", u"a\U0001F600", 3, 3, true, u"a"},
      {"deletion refused", u"abc", 3, 3, false, u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->view->changeText(c.text);
    HeadlessTextInput::userSelect(*this->view, c.selectionStart, c.selectionEnd);
    // The rows share one view and one recorder, so earlier reports are dropped just before the
    // press. allowEdits is set in each row for the same reason.
    this->delegate->deletes.clear();
    this->delegate->allowEdits = c.allowEdits;

    this->view->deleteBackward();

    EXPECT_EQ(this->view->text(), c.textAfter);
    // One report, made after the platform had already changed the text.
    EXPECT_EQ(this->delegate->deletes, std::vector<std::u16string>{c.textAfter});
  }
}

// The delete key inside marked text is the input method's backspace, not a press to report;
// once the marked text is gone, presses are real deletes again.
TYPED_TEST(HiddenViewTest, DeleteInsideMarkedTextIsNotReported) {
  this->view->changeText(u"ab");
  // The marked text follows "ab" and has two units, so two presses use it up and leave "ab" with
  // no marked range. The third press removes the b and is the first to be reported, with "a".
  this->view->setMarkedText(u"ni");
  this->view->deleteBackward();
  this->view->deleteBackward();
  EXPECT_EQ(this->view->text(), u"ab");
  EXPECT_FALSE(this->view->markedTextRange().has_value());
  EXPECT_TRUE(this->delegate->deletes.empty());

  this->view->deleteBackward();
  EXPECT_EQ(this->delegate->deletes, std::vector<std::u16string>{u"a"});
}

TYPED_TEST(HiddenViewTest, DeleteWithoutALiveDelegateReportsNothing) {
  this->view->changeText(u"ab");
  // Only the delete report is detached; the platform delegate stays connected and still allows the
  // edit.
  this->view->setMyDelegate(nullptr);
  this->view->deleteBackward();
  EXPECT_EQ(this->view->text(), u"a");

  // A delegate that has gone away is not called, and the view keeps working.
  auto shortLived = std::make_shared<RecordingDelegate>(this->view.get());
  this->view->setMyDelegate(shortLived);
  // Gives up the test's only reference while the view still has this delegate set. A view that
  // kept a plain pointer would call a destroyed object at the next press.
  shortLived.reset();
  this->view->deleteBackward();
  EXPECT_EQ(this->view->text(), u"");
  // The fixture's recorder was detached before the first press, so it must have stayed silent
  // through both.
  EXPECT_TRUE(this->delegate->deletes.empty());
}

TYPED_TEST(HiddenViewTest, ChangeSelectionCountsUtf16UnitsAndClampsNothing) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t start, end;
    std::pair<int64_t, int64_t> selected;
  };
  // In the emoji rows, a is unit 0, the emoji units 1 and 2, and b unit 3, so 1 to 3 selects
  // exactly the emoji. "hello" ends at offset 5, which makes 6 the first offset out of range.
  // Clamping would turn -1 to 2 into 0 to 2, and 2 to 6 into 2 to 5, so the expected {5, 5} tells
  // refusal from clamping.
  const std::vector<Case> cases = {
      {"caret after the last letter", u"hello", 5, 5, {5, 5}},
      {"whole text", u"hello", 0, 5, {0, 5}},
      {"inner range", u"hello", 1, 3, {1, 3}},
      {"emoji counts as two units", u"a\U0001F600b", 1, 3, {1, 3}},
      {"caret after the emoji", u"a\U0001F600b", 3, 3, {3, 3}},
      // Offsets the platform cannot place leave the selection where it was (the caret at the
      // end after changeText).
      {"start before the text", u"hello", -1, 2, {5, 5}},
      {"end beyond the text", u"hello", 2, 6, {5, 5}},
      {"start after end", u"hello", 4, 1, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also puts the caret back at the end, so that a refused selection is not judged by what the
    // previous row left.
    this->view->changeText(c.text);
    this->view->changeSelection(c.start, c.end);
    EXPECT_EQ(this->selection(), c.selected);
  }
}

TYPED_TEST(HiddenViewTest, ChangeTextOnAFocusedViewAsksNothingAndSendsNoEvent) {
  // With the focus, the view is in the state in which typing happens, so text set by the program
  // must still not pass for typing.
  this->focus();
  this->view->changeText(u"typed elsewhere");
  EXPECT_EQ(this->view->getText(), u"typed elsewhere");
  EXPECT_EQ(this->delegate->shouldChangeQuestions, 0);
  EXPECT_EQ(this->delegate->changeEvents, 0);

  // The same view does ask and report for a typed edit, so the counters above can move.
  this->view->insertText(u"!");
  EXPECT_EQ(this->delegate->shouldChangeQuestions, 1);
  EXPECT_EQ(this->delegate->changeEvents, 1);
}

TYPED_TEST(HiddenViewTest, TouchesAreSwallowed) {
  auto container = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  container->addSubview(this->view);
  std::set<UITouch*> touches;
  UITouch touch;
  touches.insert(&touch);
  UIEvent event;

  this->view->touchesBegan(touches, &event);
  this->view->touchesMoved(touches, &event);
  this->view->touchesEnded(touches, &event);

  // A touch passed on would be counted by the view's base class, or by the container as the next
  // responder up.
  EXPECT_EQ(HeadlessView::baseTouchCount(*this->view), 0);
  EXPECT_EQ(HeadlessView::baseTouchCount(*container), 0);
  // A plain view of the same platform passes them on.
  auto plain = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  plain->touchesBegan(touches, &event);
  EXPECT_EQ(HeadlessView::baseTouchCount(*plain), 1);
}

TYPED_TEST(HiddenViewTest, InputViewOperationsReachThePlatform) {
  // Written through the view's own operations and read back below through the platform's
  // properties, so a value kept only in the view would not pass.
  this->view->changeKeyboardType(4);
  this->view->changeAutocorrectionType(1);
  this->view->changeSecureTextEntry(true);
  this->view->changeAutocapitalizationType(3);
  this->view->changeReturnKeyType(9);
  this->view->changeSmartQuotesType(1);
  this->view->changeSmartDashesType(2);
  EXPECT_EQ(this->view->keyboardType(), 4);
  EXPECT_EQ(this->view->autocorrectionType(), 1);
  EXPECT_TRUE(this->view->isSecureTextEntry());
  EXPECT_EQ(this->view->autocapitalizationType(), 3);
  EXPECT_EQ(this->view->returnKeyType(), 9);
  EXPECT_EQ(this->view->smartQuotesType(), 1);
  EXPECT_EQ(this->view->smartDashesType(), 2);

  // Compares addresses: callers must get the platform's own item, since changes to a copy would
  // not reach the keyboard.
  EXPECT_EQ(&this->view->getShortcut(), &this->view->inputAssistantItem());
  // SetUp has reset the device, which leaves no accessory view; AccessoryViewIsThePlatformsOwn
  // sets a height and expects one.
  EXPECT_EQ(this->view->getAccesoryView(), nullptr);

  this->focus();
  // Read after focus(), so that a reload caused by gaining the focus is not counted.
  const int reloads = HeadlessTextInput::reloadCount(*this->view);
  this->view->refreshInputViews();
  EXPECT_EQ(HeadlessTextInput::reloadCount(*this->view), reloads + 1);
  this->view->loseFocus();
  EXPECT_FALSE(this->view->isFirstResponder());
  this->view->loseFocus();  // not first responder: nothing happens
  EXPECT_FALSE(this->view->isFirstResponder());
}

TYPED_TEST(HiddenViewTest, MarkedTextRangeIsThePlatformsOwn) {
  this->view->changeText(u"ab");
  EXPECT_EQ(this->view->getMarkedTextRange(), std::nullopt);
  this->focus();
  this->view->setMarkedText(u"ni");
  // Must come before the comparison: two empty optionals are equal and would prove nothing.
  ASSERT_TRUE(this->view->getMarkedTextRange().has_value());
  EXPECT_EQ(this->view->getMarkedTextRange(), this->view->markedTextRange());
  this->view->insertText(u"\u4F60");  // the commit ends it
  EXPECT_EQ(this->view->getMarkedTextRange(), std::nullopt);
}

TYPED_TEST(HiddenViewTest, AccessoryViewIsThePlatformsOwn) {
  // Starts from the current settings and changes one field, because apply takes the whole set.
  DeviceSettings settings = HeadlessDevice::shared().settings();
  settings.accessoryHeight = 44;
  HeadlessDevice::shared().apply(settings);
  auto accessory = this->view->getAccesoryView();
  ASSERT_NE(accessory, nullptr);
  EXPECT_EQ(accessory, this->view->inputAccessoryView());
}

// A plain test, because a typed one would run the same body for both classes, and only the
// single-line view has its type changed here.
TEST(HiddenViewAutofill, OnlyTheSingleLineViewCarriesAnAutofillType) {
  ZELSingleLineView singleLine(CGRectMake(-500, 0, 250, 50));
  ZELMultilineView multiline(CGRectMake(-500, -50, 250, 50));
  EXPECT_EQ(singleLine.getAutofillType(), 0);
  EXPECT_EQ(multiline.getAutofillType(), 0);
  singleLine.setAutofillType(2);
  EXPECT_EQ(singleLine.getAutofillType(), 2);
}

}  // namespace
}  // namespace zel
