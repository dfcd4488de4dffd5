// The system keyboard's smart punctuation: what a keystroke becomes, and on which inputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/utf.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"

namespace zel {
namespace {

// Records what the delegate was asked, and answers as told.
class Questions : public UITextFieldDelegate, public UITextViewDelegate {
 public:
  struct Asked {
    NSRange range;
    std::u16string replacement;
    friend bool operator==(const Asked&, const Asked&) = default;
  };
  bool allow = true;
  std::vector<Asked> asked;

  bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange range,
                                              const std::u16string& r) override {
    // The question is stored before the answer is given, so a refused edit leaves a record too.
    asked.push_back({range, r});
    return allow;
  }
  bool textViewShouldChangeTextInRange(UITextView&, NSRange range,
                                       const std::u16string& r) override {
    asked.push_back({range, r});
    return allow;
  }
};

class SmartPunctuationTest : public testing::Test {
 protected:
  // The main loop and the device are shared by the whole process, so they are reset both before
  // and after a test. The inputs are member initialisers and already exist when this runs, which
  // is why only their delegates are set here.
  void SetUp() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
    field->setDelegate(questions);
    view->setDelegate(questions);
  }
  void TearDown() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
  }

  // Both kinds of input: the keyboard treats them alike.
  template <class Check>
  void forEachInput(Check check) {
    // A generic lambda fits here because the check is instantiated once for each concrete type.
    // The field goes first, and whatever it leaves in the shared delegate is still there when the
    // view's turn comes.
    check(*field);
    check(*view);
  }

  static void type(UITextInput& input, const std::u16string& keys) {
    // One keystroke per UTF-16 unit, so keys must stay within the BMP or a surrogate pair would
    // arrive as two halves. Typing singly matters: the dash rule looks at the hyphen already in
    // the text.
    for (char16_t key : keys) SystemKeyboard::shared().typeKey(input, std::u16string(1, key));
  }
  static void setDeviceSmartPunctuation(bool on) {
    // Starts from the current settings and changes one field, since apply takes a whole set.
    DeviceSettings s = HeadlessDevice::shared().settings();
    s.smartPunctuation = on;
    HeadlessDevice::shared().apply(s);
  }

  // The fixture owns the delegate for both inputs; a text field holds its delegate only weakly.
  std::shared_ptr<Questions> questions = std::make_shared<Questions>();
  std::shared_ptr<UITextField> field = std::make_shared<UITextField>(CGRectMake(-500, 0, 250, 50));
  std::shared_ptr<UITextView> view = std::make_shared<UITextView>(CGRectMake(-500, -50, 250, 50));
};

TEST_F(SmartPunctuationTest, KeystrokesBecomeCurlyQuotesAndDashesOnAPlainInput) {
  struct Case {
    std::u16string text;
    // Offsets count UTF-16 units. The waving hand takes two, so its case puts the caret at 2 and
    // expects it at 3.
    uint64_t selectionStart, selectionEnd;
    std::u16string key;
    std::u16string result;
    uint64_t caret;
    Questions::Asked asked;  // what the delegate sees: the converted edit
  };
  // When a hyphen joins the one before it, the asked range starts one unit before the selection.
  // For "a-bc" with 2 to 4 selected it is location 1, length 1 + 2 = 3, which leaves "a" and the
  // dash with the caret at 2.
  const std::vector<Case> cases = {
      // Opening quotes where no letter or digit comes before.
      {u"", 0, 0, u"'", u"\u2018", 1, {{0, 0}, u"\u2018"}},
      {u"a ", 2, 2, u"'", u"a \u2018", 3, {{2, 0}, u"\u2018"}},
      {u"(", 1, 1, u"\"", u"(\u201C", 2, {{1, 0}, u"\u201C"}},
      {u"\u2018x", 0, 0, u"\"", u"\u201C\u2018x", 1, {{0, 0}, u"\u201C"}},
      {u"\U0001F44B", 2, 2, u"'", u"\U0001F44B\u2018", 3, {{2, 0}, u"\u2018"}},
      // Closing quotes after a letter or digit of any script, a combining mark passed over.
      {u"it", 2, 2, u"'", u"it\u2019", 3, {{2, 0}, u"\u2019"}},
      {u"90", 2, 2, u"'", u"90\u2019", 3, {{2, 0}, u"\u2019"}},
      {u"word", 4, 4, u"\"", u"word\u201D", 5, {{4, 0}, u"\u201D"}},
      {u"\u0416", 1, 1, u"'", u"\u0416\u2019", 2, {{1, 0}, u"\u2019"}},
      {u"e\u0301", 2, 2, u"'", u"e\u0301\u2019", 3, {{2, 0}, u"\u2019"}},
      // The character before the selection counts, and the selection is replaced.
      {u"ab cd", 2, 5, u"'", u"ab\u2019", 3, {{2, 3}, u"\u2019"}},
      {u"ab cd", 3, 5, u"'", u"ab \u2018", 4, {{3, 2}, u"\u2018"}},
      // A hyphen after a hyphen: one edit takes the first one along into the dash.
      {u"-", 1, 1, u"-", u"\u2014", 1, {{0, 1}, u"\u2014"}},
      {u"a-", 2, 2, u"-", u"a\u2014", 2, {{1, 1}, u"\u2014"}},
      {u"x-y", 2, 2, u"-", u"x\u2014y", 2, {{1, 1}, u"\u2014"}},
      {u"a-bc", 2, 4, u"-", u"a\u2014", 2, {{1, 3}, u"\u2014"}},
      // Otherwise a hyphen stays one, also after a dash or at the start.
      {u"a", 1, 1, u"-", u"a-", 2, {{1, 0}, u"-"}},
      {u"\u2014", 1, 1, u"-", u"\u2014-", 2, {{1, 0}, u"-"}},
      {u"-", 0, 0, u"-", u"--", 1, {{0, 0}, u"-"}},
      // Every other key is typed as it is.
      {u"a", 1, 1, u"`", u"a`", 2, {{1, 0}, u"`"}},
  };
  forEachInput([&](auto& input) {
    for (const Case& c : cases) {
      SCOPED_TRACE(utf16ToUtf8Lossy(c.text + u" + " + c.key));
      input.setText(c.text);
      // Must follow setText, which moves the caret to the end of the new text.
      HeadlessTextInput::userSelect(input, c.selectionStart, c.selectionEnd);
      // The same delegate serves each case, and the comparison below covers its whole list.
      questions->asked.clear();

      SystemKeyboard::shared().typeKey(input, c.key);

      EXPECT_EQ(input.text(), c.result);
      EXPECT_EQ(input.selectedTextRange(), (UITextRange{{int64_t(c.caret)}, {int64_t(c.caret)}}));
      // Comparing with a one-element list also proves the count: a dash is asked about once, not
      // as a deletion followed by an insertion.
      EXPECT_EQ(questions->asked, std::vector<Questions::Asked>{c.asked});
    }
  });
}

TEST_F(SmartPunctuationTest, TraitsSecureEntryKeyboardTypeAndTheDeviceDecideWhereItApplies) {
  // Plain integers rather than an enum, so that the table can also hold 7 and -1, which are no
  // named trait and convert nothing.
  constexpr int64_t kDefault = 0, kNo = 1, kYes = 2;
  struct Case {
    const char* what;
    int64_t quotes, dashes;
    bool secure;
    UIKeyboardType keyboard;
    bool device;
    std::u16string result;  // of typing it's--
  };
  const std::u16string converted = u"it\u2019s\u2014", plain = u"it's--";
  // Quotes and dashes are decided separately. The default gives way to secure entry and to the
  // ASCII and e-mail keyboards, while an explicit yes overrides those; the device switch turns off
  // even a yes.
  const std::vector<Case> cases = {
      {"default traits on a plain input", kDefault, kDefault, false, UIKeyboardType::Default, true,
       converted},
      {"default traits, secure", kDefault, kDefault, true, UIKeyboardType::Default, true, plain},
      {"default traits, ASCII keyboard", kDefault, kDefault, false, UIKeyboardType::ASCIICapable,
       true, plain},
      {"default traits, e-mail keyboard", kDefault, kDefault, false, UIKeyboardType::EmailAddress,
       true, plain},
      {"yes on a secure e-mail input", kYes, kYes, true, UIKeyboardType::EmailAddress, true,
       converted},
      {"no on a plain input", kNo, kNo, false, UIKeyboardType::Default, true, plain},
      {"quotes only", kYes, kNo, false, UIKeyboardType::Default, true, u"it\u2019s--"},
      {"dashes only", kNo, kDefault, false, UIKeyboardType::Default, true, u"it's\u2014"},
      {"a trait outside the table", 7, -1, false, UIKeyboardType::Default, true, plain},
      {"yes, turned off on the device", kYes, kYes, false, UIKeyboardType::Default, false, plain},
      {"default, turned off on the device", kDefault, kDefault, false, UIKeyboardType::Default,
       false, plain},
  };
  forEachInput([&](auto& input) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The inputs are reused from case to case, so each case sets the switch and all four traits,
      // even where it wants the default.
      setDeviceSmartPunctuation(c.device);
      input.setSmartQuotesType(c.quotes);
      input.setSmartDashesType(c.dashes);
      input.setSecureTextEntry(c.secure);
      input.setKeyboardType(static_cast<int64_t>(c.keyboard));
      input.setText(u"");

      // With everything on, the quote follows "t" and closes, the first hyphen stays, and the
      // second one takes it along into a dash: six keys leave five units.
      type(input, u"it's--");

      EXPECT_EQ(input.text(), c.result);
    }
  });
}

// The device is left as reset leaves it, under which the first test sees keystrokes converted.
// Text that stays plain here therefore owes it to the way it came in, not to a setting.
TEST_F(SmartPunctuationTest, PastedAutofilledAndProgrammaticTextIsNeverConverted) {
  forEachInput([&](auto& input) {
    input.setText(u"say \"hi\" -- it's");
    EXPECT_EQ(input.text(), u"say \"hi\" -- it's");

    input.setText(u"");
    HeadlessTextInput::replaceRange(input, {0, 0}, u"it's \"x\" --");  // paste
    EXPECT_EQ(input.text(), u"it's \"x\" --");
    // The range spans the whole current text, so nothing of the paste remains.
    HeadlessTextInput::replaceRange(input, {0, input.text().size()}, u"o'neil--");  // autofill
    EXPECT_EQ(input.text(), u"o'neil--");
  });
}

TEST_F(SmartPunctuationTest, ARefusedDashChangesNothing) {
  // The delegate is asked about the dash; refusing it keeps the first hyphen and drops the key.
  forEachInput([&](auto& input) {
    input.setText(u"a-");
    questions->allow = false;
    type(input, u"-");
    EXPECT_EQ(input.text(), u"a-");
    EXPECT_EQ(input.selectedTextRange(), (UITextRange{{2}, {2}}));
    // The delegate is shared, so its answer is put back before the other input has its turn.
    questions->allow = true;
  });
}

}  // namespace
TEST_F(SmartPunctuationTest, AKeyCommitsACompositionAsItStandsFirst) {
  forEachInput([&](auto& input) {
    input.setText(u"ab");
    // Marks "ni" at the caret, giving "abni" with units 2 to 4 marked. A bare insertText would
    // replace the marked text, so typeKey has to end the composition before it inserts.
    input.setMarkedText(u"ni");
    type(input, u"x");
    EXPECT_EQ(input.text(), u"abnix") << "the marked text is kept, the key follows it";
    EXPECT_FALSE(input.markedTextRange().has_value());

    input.setText(u"a");
    // The hyphen is still marked when the key arrives. Committing it first makes it ordinary text
    // before the caret, which the dash rule then finds; replacing it would have left "a-".
    input.setMarkedText(u"-");
    type(input, u"-");
    EXPECT_EQ(input.text(), u"a\u2014") << "the committed hyphen and the typed one make a dash";
  });
}

}  // namespace zel
