// The editing model on its own, as a grid: each rule at the start, middle and end of the text, at
// a caret and over a selection, with wide characters (surrogate pairs, emoji with modifiers and
// joiners, flags, combining marks), below, at and over the limit, and during a composition.
//
// Texts are written with their range: "ab|cd" is a caret at 2, "a[bc]d" the range 1..3. An
// outcome is the text afterwards with the caret after what went in, or "refused" or "done".

#include "validation/edit_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/utf.h"
#include "validation/keyboard_configuration.h"

namespace zel {
namespace {

constexpr int32_t kSingleLine = 0, kSubmit = 1, kNewLine = 2;

// Wide characters, as UTF-8.
#define GRIN "\U0001F600"             // one surrogate pair
#define THUMB "\U0001F44D\U0001F3FD"  // with a skin tone: two pairs, one character
#define FAMILY "\U0001F469\u200D\U0001F469\u200D\U0001F467"  // joined: eight units
#define FRANCE "\U0001F1EB\U0001F1F7"                        // a flag: two regional indicators
#define GERMANY "\U0001F1E9\U0001F1EA"
#define E_ACUTE "e\u0301"  // a base and its combining mark

struct Marked {
  std::u16string text;
  ZELTextSpan range;
};

// "ab[cd]ef" or "ab|cd" into the text and its range.
Marked parse(const std::u16string& marked) {
  Marked out;
  for (const char16_t unit : marked) {
    if (unit == u'[' || unit == u'|') {
      out.range.location = out.text.size();
    } else if (unit == u']') {
      out.range.length = out.text.size() - out.range.location;
    } else {
      out.text.push_back(unit);
    }
  }
  if (marked.find(u'|') != std::u16string::npos) out.range.length = 0;
  return out;
}

std::string written(const std::u16string& text, std::size_t caret) {
  std::u16string out = text;
  // A unit, not a literal: GCC 12 at -O3 warns wrongly (-Wrestrict) on inserting the literal.
  out.insert(caret, 1, u'|');
  return utf16ToUtf8Lossy(out);
}

// The text with `inserted` units of replacement in place of range, the caret after them.
std::string applied(const Marked& m, const std::u16string& replacement, std::size_t inserted) {
  std::u16string text = m.text;
  text.replace(m.range.location, m.range.length, replacement.substr(0, inserted));
  return written(text, m.range.location + inserted);
}

struct EditCase {
  const char* marked;
  const char* replacement;
  std::string outcome;
  uint64_t limit = 0;
  bool emojisAllowed = false;
  int32_t lineType = kSingleLine;
  bool focused = true;
  bool composing = false;
};

std::string outcomeOf(const EditCase& c) {
  const ZELEditModel model({c.lineType, c.limit, c.emojisAllowed});
  const Marked m = parse(u16(c.marked));
  const std::u16string replacement = u16(c.replacement);
  const ZELEditDecision d =
      model.decideEdit({m.text, m.range, replacement, c.focused, c.composing});
  switch (d.action) {
    case ZELEditAction::Apply:
      EXPECT_EQ(d.insertedLength, 0u);
      return applied(m, replacement, replacement.size());
    case ZELEditAction::Cut:
      EXPECT_LT(d.insertedLength, replacement.size()) << "a cut leaves something out";
      EXPECT_GT(d.insertedLength, 0u) << "an empty cut is a refusal";
      return applied(m, replacement, d.insertedLength);
    case ZELEditAction::Refuse:
      return "refused";
    case ZELEditAction::Done:
      return "done";
  }
  return "?";
}

void expectOutcomes(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    EXPECT_EQ(outcomeOf(c), c.outcome)
        << "\"" << c.marked << "\" + \"" << c.replacement << "\", limit " << c.limit;
  }
}

TEST(EditModelGrid, TheLimitBelowIt) {
  expectOutcomes({
      // One unit, at the start, middle and end, fits.
      {"|ab", "x", "x|ab", 4},
      {"a|b", "x", "ax|b", 4},
      {"ab|", "x", "abx|", 4},
      // A paste that does not fit whole is cut to what does, wherever it goes.
      {"|ab", "xyz", "xy|ab", 4},
      {"a|b", "xyz", "axy|b", 4},
      {"ab|", "xyz", "abxy|", 4},
      {"123|", "4567", "12345|", 5},
      // Over a selection the selected units make room.
      {"[a]b", "xyz", "xyz|b", 4},
      {"a[b]", "wxyz", "awxy|", 4},
      {"[ab]", "wxyz", "wxyz|", 4},
      // Wide characters go in whole or not at all.
      {"ab|", GRIN, "ab" GRIN "|", 4, true},
      {"abc|", GRIN, "refused", 4, true},
      {"ab|", "x" GRIN, "abx|", 4, true},
      {"ab|", "c" THUMB "d", "abc|", 4, true},
      {"ab|", THUMB, "refused", 5, true},
      {"ab|", THUMB "x", "ab" THUMB "|", 6, true},
      {"ab|", FRANCE GERMANY, "ab" FRANCE "|", 6, true},
      {"a|b", FRANCE GERMANY, "a" FRANCE "|b", 7, true},
      {"ab|", FRANCE, "refused", 5, true},
      {"ab|", FAMILY "x", "ab" FAMILY "|", 10, true},
      {"ab|", FAMILY, "refused", 9, true},
      {"ab|", E_ACUTE, "refused", 3},
      {"ab|", "x" E_ACUTE, "abx|", 4},
      {"|ab", E_ACUTE "x", E_ACUTE "|ab", 4},
      {"ab|", "a\r\nb", "aba|", 4},  // a line break of two units is one character
  });
}

TEST(EditModelGrid, TheLimitAtIt) {
  expectOutcomes({
      {"|abcd", "x", "refused", 4},
      {"ab|cd", "x", "refused", 4},
      {"abcd|", "x", "refused", 4},
      {"abcde|", "x", "refused", 5},
      {"a[bc]d", "x", "ax|d", 4},
      {"a[bc]d", "xyz", "axy|d", 4},
      {"[ab]cd", "xyz", "xy|cd", 4},
      {"ab[cd]", "xyz", "abxy|", 4},
      {"[a]bcd", GRIN, "refused", 4, true},
      {"[abcd]", GRIN "x", GRIN "x|", 4, true},
      {"ab[cd]", "", "ab|", 4},             // a deletion
      {"ab[-]", "\u2014", "ab\u2014|", 3},  // the smart dash: as long as what it replaces
  });
}

TEST(EditModelGrid, TheLimitOverIt) {
  // The engine's own text may be longer than the limit: an edit that keeps more than the limit
  // brings nothing in, one that takes enough out may.
  expectOutcomes({
      {"|abcdef", "x", "refused", 4},
      {"abc|def", "x", "refused", 4},
      {"abcdef|", "x", "refused", 4},
      {"a[b]cdef", "x", "refused", 4},
      {"ab[cdef]", "xyz", "abxy|", 4},
      {"[abcd]ef", "xy", "xy|ef", 4},
      {"ab[c]def", "", "ab|def", 4},
      {"abcdef|", "xyz" GRIN, "abcdefxyz" GRIN "|", 0, true},  // no limit
  });
}

TEST(EditModelGrid, TheEmojiFilterJudgesTheWholeReplacementFirst) {
  expectOutcomes({
      {"|ab", GRIN, "refused"},
      {"a|b", "x" GRIN "y", "refused"},
      {"a[b]", FRANCE, "refused"},
      {"ab|", THUMB, "ab" THUMB "|", 0, true},
      {"ab|", "#1* ", "ab#1* |"},  // digits, spaces, number signs and asterisks are no emoji
      {"ab|", GRIN, "ab" GRIN "|", 0, false, kSingleLine, /*focused=*/false},
      // Refused whole rather than cut to the part that would pass.
      {"ab|", "c" THUMB "d", "refused", 4, false},
      {"ab|", "c" THUMB "d", "abc|", 4, true},
  });
}

TEST(EditModelGrid, ReturnIsDoneUnlessTheLineTypeTakesLineBreaks) {
  expectOutcomes({
      {"|ab", "\n", "done"},
      {"a[b]", "\n", "done", 0, false, kSubmit},
      {"ab|", "\n", "done", 0, false, 3},
      {"ab|", "\n", "done", 0, false, -1},
      {"abcd|", "\n", "done", 4},  // before the limit
      {"a|b", "\n", "a\n|b", 0, false, kNewLine},
      {"abcd|", "\n", "refused", 4, false, kNewLine},
      {"ab|", "a\nb", "aba\nb|"},     // a paste holding a line break is no Return
      {"ab|", "\nxy", "refused", 3},  // nor one cut down to a line break
      {"ab|", "\nxy", "ab\n|", 3, false, kNewLine},
      {"ab|", "\r", "ab\r|"},
  });
}

TEST(EditModelGrid, DeletionsAndMarkedTextAlwaysGoThrough) {
  expectOutcomes({
      {"[abcdef]", "", "|", 4},
      {"ab[" GRIN "]", "", "ab|", 1},
      // The input method edits its own provisional text: neither the limit nor the filter.
      {"ab[ni]", "nihao" GRIN, "abnihao" GRIN "|", 3, false, kSingleLine, true, true},
      {"ab[ni]", "\n", "ab\n|", 3, false, kSingleLine, true, true},
      {"abcd[n]", "", "abcd|", 4, false, kSingleLine, true, true},
  });
}

// --- Commits ---------------------------------------------------------------------------------

struct CommitCase {
  const char* origin;  // the text before the composition, with the range it replaced
  const char* after;   // what the input holds once the composition ended
  std::string outcome;
  uint64_t limit = 0;
  bool emojisAllowed = false;
  int32_t lineType = kSingleLine;
};

std::string commitOutcome(const CommitCase& c) {
  const ZELEditModel model({c.lineType, c.limit, c.emojisAllowed});
  const Marked m = parse(u16(c.origin));
  const ZELCompositionOrigin origin{m.text, static_cast<int32_t>(m.range.location),
                                    static_cast<int32_t>(m.range.end()), m.range};
  const std::u16string after = u16(c.after);
  const ZELCommitDecision d = model.decideCommit(origin, after, true);
  switch (d.action) {
    case ZELEditAction::Apply:
      return utf16ToUtf8Lossy(after);
    case ZELEditAction::Cut: {
      EXPECT_EQ(d.committed.location, m.range.location);
      std::u16string text = after;
      text.erase(d.committed.location + d.insertedLength, d.committed.length - d.insertedLength);
      return written(text, d.committed.location + d.insertedLength);
    }
    case ZELEditAction::Refuse:
      return "refused";
    case ZELEditAction::Done:
      return "done";
  }
  return "?";
}

TEST(EditModelGrid, ACommitIsJudgedAsAPasteOverWhatTheCompositionReplaced) {
  const CommitCase cases[] = {
      {"abc|", "abc\u4F60\u597D", "abc\u4F60\u597D", 5},
      {"abc|", "abc\u4F60\u597D\u5417", "abc\u4F60\u597D|", 5},
      {"|abc", "\u4F60\u597D\u5417abc", "\u4F60\u597D|abc", 5},
      {"a|bc", "a\u4F60\u597D\u5417bc", "a\u4F60\u597D|bc", 5},
      {"ab[cd]e", "ab\u4F60e", "ab\u4F60e", 5},
      {"ab[cd]e", "ab\u4F60\u597D\u5417e", "ab\u4F60\u597D|e", 5},
      {"abcde|", "abcde\u4F60", "refused", 5},
      {"abcd|", "abcd" GRIN, "refused", 5, true},
      {"ab|", "abc" THUMB "d", "abc|", 4, true},
      {"ok|", "ok" GRIN, "refused"},
      {"ok|", "ok" GRIN, "ok" GRIN, 0, true},
      // A committed line break is Return, as a pasted one is.
      {"ab|", "ab\n", "done"},
      {"ab|", "ab\n", "ab\n", 0, false, kNewLine},
      {"ab|", "aba\nb", "aba\nb"},
      // Nothing committed, or more changed than the composition's range: no commit to judge.
      {"ab|", "ab", "ab", 2},
      {"ab[c]", "ab", "ab", 2},
      {"ab|", "xyz" GRIN "w", "xyz" GRIN "w", 3},
      // A deletion from before the marked text into it: the rest of the marked text stays
      // where the text before it changed.
      {"ab|", "ax" GRIN, "ax" GRIN, 2},
      {"ab|", "axy", "axy", 2},
  };
  for (const CommitCase& c : cases) {
    EXPECT_EQ(commitOutcome(c), c.outcome) << "\"" << c.origin << "\" to \"" << c.after << "\"";
  }
}

TEST(EditModelGrid, ACompositionKeepsWhatItsFirstMarkedTextReplaced) {
  const ZELEditQuestion overSelection{{2, 2}, u"cd", 2, 4};
  const ZELEditQuestion elsewhere{{1, 0}, u"", 1, 1};
  const struct {
    const char16_t* text;
    ZELTextSpan marked;
    const ZELEditQuestion* question;
    std::u16string textBefore;
    ZELSelection selection;
    ZELTextSpan replaced;
  } cases[] = {
      {u"abne", {2, 1}, &overSelection, u"abcde", {2, 4}, {2, 2}},
      {u"abne", {2, 1}, &elsewhere, u"abe", {2, 2}, {2, 0}},
      {u"abne", {2, 1}, nullptr, u"abe", {2, 2}, {2, 0}},
      {u"nab", {0, 1}, nullptr, u"ab", {0, 0}, {0, 0}},
      {u"ab\U0001F600n", {4, 1}, nullptr, u"ab\U0001F600", {4, 4}, {4, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8Lossy(c.text));
    const ZELCompositionOrigin origin =
        ZELEditModel::compositionOrigin(c.text, c.marked, c.question);
    EXPECT_EQ(origin.textBefore, c.textBefore);
    EXPECT_EQ((ZELSelection{origin.selectionStart, origin.selectionEnd}), c.selection);
    EXPECT_EQ(origin.replaced, c.replaced);
  }
}

// --- Selections, the engine's view of a text -------------------------------------------------

TEST(EditModelGrid, SelectionsKeepOffSurrogatePairs) {
  const std::u16string text = u"a\U0001F600b\U0001F600";  // pairs at 1..3 and 4..6
  const std::u16string joined = u"\U0001F469\u200D\U0001F467";
  const std::u16string flag = u"\U0001F1EB\U0001F1F7";
  const std::u16string lone =
      u"a\xD83D"
      u"b\xDE00";
  const struct {
    const std::u16string& text;
    ZELSelection in, out;
  } cases[] = {
      // Carets: before, inside and after a pair, at the start, middle and end.
      {text, {0, 0}, {0, 0}},
      {text, {1, 1}, {1, 1}},
      {text, {2, 2}, {1, 1}},
      {text, {3, 3}, {3, 3}},
      {text, {5, 5}, {4, 4}},
      {text, {6, 6}, {6, 6}},
      // Ranges grow to cover a pair they cut, in either order.
      {text, {2, 5}, {1, 6}},
      {text, {0, 2}, {0, 3}},
      {text, {2, 3}, {1, 3}},
      {text, {5, 2}, {6, 1}},
      {text, {3, 2}, {3, 1}},
      {text, {6, 5}, {6, 4}},
      // Outside the text, nothing moves.
      {text, {-1, 7}, {-1, 7}},
      {text, {-3, -3}, {-3, -3}},
      // Only pairs: a joined sequence or a flag may be entered between its code points.
      {joined, {3, 3}, {3, 3}},
      {joined, {4, 4}, {3, 3}},
      {flag, {2, 2}, {2, 2}},
      {flag, {1, 3}, {0, 4}},
      // Lone surrogates are characters of their own.
      {lone, {2, 2}, {2, 2}},
      {lone, {3, 4}, {3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZELEditModel::onCharacterBoundaries(c.text, c.in), c.out)
        << utf16ToUtf8Lossy(c.text) << " " << c.in.start << " " << c.in.end;
  }
}

TEST(EditModelGrid, TheEngineHearsTheCompositionUpToTheFirstNul) {
  const std::u16string withNul(u"ab\0cd", 5);
  const struct {
    std::u16string text;
    std::optional<ZELTextSpan> marked;
    ZELSelection heard;
  } cases[] = {
      {u"abcd", ZELTextSpan{1, 2}, {1, 3}},
      {withNul, ZELTextSpan{0, 2}, {0, 2}},
      {withNul, ZELTextSpan{1, 3}, {1, 2}},
      {withNul, ZELTextSpan{3, 2}, {2, 2}},  // both ends: never inverted
      {withNul, std::nullopt, {-1, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZELEditModel::compositionRangeForEngine(c.text, c.marked), c.heard)
        << (c.marked ? c.marked->location : 99);
  }
}

TEST(EditModelGrid, WhatTheEngineHeardOfAText) {
  const struct {
    std::u16string told, heard;
    bool same;
  } cases[] = {
      {u"abc", u"abc", true},
      {u"\xDE00ni", u"\xFFFDni", true},
      {u"a\xD83D", u"a\xFFFD", true},
      {u"a\xD83D"
       u"b",
       u"a\xFFFD"
       u"b",
       true},
      {u"\xDE00\xD83D", u"\xFFFD\xFFFD", true},
      {u"a\U0001F600", u"a\xFFFD\xFFFD", false},  // a pair is heard as itself
      {u"\xFFFD", u"\xFFFD", true},
      {u"x", u"\xFFFD", false},
      {std::u16string(u"ab\0cd", 5), u"ab", true},
      {std::u16string(u"a\xD83D\0cd", 5), u"a\xFFFD", true},
      {std::u16string(u"ab\0cd", 5), u"abcd", false},
      {u"abc", u"ab", false},
      {u"ab", u"abc", false},
      {u"", u"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZELEditModel::engineHeard(c.told, c.heard), c.same)
        << utf16ToUtf8Lossy(c.told) << " / " << utf16ToUtf8Lossy(c.heard);
  }
}

TEST(EditModel, FittingPrefixEndsOnACharacterBoundary) {
  const struct {
    const char* text;
    std::size_t room, prefix;
  } cases[] = {
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 9, 3},
      {GRIN, 1, 0},
      {"a" GRIN, 2, 1},
      {"a" GRIN, 3, 3},
      {E_ACUTE "x", 1, 0},
      {E_ACUTE "x", 2, 2},
      {FRANCE GERMANY, 7, 4},
      {FAMILY, 7, 0},
      {"\u1100\u1161\u11A8x", 2, 0},  // a Hangul syllable of three jamo
      {"a\r\nb", 2, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZELEditModel::fittingPrefix(u16(c.text), c.room), c.prefix)
        << c.text << " in " << c.room;
  }
}

}  // namespace
}  // namespace zel
