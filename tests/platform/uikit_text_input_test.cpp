/*
 * Checks how a text field and a text view edit, select, undo, compose marked text and report to
 * their delegates. The fixture connects both inputs to one log, which is asked before an edit and
 * told after it; the field reports changes through a control event target, the view through its
 * delegate. Tests of shared behaviour run one body on the field and then on the view, so the log
 * adds up over both unless the body clears it. The HeadlessTextInput helpers play the user's part,
 * such as selecting and pasting. Offsets are UTF-16 units throughout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/notification_center.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"

namespace zel {
namespace {

// A delegate that records every question and change, and answers as told.
class EditLog : public UITextFieldDelegate, public UITextViewDelegate {
 public:
  // Keeps the input's text from the moment of asking, which is how a test can tell that the
  // question came before the edit.
  struct Question {
    NSRange range;
    std::u16string replacement;
    std::u16string textWhenAsked;
  };
  bool allow = true;
  std::vector<Question> questions;
  int changes = 0;
  std::u16string textAtChange;
  // Runs last in both change callbacks, after the count and the text are stored, and is skipped
  // when empty. It may edit the input again, which leads back into this log.
  std::function<void(UITextInput&)> onChange;  // what the delegate does when told of a change

  bool textFieldShouldChangeCharactersInRange(UITextField& f, NSRange range,
                                              const std::u16string& r) override {
    questions.push_back({range, r, f.text()});
    return allow;
  }
  bool textViewShouldChangeTextInRange(UITextView& v, NSRange range,
                                       const std::u16string& r) override {
    questions.push_back({range, r, v.text()});
    return allow;
  }
  void textViewDidChange(UITextView& v) override {
    ++changes;
    textAtChange = v.text();
    if (onChange) onChange(v);
  }
  // The editing-changed target of a text field.
  void editingChanged(UITextField& f) {
    // Makes the same record as textViewDidChange, so a shared test body need not know which input
    // reported.
    ++changes;
    textAtChange = f.text();
    if (onChange) onChange(f);
  }
};

struct Selection {
  uint64_t start, end;
  friend bool operator==(const Selection&, const Selection&) = default;
};

Selection selectionOf(const UITextInput& v) {
  auto r = v.selectedTextRange();
  // The input must have a selection, as the optional is dereferenced directly. Position offsets
  // are signed; the casts make them comparable with the unsigned numbers in the tests.
  return {static_cast<uint64_t>(r->start.offset), static_cast<uint64_t>(r->end.offset)};
}

class UIKitTextInputTest : public testing::Test {
 protected:
  // Builds the inputs here rather than in member initialisers, because one test calls this again
  // to get fresh ones. The log is not renewed with them.
  void SetUp() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
    // The default centre is shared by the whole process, so an observer left by an earlier test
    // would otherwise still be registered.
    HeadlessNotificationCenter::removeAllObservers(NSNotificationCenter::defaultCenter());
    field = std::make_shared<UITextField>(CGRectMake(-500, 0, 250, 50));
    view = std::make_shared<UITextView>(CGRectMake(-500, -50, 250, 50));
    field->setDelegate(log);
    // This target does for the field what textViewDidChange does for the view; without it the
    // field's edits would leave the change count at zero.
    field->addTarget(log, &EditLog::editingChanged, UIControlEventEditingChanged);
    view->setDelegate(log);
  }
  void TearDown() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
  }

  // Both kinds of input, for behaviour they share.
  template <class Check>
  void forEachInput(Check check) {
    check(*field);
    check(*view);
  }

  // Tests clear the log by assigning to the object, not by replacing the pointer, because both
  // inputs are connected to this very object.
  std::shared_ptr<EditLog> log = std::make_shared<EditLog>();
  std::shared_ptr<UITextField> field;
  std::shared_ptr<UITextView> view;
};

TEST_F(UIKitTextInputTest, TypedEditsAskFirstMoveTheCaretRecordUndoThenReport) {
  forEachInput([&](auto& input) {
    *log = EditLog{};
    input.setText(u"hello");
    // Selects "el". The emoji put in its place is two units long, so the caret ends at 1 + 2 = 3.
    HeadlessTextInput::userSelect(input, 1, 3);
    input.insertText(u"\U0001F600");  // replaces "el", two units

    ASSERT_EQ(log->questions.size(), 1u);
    EXPECT_EQ(log->questions[0].range, (NSRange{1, 2}));
    EXPECT_EQ(log->questions[0].replacement, u"\U0001F600");
    EXPECT_EQ(log->questions[0].textWhenAsked, u"hello") << "asked before the edit";
    EXPECT_EQ(input.text(), u"h\U0001F600lo");
    EXPECT_EQ(selectionOf(input), (Selection{3, 3})) << "caret after the inserted text";
    // Replacing a selection is one action, not a deletion plus an insertion.
    EXPECT_EQ(HeadlessUndoManager::actionCount(*input.undoManager()), 1u);
    EXPECT_EQ(log->changes, 1);
    EXPECT_EQ(log->textAtChange, u"h\U0001F600lo") << "reported after the edit";

    HeadlessTextInput::replaceRange(input, {0, 1}, u"J");  // a paste over the first letter
    EXPECT_EQ(input.text(), u"J\U0001F600lo");
    // The caret follows the pasted text, at 0 + 1, wherever it stood before.
    EXPECT_EQ(selectionOf(input), (Selection{1, 1}));
    EXPECT_EQ(log->changes, 2);

    ASSERT_TRUE(input.undoManager()->undo());
    EXPECT_EQ(input.text(), u"h\U0001F600lo");
    // Undo restores the selection from before the edit as well as the text: the caret at 3 here,
    // and the selected "el" after the second undo.
    EXPECT_EQ(selectionOf(input), (Selection{3, 3}));
    ASSERT_TRUE(input.undoManager()->undo());
    EXPECT_EQ(input.text(), u"hello");
    EXPECT_EQ(selectionOf(input), (Selection{1, 3}));
    EXPECT_FALSE(input.undoManager()->undo());
    // Two edits and two successful undos; the third undo finds nothing and reports nothing.
    EXPECT_EQ(log->changes, 4) << "each undo is a change";
  });
}

TEST_F(UIKitTextInputTest, UndoKeepsEachEditsRangeAndReplacedTextNotTheWholeText) {
  forEachInput([&](auto& input) {
    // The emoji occupies units 2 and 3, so a caret at 4 stands right behind it and the deletion
    // removes two units.
    input.setText(u"ab\U0001F600cd");
    const std::u16string original = input.text();
    HeadlessTextInput::userSelect(input, 4, 4);
    input.deleteBackward();  // the surrogate pair before the caret
    HeadlessTextInput::userSelect(input, 0, 1);
    input.insertText(u"XYZ");                             // over a selection
    // After "XYZ" replaces "a" the text is "XYZbcd", which puts "d" at unit 5.
    HeadlessTextInput::replaceRange(input, {5, 1}, u"");  // the final "d"
    HeadlessTextInput::userSelect(input, 4, 4);
    input.insertText(u"-");
    EXPECT_EQ(input.text(), u"XYZb-c");

    // Takes the newest record off the stack without applying it, so its contents can be examined.
    // It has to be registered again below, or the undo steps that follow would be one short.
    const HeadlessUndoManager::Action newest =
        *HeadlessUndoManager::popAction(*input.undoManager());
    // These three values are enough to reverse the edit: at unit 4, take out one unit and put back
    // nothing.
    EXPECT_EQ(newest.location, 4u);
    EXPECT_EQ(newest.insertedLength, 1u);
    EXPECT_EQ(newest.replaced, u"");
    HeadlessUndoManager::registerAction(*input.undoManager(), newest);  // back as it was

    // Newest edit first: the hyphen goes, then "d" returns, then "a" replaces "XYZ". The fourth
    // undo stands apart because its selection is checked too.
    const std::vector<std::u16string> undone = {u"XYZbc", u"XYZbcd", u"abcd"};
    for (const std::u16string& text : undone) {
      ASSERT_TRUE(input.undoManager()->undo());
      EXPECT_EQ(input.text(), text);
    }
    ASSERT_TRUE(input.undoManager()->undo());
    EXPECT_EQ(input.text(), original);
    EXPECT_EQ(selectionOf(input), (Selection{4, 4})) << "the selection before the deletion";
    EXPECT_FALSE(input.undoManager()->canUndo());

    // A programmatic text leaves nothing to undo: the recorded ranges belonged to the old text.
    input.insertText(u"e");
    // Drops the action just recorded for "e". Applied to "new", its location and length would cut
    // into text it never described.
    input.setText(u"new");
    EXPECT_FALSE(input.undoManager()->undo());
    EXPECT_EQ(input.text(), u"new");
  });
}

TEST_F(UIKitTextInputTest, OneUndoTakesBackWhatAnEditAndItsDelegateRecorded) {
  forEachInput([&](auto& input) {
    input.setText(u"ab");
    // Told of a paste, the delegate takes its last unit out again: one edit, as UIKit's undo
    // manager groups by event.
    bool trim = true;
    log->onChange = [&trim](UITextInput& changed) {
      // Acts once only. Later changes, including the typed "!" and the undos, reach this callback
      // as well and must not trigger another removal.
      if (!std::exchange(trim, false)) return;
      changed.replaceRange(changed.textRangeFromPosition(UITextPosition{4}, UITextPosition{5}),
                           u"");
    };
    // The paste makes "abxyz", where "z" lies between positions 4 and 5, the range the delegate
    // removes. The caret would stand at 5 after the paste alone and ends at 4.
    HeadlessTextInput::replaceRange(input, {2, 0}, u"xyz");
    EXPECT_EQ(input.text(), u"abxy");
    EXPECT_EQ(selectionOf(input), (Selection{4, 4}));
    // A separate edit after the paste is finished, so the first undo below must take back just
    // this one.
    input.insertText(u"!");

    ASSERT_TRUE(input.undoManager()->undo());
    EXPECT_EQ(input.text(), u"abxy");
    // One undo covers both the paste and the delegate's removal made while it was being reported;
    // it goes straight from "abxy" to "ab" without showing "abxyz".
    ASSERT_TRUE(input.undoManager()->undo());
    EXPECT_EQ(input.text(), u"ab");
    EXPECT_EQ(selectionOf(input), (Selection{2, 2})) << "the selection from before the paste";
    EXPECT_FALSE(input.undoManager()->canUndo());
    // The callback refers to the local flag, which ends with this pass, so it must not stay in the
    // log.
    log->onChange = nullptr;
  });
}

TEST_F(UIKitTextInputTest, LevelsOfUndoKeepTheNewestEdits) {
  forEachInput([&](auto& input) {
    input.setText(u"");
    NSUndoManager& undo = *input.undoManager();
    EXPECT_EQ(undo.levelsOfUndo(), 0u) << "no bound unless set";
    for (const char16_t* key : {u"a", u"b", u"c", u"d"}) input.insertText(key);
    // Four edits are recorded at this point. A limit of three discards "a" immediately, and typing
    // "e" then pushes out "b", leaving "c", "d" and "e" to undo.
    undo.setLevelsOfUndo(3);  // the oldest edit goes at once
    input.insertText(u"e");   // and the next oldest with a new one
    for (const char16_t* text : {u"abcd", u"abc", u"ab"}) {
      ASSERT_TRUE(undo.undo());
      EXPECT_EQ(input.text(), text);
    }
    // "ab" can no longer be undone, as its two edits were dropped from the record though their
    // text stayed.
    EXPECT_FALSE(undo.undo());
    // Zero lifts the bound again.
    undo.setLevelsOfUndo(0);
  });
}

TEST_F(UIKitTextInputTest, RefusedEditChangesNothingAndReportsNothing) {
  log->allow = false;
  forEachInput([&](auto& input) {
    input.setText(u"abc");
    // The caret has a letter before it, so the deletion below really has something to ask about.
    HeadlessTextInput::userSelect(input, 1, 1);
    input.insertText(u"x");
    input.deleteBackward();
    HeadlessTextInput::replaceRange(input, {0, 3}, u"pasted");
    EXPECT_EQ(input.text(), u"abc");
    EXPECT_EQ(selectionOf(input), (Selection{1, 1}));
    EXPECT_FALSE(input.undoManager()->canUndo());
  });
  // Three attempts on each of two inputs; the log is deliberately not cleared between them.
  EXPECT_EQ(log->questions.size(), 6u);
  EXPECT_EQ(log->changes, 0);
}

TEST_F(UIKitTextInputTest, ProgrammaticTextAndUserSelectionAreSilent) {
  forEachInput([&](auto& input) {
    input.setText(u"a\U0001F600b");
    EXPECT_EQ(selectionOf(input), (Selection{4, 4})) << "caret at the end, in UTF-16 units";
    // 9 is cut to the text's length, 4, and the pair is then put in order, giving 2 to 4.
    HeadlessTextInput::userSelect(input, 9, 2);  // clamped and ordered
    EXPECT_EQ(selectionOf(input), (Selection{2, 4}));
    EXPECT_FALSE(input.undoManager()->canUndo());
  });
  // Checked once after both passes, so a single question or change from either input would show.
  EXPECT_TRUE(log->questions.empty());
  EXPECT_EQ(log->changes, 0);
}

TEST_F(UIKitTextInputTest, DeleteBackwardRemovesOneUserPerceivedCharacterOrTheSelection) {
  struct Case {
    const char* name;
    std::u16string text;
    Selection selection;
    std::u16string after;
    uint64_t caret;
  };
  // Deletion goes by whole user-perceived characters: the flag is two code points of two units
  // each, so four units go and the caret moves from 5 to 1. The family is 2 + 1 + 2 + 1 + 2 = 8
  // units. A selection is removed exactly as given, even when it splits a flag and leaves its
  // first half.
  const Case cases[] = {
      {"a letter", u"abc", {3, 3}, u"ab", 2},
      {"a flag", u"x\U0001F1EB\U0001F1F7", {5, 5}, u"x", 1},
      {"e and a combining accent", u"cafe\u0301", {5, 5}, u"caf", 3},
      {"a family joined by ZWJ", u"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {8, 8}, u"!", 0},
      {"a character outside the BMP", u"a\U0001F600b", {3, 3}, u"ab", 1},
      {"CR LF as one", u"a\r\nb", {3, 3}, u"ab", 1},
      {"the selection", u"hello", {1, 4}, u"ho", 1},
      {"a selection across a flag", u"\U0001F1EB\U0001F1F7z", {2, 5}, u"\U0001F1EB", 2},
  };
  for (const Case& c : cases) {
    *log = EditLog{};
    view->setText(c.text);
    HeadlessTextInput::userSelect(*view, c.selection.start, c.selection.end);
    view->deleteBackward();
    EXPECT_EQ(view->text(), c.after) << c.name;
    EXPECT_EQ(selectionOf(*view), (Selection{c.caret, c.caret})) << c.name;
    // One question for the whole character, however many units it has. Fatal on failure, because
    // the first entry is read next.
    ASSERT_EQ(log->questions.size(), 1u) << c.name;
    EXPECT_EQ(log->questions[0].replacement, u"") << c.name;
    EXPECT_EQ(log->changes, 1) << c.name;
  }
}

TEST_F(UIKitTextInputTest, DeleteBackwardWithNothingBeforeTheCaretAsksNothing) {
  forEachInput([&](auto& input) {
    input.setText(u"");
    // Covers an empty text; the second deletion covers a caret at the start of a text that isn't
    // empty.
    input.deleteBackward();
    input.setText(u"abc");
    HeadlessTextInput::userSelect(input, 0, 0);
    input.deleteBackward();
    EXPECT_EQ(input.text(), u"abc");
  });
  EXPECT_TRUE(log->questions.empty());
  EXPECT_EQ(log->changes, 0);
}

TEST_F(UIKitTextInputTest, PositionsOutsideTheTextAreNone) {
  field->setText(u"a\U0001F600b");  // four units
  const UITextPosition begin = field->beginningOfDocument();
  // The position just past the last unit is valid, so four units give five positions, 0 to 4.
  EXPECT_EQ(field->endOfDocument(), (UITextPosition{4}));
  EXPECT_EQ(field->positionFromPosition(begin, 4), (UITextPosition{4}));
  EXPECT_EQ(field->positionFromPosition(UITextPosition{4}, -4), begin);
  EXPECT_EQ(field->positionFromPosition(begin, 5), std::nullopt);
  EXPECT_EQ(field->positionFromPosition(begin, -1), std::nullopt);
  EXPECT_EQ(field->positionFromPosition(begin, INT64_MAX), std::nullopt);
  EXPECT_EQ(field->positionFromPosition(UITextPosition{2}, INT64_MIN), std::nullopt);
  // 7 - 5 = 2 would land inside the text, but the starting position is checked as well as the
  // result.
  EXPECT_EQ(field->positionFromPosition(UITextPosition{7}, -5), std::nullopt)
      << "a start outside the text";
  // None in gives none out, so a failed lookup can be passed on to the next call without a test
  // between.
  EXPECT_EQ(field->positionFromPosition(std::nullopt, 0), std::nullopt);
  // Counts from the first argument to the second: 1 - 3 = -2.
  EXPECT_EQ(field->offsetFromPosition(UITextPosition{3}, UITextPosition{1}), -2);

  EXPECT_EQ(field->textRangeFromPosition(UITextPosition{1}, UITextPosition{3}),
            (UITextRange{{1}, {3}}));
  // A reversed pair is none rather than being swapped, unlike the ends given to userSelect.
  EXPECT_EQ(field->textRangeFromPosition(UITextPosition{3}, UITextPosition{1}), std::nullopt);
  EXPECT_EQ(field->textRangeFromPosition(UITextPosition{0}, UITextPosition{5}), std::nullopt);
  EXPECT_EQ(field->textRangeFromPosition(std::nullopt, UITextPosition{1}), std::nullopt);

  HeadlessTextInput::userSelect(*field, 1, 3);
  field->setSelectedTextRange(std::nullopt);
  EXPECT_EQ(selectionOf(*field), (Selection{1, 3})) << "none leaves the selection";
  field->setSelectedTextRange(field->textRangeFromPosition(UITextPosition{2}, UITextPosition{2}));
  EXPECT_EQ(selectionOf(*field), (Selection{2, 2}));
}

TEST_F(UIKitTextInputTest, SetSelectedRangeRaisesOutsideTheText) {
  view->setText(u"abc");
  struct Case {
    NSRange range;
    bool raises;
  };
  // The end of the text, 3, is a valid location for an empty range. {2, 2} starts inside but ends
  // at 4. {1, UINT64_MAX} is there because location plus length wraps round to 0, which a check of
  // the bare sum would accept.
  const Case cases[] = {
      {{0, 0}, false}, {{3, 0}, false},         {{1, 2}, false},         {{4, 0}, true},
      {{2, 2}, true},  {{UINT64_MAX, 0}, true}, {{1, UINT64_MAX}, true},
  };
  for (const Case& c : cases) {
    // Starts each case from {1, 0}, a range that no case asks for, so both a selection that moved
    // and one that stayed can be recognised.
    HeadlessTextInput::userSelect(*view, 1, 1);
    if (c.raises) {
      // Caught by hand so that the exception's name can be compared, not just its type.
      try {
        view->setSelectedRange(c.range);
        ADD_FAILURE() << "no exception for {" << c.range.location << ", " << c.range.length << "}";
      } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSRangeException);
      }
      EXPECT_EQ(view->selectedRange(), (NSRange{1, 0})) << "the selection stays";
    } else {
      view->setSelectedRange(c.range);
      EXPECT_EQ(view->selectedRange(), c.range);
    }
  }
}

TEST_F(UIKitTextInputTest, DelegatesAndTargetsAreHeldWeakly) {
  auto shortLived = std::make_shared<EditLog>();
  // Would refuse the edit at the end of the test if it were still asked, so that edit going
  // through shows it is gone.
  shortLived->allow = false;
  auto other = std::make_shared<UITextField>(CGRectMake(0, 0, 10, 10));
  other->setDelegate(shortLived);
  other->addTarget(shortLived, &EditLog::editingChanged, UIControlEventEditingChanged);
  EXPECT_EQ(HeadlessTextField::targetCount(*other, UIControlEventEditingChanged), 1u);
  EXPECT_EQ(HeadlessTextField::targetCount(*other, 0x10000), 0u) << "another event";

  std::weak_ptr<EditLog> watch = shortLived;
  shortLived.reset();
  // The local pointer was the sole intended owner; expiry proves that neither the delegate nor the
  // target registration holds a strong reference.
  EXPECT_TRUE(watch.expired()) << "the field does not keep its delegate alive";
  EXPECT_EQ(other->delegate(), nullptr);
  // A registration whose target has died no longer counts, without any call to removeTarget.
  EXPECT_EQ(HeadlessTextField::targetCount(*other, UIControlEventEditingChanged), 0u);

  other->insertText(u"x");  // without a delegate the edit goes through
  EXPECT_EQ(other->text(), u"x");
}

TEST_F(UIKitTextInputTest, ARemovedTargetHearsNoMoreOfTheEventsItWasRemovedFor) {
  // A target of another type with a method of the same shape, never registered, so removing it
  // must leave the log's registration alone.
  struct Other {
    void editingChanged(UITextField&) {}
  };
  const auto other = std::make_shared<Other>();
  struct Case {
    const char* name;
    std::function<void(UITextField&)> remove;
    bool stillHears;
  };
  // A null action matches every action of the target, and a null target matches every target.
  // EditLog is then spelled out as the template argument. Event and target both have to match, so
  // the last two cases remove nothing.
  const Case cases[] = {
      {"the pair, for the event",
       [&](UITextField& f) {
         f.removeTarget(log, &EditLog::editingChanged, UIControlEventEditingChanged);
       },
       false},
      {"every action of the target",
       [&](UITextField& f) { f.removeTarget<EditLog>(log, nullptr, UIControlEventEditingChanged); },
       false},
      {"every target",
       [&](UITextField& f) {
         f.removeTarget<EditLog>(nullptr, &EditLog::editingChanged, UIControlEventEditingChanged);
       },
       false},
      {"the pair, for another event",
       [&](UITextField& f) { f.removeTarget(log, &EditLog::editingChanged, 0x10000); }, true},
      {"another target",
       [&](UITextField& f) {
         f.removeTarget(other, &Other::editingChanged, UIControlEventEditingChanged);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have removed the target, so each case gets a new field with the log
    // registered again.
    SetUp();
    *log = EditLog{};
    c.remove(*field);
    EXPECT_EQ(HeadlessTextField::targetCount(*field, UIControlEventEditingChanged),
              c.stillHears ? 1u : 0u);
    field->insertText(u"x");
    // Removal affects reporting only; the field's delegate is still the log and still allows the
    // edit.
    EXPECT_EQ(log->changes, c.stillHears ? 1 : 0);
    EXPECT_EQ(field->text(), u"x") << "the edit itself goes through";
  }
}

TEST_F(UIKitTextInputTest, AssistantItemDefaultsAreNotEmpty) {
  UITextInputAssistantItem& item = field->inputAssistantItem();
  // Kept so that the defaults can be put back after the groups have been emptied.
  const UIBarButtonItemGroups leading = item.leadingBarButtonGroups();
  const UIBarButtonItemGroups trailing = item.trailingBarButtonGroups();
  EXPECT_FALSE(leading.empty());
  EXPECT_FALSE(trailing.empty());

  item.setLeadingBarButtonGroups({});
  item.setTrailingBarButtonGroups({});
  EXPECT_TRUE(item.leadingBarButtonGroups().empty());
  item.setLeadingBarButtonGroups(leading);
  item.setTrailingBarButtonGroups(trailing);
  EXPECT_EQ(item.leadingBarButtonGroups(), leading);
  EXPECT_EQ(item.trailingBarButtonGroups(), trailing);
}

TEST_F(UIKitTextInputTest, AccessoryViewComesFromTheDevice) {
  EXPECT_EQ(field->inputAccessoryView(), nullptr);
  DeviceSettings s;
  s.accessoryHeight = 44;
  // Applied after the inputs were built, so the accessory view has to follow the device's current
  // settings rather than those at construction.
  HeadlessDevice::shared().apply(s);
  forEachInput([&](auto& input) {
    auto accessory = input.inputAccessoryView();
    ASSERT_NE(accessory, nullptr);
    EXPECT_EQ(accessory->bounds().size.height, 44);
    EXPECT_EQ(input.inputAccessoryView(), accessory) << "one accessory view per input";
  });
}

// --- Marked text -------------------------------------------------------------------------------

std::optional<Selection> markedOf(const UITextInput& v) {
  auto r = v.markedTextRange();
  // No composition is none, which keeps it distinct from an empty range.
  if (!r) return std::nullopt;
  return Selection{static_cast<uint64_t>(r->start.offset), static_cast<uint64_t>(r->end.offset)};
}

TEST_F(UIKitTextInputTest, MarkedTextStepsOfAComposition) {
  using Marked = std::optional<Selection>;
  struct Step {
    const char* name;
    // Takes the common base, so one table of steps serves both the field and the view.
    std::function<void(UITextInput&)> act;
    std::u16string text;
    Selection selection;
    Marked marked;
    std::optional<NSRange> asked;  // the range the delegate was asked about, if asked
    bool changed;
  };
  // Each step starts from "ab|cd" with "xy" marked over the selection "bc": "axy|d", or from
  // "ab|cd" without marked text where the step says so.
  auto composing = [](UITextInput& v) {
    // Selecting 1 to 3 covers "bc"; marking "xy" over it gives "axyd" with 1 to 3 marked and the
    // caret at 3.
    HeadlessTextInput::setText(v, u"abcd");
    HeadlessTextInput::userSelect(v, 1, 3);
    v.setMarkedText(u"xy");
  };
  auto plain = [](UITextInput& v) {
    HeadlessTextInput::setText(v, u"abcd");
    HeadlessTextInput::userSelect(v, 2, 2);
  };
  // Each step carries its own starting state, so steps don't build on one another. In the
  // backspace step the caret is at 3, yet the question covers the whole marked range {1, 2}, not
  // just the unit removed: the input method shortens its text from "xy" to "x" and sets it anew.
  const std::vector<std::pair<std::function<void(UITextInput&)>, Step>> steps = {
      {plain,
       {"first marked text replaces the selection, caret at its end",
        [](UITextInput& v) { v.setMarkedText(u"ni"); },
        u"abnicd",
        {4, 4},
        Selection{2, 4},
        NSRange{2, 0},
        true}},
      {plain,
       {"the caret at a given offset inside it",
        [](UITextInput& v) {
          // The given range is relative to the marked text, which begins at 2, so the caret lands
          // at 2 + 2 = 4.
          v.setMarkedText(u"nihao", NSRange{2, 0});
        },
        u"abnihaocd",
        {4, 4},
        Selection{2, 7},
        NSRange{2, 0},
        true}},
      {composing,
       {"new marked text replaces the marked text",
        [](UITextInput& v) { v.setMarkedText(u"xyz"); },
        u"axyzd",
        {4, 4},
        Selection{1, 4},
        NSRange{1, 2},
        true}},
      {composing,
       {"empty marked text ends the composition",
        [](UITextInput& v) { v.setMarkedText(u""); },
        u"ad",
        {1, 1},
        std::nullopt,
        NSRange{1, 2},
        true}},
      {composing,
       {"a commit replaces it unasked, caret after the chosen text",
        [](UITextInput& v) {
          // Moves the caret to the start of the marked text to show that a commit replaces the
          // whole marked range, not what lies at the caret. The three characters begin at 1, so
          // the caret ends at 4.
          HeadlessTextInput::userSelect(v, 1, 1);
          v.insertText(u"\u4F60\u597D\u5417");
        },
        u"a\u4F60\u597D\u5417d",
        {4, 4},
        std::nullopt,
        std::nullopt,
        true}},
      {composing,
       {"unmarkText keeps it as plain text",
        [](UITextInput& v) { v.unmarkText(); },
        u"axyd",
        {3, 3},
        std::nullopt,
        std::nullopt,
        true}},
      {composing,
       {"setText ends it silently",
        [](UITextInput& v) { HeadlessTextInput::setText(v, u"new"); },
        u"new",
        {3, 3},
        std::nullopt,
        std::nullopt,
        false}},
      {composing,
       {"a selection inside it keeps it",
        [](UITextInput& v) { HeadlessTextInput::userSelect(v, 1, 2); },
        u"axyd",
        {1, 2},
        Selection{1, 3},
        std::nullopt,
        false}},
      {composing,
       {"a selection outside it ends it silently",
        [](UITextInput& v) { HeadlessTextInput::userSelect(v, 4, 4); },
        u"axyd",
        {4, 4},
        std::nullopt,
        std::nullopt,
        false}},
      {composing,
       {"delete is the input method's backspace inside it",
        [](UITextInput& v) { v.deleteBackward(); },
        u"axd",
        {2, 2},
        Selection{1, 2},
        NSRange{1, 2},
        true}},
      {composing,
       {"delete of its selection",
        [](UITextInput& v) {
          // With all of the marked text selected, deletion leaves it empty, and that ends the
          // composition.
          HeadlessTextInput::userSelect(v, 1, 3);
          v.deleteBackward();
        },
        u"ad",
        {1, 1},
        std::nullopt,
        NSRange{1, 2},
        true}},
      {composing,
       {"delete at its start does nothing",
        [](UITextInput& v) {
          // The "a" before the marked text must survive: while composing, backspace doesn't reach
          // past the start of the marked text.
          HeadlessTextInput::userSelect(v, 1, 1);
          v.deleteBackward();
        },
        u"axyd",
        {1, 1},
        Selection{1, 3},
        std::nullopt,
        false}},
      {plain,
       {"a secure input takes none",
        [](UITextInput& v) {
          // Secure only for the attempt, so the flag doesn't stay on the input; the refusal comes
          // from the input itself, without a question to the delegate.
          v.setSecureTextEntry(true);
          v.setMarkedText(u"ni");
          v.setSecureTextEntry(false);
        },
        u"abcd",
        {2, 2},
        std::nullopt,
        std::nullopt,
        false}},
  };
  forEachInput([&](auto& input) {
    for (const auto& [start, step] : steps) {
      // Runs before the log is cleared, because setting up a composition itself asks the delegate
      // and reports a change.
      start(input);
      *log = EditLog{};
      step.act(input);
      EXPECT_EQ(input.text(), step.text) << step.name;
      EXPECT_EQ(selectionOf(input), step.selection) << step.name;
      EXPECT_EQ(markedOf(input), step.marked) << step.name;
      // Fatal on a wrong count, since the first question is read below.
      ASSERT_EQ(log->questions.size(), step.asked ? 1u : 0u) << step.name;
      if (step.asked) {
        EXPECT_EQ(log->questions[0].range, *step.asked) << step.name;
      }
      EXPECT_EQ(log->changes, step.changed ? 1 : 0) << step.name;
    }
  });
}

TEST_F(UIKitTextInputTest, RefusedMarkedTextLeavesEverythingAsItWas) {
  forEachInput([&](auto& input) {
    input.setText(u"abcd");
    HeadlessTextInput::userSelect(input, 1, 3);
    input.setMarkedText(u"xy");
    *log = EditLog{};
    log->allow = false;
    // The refused text would have replaced units 1 to 3. Text, caret and marked range stay, so the
    // composition can go on.
    input.setMarkedText(u"xyz");
    EXPECT_EQ(input.text(), u"axyd");
    EXPECT_EQ(selectionOf(input), (Selection{3, 3}));
    EXPECT_EQ(markedOf(input), (Selection{1, 3}));
    EXPECT_EQ(log->questions.size(), 1u);
    EXPECT_EQ(log->changes, 0);
    // Needed before the view's pass: its first marked text is set before the log is cleared and
    // would otherwise be refused.
    log->allow = true;
  });
}

// Resigning commits the composition as it stands before editing ends and the keyboard goes.
TEST_F(UIKitTextInputTest, ResigningUnmarksBeforeEndOfEditingAndWillHide) {
  struct OrderLog : EditLog {
    std::vector<std::string>* order = nullptr;
    void textViewDidChange(UITextView& v) override {
      EditLog::textViewDidChange(v);
      // Notes whether text was still marked at the time of the report, which separates unmarking
      // before the report from unmarking after it.
      order->push_back(v.markedTextRange() ? "change, still marked" : "change");
    }
    void textViewDidEndEditing(UITextView&) override { order->push_back("end editing"); }
  };
  struct HideObserver {
    std::vector<std::string>* order;
    void willHide(const NSNotification&) { order->push_back("will hide"); }
  };
  std::vector<std::string> order;
  auto orderLog = std::make_shared<OrderLog>();
  orderLog->order = &order;
  // Takes the fixture log's place as the view's delegate; the local pointer keeps it alive until
  // the test ends.
  view->setDelegate(orderLog);
  auto observer = std::make_shared<HideObserver>(HideObserver{&order});
  NSNotificationCenter::defaultCenter().addObserver(observer, &HideObserver::willHide,
                                                    UIKeyboardWillHideNotification);
  // The view has to be in a window before it can become first responder.
  UIApplication::sharedApplication().keyWindow()->addSubview(view);
  ASSERT_TRUE(view->becomeFirstResponder());
  MainLoop::main().runFor(NSEC_PER_SEC);  // the keyboard is up

  view->setMarkedText(u"ni");
  // Drops the entry made by setMarkedText, so the list holds just what resigning causes.
  order.clear();
  view->resignFirstResponder();
  // The first entry is the plain "change", so the text was already unmarked when the delegate
  // heard of it, and both callbacks came before the keyboard's notification.
  EXPECT_EQ(order, (std::vector<std::string>{"change", "end editing", "will hide"}));
  EXPECT_EQ(view->text(), u"ni");
  EXPECT_EQ(markedOf(*view), std::nullopt);
}

}  // namespace
}  // namespace zel
