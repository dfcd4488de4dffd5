/*
 * Checks ZELTextValidator by judging single units with validateChar, whole texts with validate,
 * and long series of edits. Expected results come from tables or from a second way to reach them:
 * unitByUnit builds a whole result out of validateChar calls, and replayEdits sets a validator
 * that resumes from its last call against a fresh one. Many tests keep one validator across their
 * cases, so anything wrongly carried over from an earlier call shows as a wrong result. The global
 * new and delete are replaced for the whole test program, so that one test can count allocations
 * between setting and clearing gCounting.
 */
#include "validation/text_validator.h"

#include <gtest/gtest.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/utf.h"
#include "tests/validation/edit_replay.h"
#include "tests/validation/test_seams.h"
#include "validation/character_validator.h"
#include "validation/json_text.h"

// Counts the allocations made while counting is on, to show what a validation costs.
namespace {
// Atomic because the replaced operators serve every thread of the program, not just the one that
// runs the test.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

// GCC pairs the replaced new with the library's delete when it inlines; both are replaced here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// The nothrow forms too, which the library's temporary buffers take: a sanitizer's own would be
// paired with the delete replaced here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  // malloc may return null for a size of zero, which the throwing form below would take for a lack
  // of memory, so at least one byte is requested.
  return std::malloc(size == 0 ? 1 : size);
}
// Goes through the nothrow form, so an allocation is counted once, there. The library's array
// forms call these two by default and are counted as well.
void* operator new(std::size_t size) {
  if (void* p = operator new(size, std::nothrow)) return p;
  throw std::bad_alloc();
}
// Memory from either form of new comes from malloc, so every form of delete has to hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zel {
namespace {

// The numbers setValidation takes. The tests use -1, 10 and 1000 as values outside the table,
// under which validate keeps nothing.
constexpr int32_t kNone = 0, kInteger = 1, kDecimal = 2, kAlphanumeric = 3, kName = 4, kEmail = 5,
                  kIP = 6, kSentence = 7, kCustom = 8, kForcePoint = 9;

// Gives null for text that does not parse and does not fail the test itself. Since setValidator
// accepts null as no validator, make sure that a new literal parses.
std::shared_ptr<ZELCharacterValidator> validatorFrom(const char16_t* json) {
  const auto parsed = readJSONText(json);
  return parsed ? std::make_shared<ZELCharacterValidator>(*parsed) : nullptr;
}

// One row of a table: what is typed under a validation and what should be left of it. A selection
// of -1 means that nothing is selected.
struct Typed {
  int32_t validation;
  std::u16string typed;
  std::u16string expected;
  int32_t caret = -2;  // -2: at the end of what was typed
  int32_t selection = -1;
  int32_t lineType = 0;
};

// The typed text is passed as the text to append, with nothing after the caret. One validator runs
// through all rows, so each row also follows whatever the row before left behind.
void expectTyped(const std::vector<Typed>& cases) {
  ZELTextValidator v;
  for (const Typed& c : cases) {
    const int32_t caret = c.caret == -2 ? static_cast<int32_t>(c.typed.size()) : c.caret;
    SCOPED_TRACE(testing::Message()
                 << "validation " << c.validation << " typed \"" << utf16ToUtf8Lossy(c.typed)
                 << "\" caret " << caret << " selection " << c.selection);
    v.setValidation(c.validation);
    v.setLineType(c.lineType);
    v.validate(u"", c.typed, caret, c.selection);
    // An assertion rather than an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(v.resultText().has_value());
    EXPECT_EQ(utf16ToUtf8Lossy(*v.resultText()), utf16ToUtf8Lossy(c.expected));
    // The caret comes back as it was given, not moved for dropped units: typing -1-2 with the
    // caret at 4 leaves three units and still reports 4.
    EXPECT_EQ(v.resultCaretPosition(), caret);
  }
}

TEST(TextValidator, StartsEmpty) {
  ZELTextValidator v;
  EXPECT_EQ(v.validation(), 0);
  EXPECT_EQ(v.lineType(), 0);
  EXPECT_EQ(v.resultCaretPosition(), 0);
  EXPECT_EQ(v.validator(), nullptr);
  // Before the first call there is no result at all, which differs from the empty string that
  // validating an empty text gives.
  EXPECT_FALSE(v.resultText().has_value());
}

// Line type 2 alone lets a line break through. The others tried, 3 and -1 outside the range
// included, refuse it under every validation, with or without a validator.
TEST(TextValidator, LineBreaksPassOnlyWithNewLineType) {
  // Despite its name this validator has nothing to do with digits: its one rule rejects (action 1)
  // the unit equal (operator 0) to 10, the line feed, and every other unit is kept.
  const auto digits = validatorFrom(
      uR"({"otherCharacterAction":0,"rules":[{"action":1,"conditions":[{"conditionOperator":0,"conditionIntValue1":10}]}]})");
  ZELTextValidator v;
  for (int32_t validation = -1; validation <= 10; ++validation) {
    v.setValidation(validation);
    for (const bool withValidator : {false, true}) {
      v.setValidator(withValidator ? digits : nullptr);
      for (const int32_t lineType : {0, 1, 3, -1}) {
        v.setLineType(lineType);
        EXPECT_EQ(v.validateChar(u'\n', u"ab", 2, 2, 2, -1), 0) << validation << " " << lineType;
        EXPECT_EQ(v.validateChar(u'\r', u"ab", 2, 2, 2, -1), 0) << validation << " " << lineType;
      }
    }
  }
  // Line type 2 only allows a line break; the validation still judges it afterwards. The custom
  // row with the validator shows this: its rule drops the line feed while the carriage return
  // passes.
  const struct {
    int32_t validation;
    bool withValidator;
    char16_t lineFeed, carriageReturn;
  } judged[] = {
      {kNone, false, u'\n', u'\r'},
      {kSentence, false, u'\n', u'\r'},
      {kCustom, false, u'\n', u'\r'},
      {kCustom, true, 0, u'\r'},
      {kInteger, false, 0, 0},
      {kAlphanumeric, false, 0, 0},
      {kName, false, 0, 0},
      {kEmail, false, 0, 0},
      {kIP, false, 0, 0},
      {10, false, 0, 0},
  };
  v.setLineType(2);
  for (const auto& c : judged) {
    v.setValidation(c.validation);
    v.setValidator(c.withValidator ? digits : nullptr);
    EXPECT_EQ(v.validateChar(u'\n', u"ab", 2, 2, 2, -1), c.lineFeed) << c.validation;
    EXPECT_EQ(v.validateChar(u'\r', u"ab", 2, 2, 2, -1), c.carriageReturn) << c.validation;
  }
}

// Action 4 replaces a unit by its integer value, so a line break can appear that was never typed.
// The line type therefore has to be applied to the answer too, not just to the typed unit. The
// value 65546 is 65536 + 10, which cut to 16 bits is a line feed, so the check has to come after
// the cut.
TEST(TextValidator, ALineBreakTheValidatorAnswersObeysTheLineType) {
  const std::shared_ptr<ZELCharacterValidator> answering[] = {
      validatorFrom(uR"({"otherCharacterAction":4,"otherCharacterActionIntValue":10})"),
      validatorFrom(uR"({"otherCharacterAction":4,"otherCharacterActionIntValue":13})"),
      validatorFrom(uR"({"rules":[{"action":4,"actionIntValue":65546,
                         "conditions":[{"conditionOperator":0,"conditionIntValue1":98}]}]})"),
  };
  const struct {
    int32_t lineType;
    const char16_t* other;  // what the fallback makes of "ab"
    const char16_t* rule;   // what the rule makes of it: "b" becomes a line feed
  } cases[] = {
      {0, u"", u"a"},
      {1, u"", u"a"},
      {2, nullptr, u"a\n"},
  };
  ZELTextValidator v;
  v.setValidation(kCustom);
  for (const auto& c : cases) {
    v.setLineType(c.lineType);
    for (std::size_t k = 0; k < 2; ++k) {
      v.setValidator(answering[k]);
      v.validate(u"", u"ab", 2, -1);
      // The fallback replaces both units of the typed text, so two line breaks are left when the
      // line type allows them.
      const std::u16string kept(2, k == 0 ? u'\n' : u'\r');
      EXPECT_EQ(*v.resultText(), c.other ? std::u16string(c.other) : kept)
          << c.lineType << " " << k;
    }
    // The rule matches only the b (98). Where line breaks are refused, the a in front of it
    // survives.
    v.setValidator(answering[2]);
    v.validate(u"", u"ab", 2, -1);
    EXPECT_EQ(*v.resultText(), c.rule) << c.lineType;
  }
}

TEST(TextValidator, NumberSequences) {
  expectTyped({
      {kInteger, u"-1-2", u"-12"},
      {kInteger, u"12-3", u"12-3", 0},
      {kInteger, u"12-3", u"12-3", 5, 0},
      {kInteger, u"--1", u"-1"},
      {kInteger, u"1.5a,", u"15"},
      {kInteger, u"\u0661\uFF11", u""},  // digits beyond ASCII
      {kInteger, u"1\n2", u"12", -2, -1, 2},
      {kDecimal, u"1.5,3", u"1.53"},
      {kDecimal, u"1,5", u"1,5"},
      {kDecimal, u"1,5.3", u"1,53"},
      {kDecimal, u"-.5", u"-.5"},
      {kDecimal, u"1-.", u"1."},
      {kForcePoint, u"1,5", u"1.5"},
      {kForcePoint, u"1.5,3", u"1.53"},
      {kForcePoint, u"1,5,3.", u"1.53"},
  });
}

// The table asks about the text -5, whose minus has to stay in front. A digit at position 0 is
// refused unless a selection that is not empty starts there, given in either order of caret and
// selection.
TEST(TextValidator, NumberRulesAroundTheLeadingMinus) {
  ZELTextValidator v;
  v.setValidation(kInteger);
  const struct {
    char16_t c;
    int32_t pos, caret, selection;
    char16_t expected;
  } cases[] = {
      {u'3', 0, 0, -1, 0},  // nothing in front of the minus
      {u'-', 0, 0, -1, 0},
      {u'3', 0, 0, 2, u'3'},  // the minus is selected: it is being replaced
      {u'3', 0, 2, 0, u'3'},
      {u'3', 0, 0, 0, 0},  // an empty selection at the start selects nothing
      {u'3', 2, 2, -1, u'3'},
      {u'-', 2, 2, -1, 0},
      {u'-', 2, 0, -1, u'-'},  // an edit at the start lets a minus in anywhere
      {u'-', 2, 5, 0, u'-'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v.validateChar(c.c, u"-5", 2, c.pos, c.caret, c.selection), c.expected)
        << static_cast<char>(c.c) << " at " << c.pos << " caret " << c.caret << " selection "
        << c.selection;
  }
  // An empty text has no minus to protect, so one is accepted at position 0 even with the caret
  // beyond the text.
  EXPECT_EQ(v.validateChar(u'-', u"", 0, 0, 3, -1), u'-');
}

// A capital needs the start of the text, or a full stop and one space directly before the letter.
// In the third sentence row b is raised, but c follows two spaces and d follows a line break and a
// space, so both stay small.
TEST(TextValidator, AlphanumericAndSentenceSequences) {
  expectTyped({
      {kAlphanumeric, u"a b_c\u00E9Z9-", u"abcZ9"},
      {kSentence, u"hi. there", u"Hi. There"},
      {kSentence, u"hi.there", u"Hi.there"},
      {kSentence, u"a. b.  c.\n d", u"A. B.  c.\n d", -2, -1, 2},
      {kSentence, u"\u00E9t\u00E9. \u00E9", u"\u00E9t\u00E9. \u00E9"},
      {kSentence, u"1. x", u"1. X"},
  });
}

// A letter at the start or after a space is raised and others are lowered, but one right after an
// apostrophe keeps its case: both O'Neil and O'neil are possible. Dropped units do not count as
// neighbours: in the row with the lone apostrophe it falls after a space, and the next space then
// follows a space and falls too.
TEST(TextValidator, NameSequences) {
  expectTyped({
      {kName, u"john smith", u"John Smith"},
      {kName, u"mcDONALD", u"Mcdonald"},
      {kName, u"o'Neil", u"O'Neil"},
      {kName, u"o'neil", u"O'neil"},
      {kName, u"o'ne'il", u"O'neil"},
      {kName, u"ann  lee", u"Ann Lee"},
      {kName, u"o' neil", u"O'neil"},
      {kName, u"ann ' lee", u"Ann Lee"},
      {kName, u"jo3hn-paul", u"Johnpaul"},
      {kName, u"\u00E9mile", u"Mile"},
      {kName, u" ann", u" Ann"},
  });
}

TEST(TextValidator, NameRulesLookAtBothNeighbours) {
  ZELTextValidator v;
  v.setValidation(kName);
  // A unit put in at position 2 has b before it and the space after it; at position 3 it has the
  // space before it and c after it. Each neighbour is thus tested apart from the other.
  const std::u16string text = u"ab cd";
  const struct {
    char16_t c;
    int32_t pos;
    char16_t expected;
  } cases[] = {
      {u' ', 2, 0},  // the unit after is a space
      {u' ', 3, 0},  // the unit before is a space
      {u' ', 1, u' '}, {u'\'', 1, u'\''}, {u'\'', 2, 0}, {u'x', 3, u'X'},  // after a space
      {u'X', 2, u'x'}, {u'X', 3, u'X'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v.validateChar(c.c, text.data(), 5, c.pos, 5, -1), c.expected)
        << static_cast<char>(c.c) << " at " << c.pos;
  }
  EXPECT_EQ(v.validateChar(u'\'', u"o'n", 3, 1, 3, -1), 0);  // one apostrophe at most
}

// Typed one character at a time, each result written back as the change handling does.
std::u16string typedOneByOne(int32_t validation, bool unicodeLetters, const std::u16string& keys) {
  // Kept for all keys, so every call after the first may resume from the one before.
  ZELTextValidator v;
  v.setValidation(validation);
  v.setUnicodeLetters(unicodeLetters);
  std::u16string text;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    text.push_back(keys[i]);
    // Both halves of a pair go in as one key. Entered alone, a first half would be dropped under
    // the option and missing from the text when the second half came.
    if (U16_IS_LEAD(keys[i]) && i + 1 < keys.size() && U16_IS_TRAIL(keys[i + 1])) {
      text.push_back(keys[++i]);
    }
    v.validate(u"", text, static_cast<int32_t>(text.size()), -1);
    // The next key is judged against the converted text, and units already converted are validated
    // again with each key, so converting them twice has to change nothing.
    text = *v.resultText();
  }
  return text;
}

// Each row is typed with the option and without it. Without it, the name and alphanumeric
// validations keep ASCII letters only, so a name in another script shrinks to its spaces.
TEST(TextValidator, LettersOfEveryScriptByChoice) {
  const struct {
    int32_t validation;
    const char* typed;
    const char* expected;
    const char* withoutTheOption;
  } cases[] = {
      {kName, "jos\u00E9 garc\u00EDa", "Jos\u00E9 Garc\u00EDa", "Jos Garca"},
      {kName, "\u00C9LODIE", "\u00C9lodie", "Lodie"},
      {kName, "\u738B\u5C0F\u660E", "\u738B\u5C0F\u660E", ""},
      {kName, "\U00020000\U00020001", "\U00020000\U00020001", ""},
      {kName, "m\u00FCller-l\u00FCdenscheidt", "M\u00FCllerl\u00FCdenscheidt", "Mllerldenscheidt"},
      {kName, "\u01C6emal \u01C4EMAL", "\u01C5emal \u01C4emal", "Emal Emal"},  // title case
      {kName, "\u0438\u0432\u0430\u043D \u041F\u0415\u0422\u0420\u041E\u0412",
       "\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432", " "},
      {kName, "\u0645\u062D\u0645\u062F \u05D3\u05D5\u05D3",
       "\u0645\u062D\u0645\u062F \u05D3\u05D5\u05D3", " "},
      {kName, "\u0E2A\u0E38\u0E14\u0E32", "\u0E2A\u0E38\u0E14\u0E32", ""},  // a vowel mark
      // Combining marks follow a letter or a mark, never a space, an apostrophe or nothing.
      {kName, "e\u0301\u0323mile", "E\u0301\u0323mile", "Emile"},
      {kName, "\u0301a \u0301b'\u0301c", "A B'c", "A B'c"},
      {kName, "\U00010428\U00010400", "\U00010400\U00010428", ""},  // Deseret, beyond the BMP
      {kName, "o'NEIL ana\u0663 x\U0001F600", "O'Neil Ana X", "O'Neil Ana X"},
      {kAlphanumeric, "Stra\u00DFe\u0663", "Stra\u00DFe\u0663", "Strae"},
      {kAlphanumeric, "\u0301x\u0301 1\u0301-\u00B2\u216B_\U0001D7D9\U00010400",
       "x\u03011\u0301\U0001D7D9\U00010400", "x1"},
      {kSentence, "\u00E9t\u00E9. \u00E9", "\u00E9t\u00E9. \u00E9", "\u00E9t\u00E9. \u00E9"},
  };
  for (const auto& c : cases) {
    const std::u16string typed = u16(c.typed);
    EXPECT_EQ(utf16ToUtf8Lossy(typedOneByOne(c.validation, true, typed)), c.expected) << c.typed;
    EXPECT_EQ(utf16ToUtf8Lossy(typedOneByOne(c.validation, false, typed)), c.withoutTheOption)
        << c.typed;
  }
}

// With the option, a surrogate pair is judged as one letter, and a half without its partner is
// dropped. Of the eight units typed, a, b and the one complete pair remain.
TEST(TextValidator, LettersOfEveryScriptTakeAPairWholeAndNoLoneSurrogate) {
  ZELTextValidator v;
  v.setUnicodeLetters(true);
  for (const int32_t validation : {kName, kAlphanumeric}) {
    v.setValidation(validation);
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the b would become part of the escape.
    v.validate(u"",
               u"a\xD83D"
               u"b\xDE00\U00020000\xDE00\xD83D",
               9, -1);
    EXPECT_EQ(*v.resultText(), validation == kName ? u"Ab\U00020000" : u"ab\U00020000");
    // One unit alone is all validateChar sees.
    EXPECT_EQ(v.validateChar(u'\xD840', u"a", 1, 1, 1, -1), 0);
    EXPECT_EQ(v.validateChar(u'\u00E9', u"a", 1, 1, 1, -1), u'\u00E9');
  }
  // Elsewhere the option changes nothing: units are judged one by one, as before.
  v.setValidation(kNone);
  v.validate(u"",
             u"a\xD83D"
             u"b",
             3, -1);
  EXPECT_EQ(*v.resultText(),
            u"a\xD83D"
            u"b");
}

// One @ is kept and a repeated full stop is dropped, but a leading full stop passes because
// nothing stands before it. The last row shows punctuation that is refused although other symbols
// pass.
TEST(TextValidator, EmailSequences) {
  expectTyped({
      {kEmail, u"first.last+tag_x@example.com", u"first.last+tag_x@example.com"},
      {kEmail, u"a@b@c", u"a@bc"},
      {kEmail, u"a..b", u"a.b"},
      {kEmail, u".a", u".a"},
      {kEmail, u"a b\u00FC", u"ab"},
      {kEmail, u"!#$%&'*+-/=?^_`{|}~", u"!#$%&'*+-/=?^_`{|}~"},
      {kEmail, u"(),:;<>[\\]\"", u""},
  });
  ZELTextValidator v;
  v.setValidation(kEmail);
  // The neighbours of a full stop are clamped into the text.
  EXPECT_EQ(v.validateChar(u'.', u".ab", 3, 0, 3, -1), 0);
  // The full stop is the unit at pos + 1 here, which is enough to refuse another one.
  EXPECT_EQ(v.validateChar(u'.', u"a.b", 3, 0, 3, -1), 0);
  EXPECT_EQ(v.validateChar(u'.', u"ab.", 3, 0, 3, -1), u'.');
  EXPECT_EQ(v.validateChar(u'.', u"ab.", 3, 1, 3, -1), 0);  // units pos and pos + 1
  // Position 9 is clamped to the last unit, the full stop. Typing at the end works the same way:
  // the position equals the length, so the clamp finds the unit just before it.
  EXPECT_EQ(v.validateChar(u'.', u"ab.", 3, 9, 3, -1), 0);
  EXPECT_EQ(v.validateChar(u'.', u"", 0, 0, 0, -1), u'.');
}

TEST(TextValidator, AddressSequences) {
  expectTyped({
      {kIP, u"192.168.1.1", u"192.168.1.1"},
      {kIP, u"1234", u"123"},
      {kIP, u"1.2345", u"1.234"},
      {kIP, u"1..2", u"1.2"},
      {kIP, u".1", u"1"},
      {kIP, u"1.2.3.4.5", u"1.2.3.45"},
      {kIP, u"999.999", u"999.999"},
      {kIP, u"1a.2", u"1.2"},
  });
  // Counted from the end of the text, whatever pos says.
  ZELTextValidator v;
  v.setValidation(kIP);
  // The last group, 234, is full, so a digit is refused even at position 0. In the next line the
  // last group is just 4, so a digit is accepted although position 1 lies in the full first group.
  EXPECT_EQ(v.validateChar(u'1', u"1.234", 5, 0, 5, -1), 0);
  EXPECT_EQ(v.validateChar(u'1', u"123.4", 5, 1, 5, -1), u'1');
}

TEST(TextValidator, CustomAndUnknownValidations) {
  ZELTextValidator v;
  v.setValidation(kCustom);
  // Everything but the line break, and the NUL unit, which reads as a rejection.
  v.validate(u"", std::u16string(u"an\0y\u00E9\U0001F600\n", 8), 0, -1);
  EXPECT_EQ(*v.resultText(), u"any\u00E9\U0001F600");
  // Repeats are replaced by 0, which counts as a rejection, and all other units go upper case. In
  // AABBccx the second A and the second B fall, while each small c differs from the unit before it
  // and is kept as C.
  v.setValidator(validatorFrom(
      uR"({"otherCharacterAction":2,"rules":[{"action":4,"actionIntValue":0,"conditions":[{"conditionOperator":19}]}]})"));
  // A repeat is judged against the accepted, converted unit: the second c follows a C.
  v.validate(u"", u"AABBccx", 4, -1);
  EXPECT_EQ(*v.resultText(), u"ABCCX");
  // A validation outside the table rejects every unit but still yields a result, the empty string.
  for (const int32_t outside : {10, -1, 1000}) {
    v.setValidation(outside);
    v.validate(u"abc", u"123", 0, -1);
    EXPECT_EQ(v.resultText(), std::u16string()) << outside;
  }
}

// The result starts with the appended text and goes on with the text from the caret. A caret of 7
// in three units leaves nothing to follow, and -4 counts as 0, yet both are reported back
// unclamped.
TEST(TextValidator, ResultIsTheAppendedTextThenTheTextFromTheCaret) {
  ZELTextValidator v;
  const struct {
    int32_t caret;
    std::u16string expected;
  } cases[] = {
      {0, u"XYabc"}, {1, u"XYbc"}, {3, u"XY"}, {7, u"XY"}, {-4, u"XYabc"},
  };
  for (const auto& c : cases) {
    v.validate(u"abc", u"XY", c.caret, -1);
    EXPECT_EQ(*v.resultText(), c.expected) << c.caret;
    EXPECT_EQ(v.resultCaretPosition(), c.caret);
  }
  // The units of text are judged against everything accepted before them.
  v.setValidation(kDecimal);
  // From caret 2 the text supplies 9,9. The appended text already holds a full stop, so the comma
  // is dropped and 1.99 is left.
  v.validate(u"9.9,9", u"1.", 2, -1);
  EXPECT_EQ(*v.resultText(), u"1.99");
  v.validate(u"", u"", 0, -1);
  EXPECT_EQ(v.resultText(), std::u16string());
}

// Judging unit by unit with validateChar, as a reference for validate.
std::u16string unitByUnit(ZELTextValidator& v, const std::u16string& text,
                          const std::u16string& textToAppend, int32_t caret, int32_t selection) {
  std::u16string accepted;
  const auto take = [&](char16_t c) {
    const auto n = static_cast<int32_t>(accepted.size());
    // A returned 0 means rejection. An accepted unit is stored as converted, so later units are
    // judged against the conversion and not against what was typed.
    if (const char16_t unit = v.validateChar(c, accepted.data(), n, n, caret, selection)) {
      accepted.push_back(unit);
    }
  };
  for (const char16_t c : textToAppend) take(c);
  // Same order as validate: the appended text first, then the text from the caret. A negative
  // caret starts at 0, and one beyond the end adds nothing.
  for (auto i = static_cast<std::size_t>(std::max(caret, 0)); i < text.size(); ++i) take(text[i]);
  return accepted;
}

// Compares validate with unitByUnit over random texts, setups and selections. The option for
// letters of every script stays off, because validateChar sees one unit at a time and could not
// match a pair that validate takes whole.
TEST(TextValidator, WholeTextAgreesWithUnitByUnit) {
  // Units written twice are drawn twice as often, which brings up more neighbouring separators.
  // The two halves of the surrogate pair are drawn separately, so lone ones occur.
  const std::u16string alphabet =
      u"0123456789--..,,''@@  aAzZmMqQ+_!#*\n\r\u00E9\u00C9\u4E00\xD83D\xDE00\xFFFF";
  const std::vector<std::shared_ptr<ZELCharacterValidator>> validators = {
      nullptr,
      // Each unit at most once.
      validatorFrom(
          uR"({"otherCharacterAction":1,"rules":[{"conditions":[{"conditionOperator":15,"conditionIntValue2":1}]}]})"),
      // Up to three of each digit, then '#'; letters seen twice or more go upper case, a
      // fourth of anything is dropped, a repeat is dropped, the first two units lowered.
      validatorFrom(uR"({"otherCharacterAction":0,"rules":[
          {"action":0,"conditions":[{"conditionOperator":5,"conditionIntValue1":48,"conditionIntValue2":57},
                                    {"conditionOperator":16,"conditionIntValue2":2}]},
          {"action":4,"actionIntValue":35,"conditions":[{"conditionOperator":5,"conditionIntValue1":48,"conditionIntValue2":57}]},
          {"action":1,"conditions":[{"conditionOperator":19}]},
          {"action":1,"conditions":[{"conditionOperator":18,"conditionIntValue1":0,"conditionIntValue2":3}]},
          {"action":2,"conditions":[{"conditionOperator":17,"conditionIntValue2":1}]},
          {"action":3,"conditions":[{"conditionOperator":9,"conditionIntValue1":2}]}]})"),
      // Occurrence tests mixed with a string set and positions.
      validatorFrom(uR"({"otherCharacterAction":4,"otherCharacterActionIntValue":95,"rules":[
          {"action":0,"conditions":[{"conditionOperator":7,"conditionStringValue":"aeiou.@ "},
                                    {"conditionOperator":15,"conditionIntValue2":4}]},
          {"action":0,"conditions":[{"conditionOperator":13,"conditionIntValue1":3,"conditionIntValue2":30},
                                    {"conditionOperator":17,"conditionIntValue2":0}]}]})"),
  };
  // The seed is fixed and the values are reduced with a plain remainder. The generator's output is
  // set by the standard, unlike that of the library's distributions, so a failing round comes back
  // on any platform.
  std::mt19937 random(20240611);
  ZELTextValidator v;  // one instance throughout: nothing may leak from one call to the next
  for (int round = 0; round < 300; ++round) {
    std::u16string texts[2];
    for (auto& t : texts) {
      const int length = static_cast<int>(random() % 60);
      for (int i = 0; i < length; ++i) t.push_back(alphabet[random() % alphabet.size()]);
    }
    const auto& [text, textToAppend] = texts;
    const auto length = static_cast<int32_t>(text.size() + textToAppend.size());
    // Covers a caret beyond the text, a caret at 0 with and without a selection, the selection in
    // both orders, an empty selection, and a caret in the middle that skips half of the text.
    const std::pair<int32_t, int32_t> selections[] = {
        {length, -1}, {0, -1}, {0, 2}, {2, 0}, {3, 3}, {static_cast<int32_t>(text.size() / 2), -1}};
    for (int32_t validation = -1; validation <= 10; ++validation) {
      v.setValidation(validation);
      // Rounds cycle through line types 2, 0 and 1, so about a third of them let line breaks
      // through.
      v.setLineType(round % 3 == 0 ? 2 : round % 3 - 1);
      for (std::size_t k = 0; k < (validation == kCustom ? validators.size() : 1); ++k) {
        // Only the custom validation goes through the whole list. The others get an entry from 1
        // to 3, so a validator that is not null is set there as well.
        v.setValidator(validation == kCustom ? validators[k]
                                             : validators[static_cast<std::size_t>(round % 3) + 1]);
        for (const auto& [caret, selection] : selections) {
          SCOPED_TRACE(testing::Message()
                       << "validation " << validation << " validator " << k << " text \""
                       << utf16ToUtf8Lossy(text) << "\" append \"" << utf16ToUtf8Lossy(textToAppend)
                       << "\" caret " << caret << " selection " << selection);
          // Runs on the same instance, so calls of validateChar fall between two calls of validate
          // and must not disturb what the second one resumes from.
          const std::u16string expected = unitByUnit(v, text, textToAppend, caret, selection);
          v.validate(text, textToAppend, caret, selection);
          ASSERT_EQ(*v.resultText(), expected);
        }
      }
    }
  }
}

// Edits anywhere in texts long enough for several checkpoints: the resumed result is the whole
// result after every edit, caret move, write-back and change of setup.
TEST(TextValidator, ResumingGivesTheWholeTextsResultAfterEveryEdit) {
  const std::vector<std::shared_ptr<ZELCharacterValidator>> validators = {
      // Units judged alone.
      validatorFrom(uR"({"otherCharacterAction":0,"rules":[
          {"action":1,"conditions":[{"conditionOperator":5,"conditionIntValue1":48,"conditionIntValue2":57}]},
          {"action":2,"conditions":[{"conditionOperator":7,"conditionStringValue":"aeiou"}]}]})"),
      // Positions and repeats.
      validatorFrom(uR"({"otherCharacterAction":0,"rules":[
          {"action":1,"conditions":[{"conditionOperator":19}]},
          {"action":3,"conditions":[{"conditionOperator":13,"conditionIntValue1":100,"conditionIntValue2":2000}]}]})"),
      // Occurrences.
      validatorFrom(uR"({"otherCharacterAction":0,"rules":[
          {"action":1,"conditions":[{"conditionOperator":18,"conditionIntValue2":300}]},
          {"action":2,"conditions":[{"conditionOperator":17,"conditionIntValue2":1}]}]})"),
  };
  // Every pattern runs under every validation, not just the one it resembles, so texts that are
  // mostly rejected are covered too.
  const std::u16string patterns[] = {
      u"-1234567890",
      u"12.345,678",
      u"anne marie o'neil ",
      u"first.last+tag@mail.co",
      u"192.168.1.1",
      u"hi. there is a sentence. and another. ",
      u"abc de'f@g.h,12 3\u00E9",
      u"a.b..c. d. e.",
      u"1.2.3.4.5.6",
      u"aab bba. .a'a",
      u"jos\u00E9 e\u0301lodie \u01C6emal \u738B\U00020000'x \u0663\U0001D7D9 ",
  };
  std::mt19937 random(151515);
  for (int32_t validation = -1; validation <= 10; ++validation) {
    for (const std::u16string& pattern : patterns) {
      // Checkpoints every few units put a chance to stop early after nearly every edit.
      for (const int32_t spacing : {1, 2, 5, 1024}) {
        std::u16string text;
        while (text.size() < (spacing == 1024 ? 4000u : 300u)) text += pattern;
        // A step reads one to six bytes, so 1500 bytes make at least 250 steps. The long texts get
        // a shorter script because every step validates the whole text once more with a fresh
        // validator.
        std::string script(spacing == 1024 ? 400 : 1500, '\0');
        for (char& byte : script) byte = static_cast<char>(random());
        // The validation passed in is only where the replay starts: the script may change it,
        // along with the line type, the option and the validator.
        const std::string disagreement = replayEdits(text, validators, script, validation, spacing);
        EXPECT_EQ(disagreement, "")
            << "pattern \"" << utf16ToUtf8Lossy(pattern) << "\", spacing " << spacing;
      }
    }
  }
}

// Edits made so that stopping early would go wrong were the validator to overlook what its
// place in the text is: each edit's result is checked against the whole text's.
TEST(TextValidator, ResumingNoticesWhereTheFutureDiffers) {
  struct Edit {
    std::size_t location, length;  // location beyond the text: at its end
    std::u16string inserted;
  };
  // Cut down to the length of the text when the edit is made, so one table entry can append
  // whatever length earlier edits have left.
  constexpr std::size_t kEnd = SIZE_MAX;
  // In these cases units behind an edit stay the same while their verdict may change. In the
  // first, Ab. Cd. Ef has to become Abx cd. Ef: the c loses its capital though neither it nor the
  // space before it was touched, so stopping at the first unchanged unit would keep the old C.
  const struct {
    const char* name;
    int32_t validation;
    const char16_t* validator;
    std::u16string text;
    std::vector<Edit> edits;
    bool unicodeLetters = false;
  } cases[] = {
      {"a full stop taken out before a space", kSentence, nullptr, u"ab. cd. ef", {{2, 1, u"x"}}},
      {"a full stop put in before a space", kSentence, nullptr, u"abx cd. ef", {{2, 1, u"."}}},
      {"a position shifted",
       kCustom,
       uR"({"rules":[{"action":1,"conditions":[{"conditionOperator":8,"conditionIntValue1":3}]}]})",
       u"abcdefgh",
       {{0, 0, u"x"}, {0, 1, u""}}},
      {"a group shortened, digits typed after",
       kIP,
       nullptr,
       u"12.3xxxxxx",
       {{0, 1, u""}, {kEnd, 0, u"4"}, {kEnd, 0, u"5"}, {kEnd, 0, u"6"}}},
      {"a group shortened before a later full stop",
       kIP,
       nullptr,
       u"12.3.4xxxxxx",
       {{0, 1, u""}, {kEnd, 0, u"5"}, {kEnd, 0, u"6"}, {kEnd, 0, u"7"}}},
      {"a second apostrophe freed", kName, nullptr, u"o'neil d'arcy", {{1, 1, u""}}},
      {"a repeat made",
       kCustom,
       uR"({"rules":[{"action":1,"conditions":[{"conditionOperator":19}]}]})",
       u"abcabc",
       {{2, 1, u"b"}, {2, 1, u"c"}}},
      {"a pair completed by its second half",
       kName,
       nullptr,
       u"ab\xD840",
       {{kEnd, 0, u"\xDC00"}, {3, 1, u""}, {kEnd, 0, u"\xDC00"}},
       true},
      {"a pair split and joined again",
       kAlphanumeric,
       nullptr,
       u"a\U00020000b",
       {{2, 0, u"x"}, {2, 1, u""}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZELTextValidator resuming;
    // With a checkpoint at every unit, the validator gets its chance to stop early right behind
    // the edit, even in texts this short.
    ZELTextValidatorTestSeam::setCheckpointSpacing(resuming, 1);
    resuming.setValidation(c.validation);
    resuming.setUnicodeLetters(c.unicodeLetters);
    if (c.validator) resuming.setValidator(validatorFrom(c.validator));
    std::u16string text = c.text;
    // Lays down the checkpoints. Without this call the first edit would have nothing to resume
    // from and would prove nothing.
    resuming.validate(u"", text, static_cast<int32_t>(text.size()), -1);
    for (const Edit& edit : c.edits) {
      const std::size_t location = std::min(edit.location, text.size());
      text.replace(location, edit.length, edit.inserted);
      const auto caret = static_cast<int32_t>(location + edit.inserted.size());
      resuming.validate(u"", text, caret, -1);
      ZELTextValidator whole;
      whole.setValidation(c.validation);
      whole.setUnicodeLetters(c.unicodeLetters);
      // The validator object is shared rather than parsed again, so the two sides differ only in
      // their history.
      whole.setValidator(resuming.validator());
      whole.validate(u"", text, caret, -1);
      EXPECT_EQ(utf16ToUtf8Lossy(*resuming.resultText()), utf16ToUtf8Lossy(*whole.resultText()))
          << "after the edit to \"" << utf16ToUtf8Lossy(text) << "\"";
    }
  }
}

TEST(TextValidator, AllocatesNothingOnceItsBuffersFitTheText) {
  std::u16string text;
  for (int i = 0; i < 2000; ++i) text += u"ab'1.2,c@d e\u00E9";
  // The first two texts differ at the end, so nearly all of the 26000 units before it are common.
  // The third has a unit in front, which shifts everything behind it.
  const std::u16string typed[] = {text + u"x", text + u"yz", u"w" + text};
  // A condition on occurrences, so the custom validation is measured with a rule that depends on
  // how often a unit came before.
  const auto counted = validatorFrom(
      uR"({"rules":[{"action":1,"conditions":[{"conditionOperator":17,"conditionIntValue2":50}]}]})");
  ZELTextValidator v;
  v.setValidator(counted);
  for (int32_t validation = 0; validation <= 9; ++validation) {
    v.setValidation(validation);
    // The same three texts are used for warming up and for measuring, so no later call needs more
    // room than the buffers already have.
    for (const auto& t : typed) v.validate(u"", t, 0, -1);  // the buffers grow to fit
    gAllocations = 0;
    gCounting = true;
    for (const auto& t : typed) v.validate(u"", t, 0, -1);  // resumed
    // The caret moves from 0 to 1, which matters to the number validations: at 0 a minus is let in
    // anywhere, elsewhere it is not, so earlier verdicts no longer hold.
    v.validate(u"", typed[0], 1, -1);                       // whole again for the numbers
    // Switched off before the expectation, so allocations made by the test framework are not
    // counted.
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0) << validation;
  }
}

// The argument refers to the validator's own result, which the call is about to replace, so the
// input has to stay readable until it has been judged.
TEST(TextValidator, ValidatesItsOwnResultHandedBackIn) {
  ZELTextValidator v;
  v.setValidation(4);  // Name
  v.validate(u"", u"anne marie", 10, -1);
  // A copy, because the next call overwrites the result it is compared with.
  const std::u16string first = *v.resultText();
  v.validate(u"", *v.resultText(), 10, -1);
  EXPECT_EQ(v.resultText(), first);
  // Here the own result is the text behind the caret. The appended o comes first and is raised, so
  // the A of Anne no longer starts a word and is lowered.
  v.validate(*v.resultText(), u"o", 0, -1);
  EXPECT_EQ(v.resultText(), u"Oanne Marie");
}

}  // namespace
}  // namespace zel
