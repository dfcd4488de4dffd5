/*
 * Checks the table that carries keyboard events to the engine, and the two text conversions at its
 * edges: UTF-16 to an owned UTF-8 buffer going out, UTF-8 to UTF-16 coming in. Plain functions
 * stand in for the engine and write what they are given into one global record, which a test reads
 * back after calling the table. Text buffers pass into that record's ownership, so the fixture
 * empties it before a test and frees the buffers after it. Tests outside the fixture have to clear
 * the record themselves.
 */
#include "bridge/unity_callback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/main_thread.h"
#include "platform/foundation/utf.h"
#include "platform/headless/main_loop.h"

namespace zel {
namespace {

// What the engine received. Text buffers are kept as received (to compare their addresses) and
// freed at the end of each test, as the engine would.
struct Received {
  // One entry per call, in order of arrival across all the callbacks, so comparing the list checks
  // order and count together.
  std::vector<std::string> names;
  std::vector<const char*> buffers;
  // starts and ends grow together with buffers: index i in the three belongs to the same text
  // update. keyCodes is filled by the special key callback alone.
  std::vector<int32_t> starts, ends, keyCodes;
  std::vector<uint64_t> pixels;
  std::vector<bool> flags;
};
// Global because the callbacks are plain function pointers and have no object to write to.
Received received;

// Keeps the pointer itself, not a copy of the text, so the buffer must not be freed before the
// test has finished reading it.
void textEditUpdate(const char* text, int32_t start, int32_t end) {
  received.names.push_back("textEditUpdate");
  received.buffers.push_back(text);
  received.starts.push_back(start);
  received.ends.push_back(end);
}
void keyboardShow() { received.names.push_back("keyboardShow"); }
void keyboardHide() { received.names.push_back("keyboardHide"); }
void keyboardDone() { received.names.push_back("keyboardDone"); }
void keyboardNext() { received.names.push_back("keyboardNext"); }
void keyboardCancel() { received.names.push_back("keyboardCancel"); }
void specialKeyPressed(int32_t keyCode) {
  received.names.push_back("specialKeyPressed");
  received.keyCodes.push_back(keyCode);
}
void keyboardHeightChanged(uint64_t pixels) {
  received.names.push_back("keyboardHeightChanged");
  received.pixels.push_back(pixels);
}
void hardwareKeyboardChanged(bool connected) {
  received.names.push_back("hardwareKeyboardChanged");
  // Looks at the raw byte because reading a bool that holds anything but 0 or 1 is undefined, and
  // the compiler may assume it never happens. A check on the bool itself could then be optimised
  // away.
  unsigned char byte;
  std::memcpy(&byte, &connected, 1);
  received.flags.push_back(byte == 1);
  EXPECT_LE(byte, 1) << "the engine must see 0 or 1";
}

// Puts the positions into the name, so that one list shows both order and values: (0, 2) is
// recorded as "compositionChanged 0 2". It is not in the fixture's table; a test installs it with
// setCompositionChanged.
void compositionChanged(int32_t start, int32_t end) {
  received.names.push_back("compositionChanged " + std::to_string(start) + " " +
                           std::to_string(end));
}

class UnityCallbackTest : public ::testing::Test {
 protected:
  // The table calls the engine on the main thread: this one.
  void SetUp() override {
    MainLoop::main().reset();
    received = {};
  }
  // Frees before clearing, since the record holds the only pointers to the buffers. The cast is
  // needed because free takes a pointer to non-const.
  void TearDown() override {
    for (const char* buffer : received.buffers) std::free(const_cast<char*>(buffer));
    received = {};
  }
  // GoogleTest builds a new fixture object for each test, so a composition callback set in one
  // test is gone in the next.
  ZELUnityCallback callback{ZELEngineCallbacks{
      .onTextEditUpdate = textEditUpdate,
      .onKeyboardShow = keyboardShow,
      .onKeyboardHide = keyboardHide,
      .onKeyboardDone = keyboardDone,
      .onKeyboardNext = keyboardNext,
      .onKeyboardCancel = keyboardCancel,
      .onKeyboardDelete = specialKeyPressed,
      .onKeyboardHeightChanged = keyboardHeightChanged,
      .onHardwareKeyboardChanged = hardwareKeyboardChanged,
  }};
};

TEST_F(UnityCallbackTest, EachOperationCallsItsOwnPointerOnceWithItsArgument) {
  mainThread.assertHeld();
  callback.onKeyboardShow();
  callback.onKeyboardHide();
  callback.onKeyboardDone();
  callback.onKeyboardNext();
  callback.onKeyboardCancel();
  callback.onSpecialKeyPressed(1);
  callback.onKeyboardHeightChanged(1008);
  callback.onHardwareKeyboardChanged(true);
  callback.onTextEditUpdate(u"x", 1, 1);
  EXPECT_EQ(received.names, (std::vector<std::string>{
                                "keyboardShow", "keyboardHide", "keyboardDone", "keyboardNext",
                                "keyboardCancel", "specialKeyPressed", "keyboardHeightChanged",
                                "hardwareKeyboardChanged", "textEditUpdate"}));
  // Whole lists are compared, so a repeated call or a stray argument fails as well as a wrong one.
  EXPECT_EQ(received.keyCodes, std::vector<int32_t>{1});
  EXPECT_EQ(received.pixels, std::vector<uint64_t>{1008});
  EXPECT_EQ(received.flags, std::vector<bool>{true});
}

TEST_F(UnityCallbackTest, TextReachesTheEngineAsNulTerminatedUtf8) {
  mainThread.assertHeld();
  struct Case {
    const char* name;
    std::u16string text;
    std::string bytes;           // what the engine reads up to the NUL
    int32_t start = 2, end = 5;  // the selection it gets for 2..5
  };
  // The emoji case has 5 UTF-16 units but 1+2+3+4 = 10 bytes, and its end must stay 5. With a NUL
  // after "abc" the visible length is 3, so 2..5 becomes 2..3; the explicit length 7 keeps the
  // units after that NUL in the string. Literals are split before "b" because a hex escape would
  // otherwise swallow it as another digit.
  const std::vector<Case> cases = {
      {"empty", u"", ""},
      {"ascii", u"hello", "hello"},
      {"cut at an embedded U+0000", std::u16string(u"abc\0def", 7), "abc", 2, 3},
      {"only U+0000", std::u16string(1, u'\0'), "", 0, 0},
      {"outside ascii", u"n\u00e9\u20ac\U0001F600", "n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"unpaired high surrogate",
       u"a\xD83D"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {"unpaired low surrogate at the end", u"ab\xDE00", "ab\xEF\xBF\xBD"},
      {"surrogates in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Buffers of earlier cases stay in the record until TearDown, so the count is taken relative
    // to this one.
    const size_t before = received.buffers.size();
    // Positions count UTF-16 units of the text; only a cut text brings them back within it.
    callback.onTextEditUpdate(c.text, 2, 5);
    ASSERT_EQ(received.buffers.size(), before + 1);
    const char* buffer = received.buffers.back();
    EXPECT_EQ(std::string(buffer), c.bytes);
    EXPECT_EQ(std::strlen(buffer), c.bytes.size());
    EXPECT_EQ(received.starts.back(), c.start);
    EXPECT_EQ(received.ends.back(), c.end);
  }
}

// The one-pass conversion against the platform's lossy UTF-8 of the text up to its first U+0000,
// over texts whose ASCII runs start and end at every offset of an eight-unit block.
TEST(ToUnityBuffer, AgreesWithTheLossyConversionUpToTheFirstNul) {
  // Covers UTF-8 lengths of one to four bytes, both sides of the ASCII limit (0x7F, 0x80) and lone
  // surrogates. Pieces can also join: \xD83D followed by \xDE00 forms a valid pair.
  const std::u16string pieces[] = {u"a",      u"abcdefgh", u"\u00E9", u"\u20AC", u"\U0001F600",
                                   u"\xD83D", u"\xDE00",   u"\x7F",   u"\x80",   u"\xFFFF"};
  // A fixed seed, and plain remainders instead of library distributions, give the same texts on
  // every platform, so a reported round can be repeated.
  std::mt19937 random(1507);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    // The empty check also keeps the remainder from dividing by zero. The NUL goes in front of an
    // existing unit, possibly between the halves of a pair, which leaves an unpaired high
    // surrogate as the last visible unit.
    if (round % 4 == 0 && !text.empty()) text.insert(random() % text.size(), 1, u'\0');
    // Without a NUL, find gives npos, the largest size_t, and the minimum falls back to the whole
    // length.
    const std::size_t nul = std::min(text.find(u'\0'), text.size());
    // No text here exceeds 11 * 8 + 1 = 89 units, so a length the conversion failed to write
    // cannot pass for a right one.
    std::size_t visible = 12345;
    char* buffer = toUnityBuffer(text, visible);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer), utf16ToUtf8Lossy(std::u16string_view(text).substr(0, nul)))
        << round;
    EXPECT_EQ(visible, nul) << round;
    // The caller owns the buffer and releases it with free. The checks above are EXPECTs so that a
    // mismatch still gets here.
    std::free(buffer);
  }
}

TEST_F(UnityCallbackTest, EveryCallHandsOverAFreshBuffer) {
  mainThread.assertHeld();
  callback.onTextEditUpdate(u"same", 4, 4);
  callback.onTextEditUpdate(u"same", 4, 4);
  ASSERT_EQ(received.buffers.size(), 2u);
  // Different addresses prove something only because the first buffer is still allocated; once
  // freed, its address could be handed out again.
  EXPECT_NE(received.buffers[0], received.buffers[1]);
  // Both stay valid while the engine holds them (they are freed in TearDown).
  EXPECT_STREQ(received.buffers[0], "same");
  EXPECT_STREQ(received.buffers[1], "same");
}

TEST_F(UnityCallbackTest, HardwareKeyboardFlagPassesOnlyItsLowestBit) {
  mainThread.assertHeld();
  // 2 and 0x100 are nonzero, so an ordinary conversion to bool would make them true, but their
  // lowest bit is 0. -1 has every bit set and gives true.
  const std::vector<std::pair<int32_t, bool>> cases = {{0, false}, {1, true},      {2, false},
                                                       {3, true},  {0x100, false}, {-1, true}};
  for (const auto& [flag, expected] : cases) {
    SCOPED_TRACE(flag);
    callback.onHardwareKeyboardChanged(flag);
    ASSERT_FALSE(received.flags.empty());
    EXPECT_EQ(received.flags.back(), expected);
  }
  // The last case left true behind, so the false expected next can only come from this call.
  callback.onHardwareKeyboardChanged(false);
  EXPECT_EQ(received.flags.back(), false);
}

TEST_F(UnityCallbackTest, ACompositionCallbackSetAnewHearsWhatNoCallbackWasTold) {
  mainThread.assertHeld();
  using Names = std::vector<std::string>;
  // Any number of settings before the announcement runs ask for it once.
  EXPECT_TRUE(callback.setCompositionChanged(compositionChanged));
  // False because the request made by the first setting is still waiting for its announcement.
  EXPECT_FALSE(callback.setCompositionChanged(compositionChanged));
  callback.announceComposition({});
  EXPECT_TRUE(received.names.empty()) << "no composition, and none was told";

  callback.onCompositionChanged(0, 2);
  // Unregistered while the composition ends: nobody hears the end, until a callback is set.
  EXPECT_TRUE(callback.setCompositionChanged(nullptr));
  callback.onCompositionChanged(-1, -1);
  // Uses up the waiting request with nobody to tell, which is why the next setting returns true
  // again.
  callback.announceComposition({});
  EXPECT_TRUE(callback.setCompositionChanged(compositionChanged));
  // The engine last heard 0..2 and there is no composition now, so the missed end is sent as -1
  // -1.
  callback.announceComposition({});
  EXPECT_EQ(received.names, (Names{"compositionChanged 0 2", "compositionChanged -1 -1"}));

  // Set again with nothing new: nothing more.
  EXPECT_TRUE(callback.setCompositionChanged(compositionChanged));
  callback.announceComposition({});
  EXPECT_EQ(received.names.size(), 2u);
  // A composition that began meanwhile is told too.
  callback.setCompositionChanged(nullptr);
  callback.setCompositionChanged(compositionChanged);
  // The last thing told was the end, so 1..3 counts as news although no onCompositionChanged call
  // reported it.
  callback.announceComposition({1, 3});
  EXPECT_EQ(received.names.back(), "compositionChanged 1 3");
}

TEST(UnityCallbackNull, NullPointersAreNeverCalled) {
  MainLoop::main().reset();
  mainThread.assertHeld();
  // There is no fixture here to clear the record.
  received = {};
  ZELUnityCallback none(ZELEngineCallbacks{});
  none.onTextEditUpdate(u"text", 0, 4);
  none.onKeyboardShow();
  none.onKeyboardHide();
  none.onKeyboardDone();
  none.onKeyboardNext();
  none.onKeyboardCancel();
  none.onSpecialKeyPressed(1);
  none.onKeyboardHeightChanged(1);
  none.onHardwareKeyboardChanged(true);
  none.onCompositionChanged(0, 1);
  // Getting this far is half the test: a call through a null pointer would normally have crashed.
  EXPECT_TRUE(received.names.empty());

  // One missing pointer does not silence the others.
  ZELUnityCallback some(ZELEngineCallbacks{.onKeyboardShow = keyboardShow});
  some.onTextEditUpdate(u"text", 0, 4);
  some.onKeyboardShow();
  EXPECT_EQ(received.names, std::vector<std::string>{"keyboardShow"});
  received = {};
}

TEST(FromUnityString, DecodesWellFormedUtf8AndRefusesTheRest) {
  struct Case {
    const char* name;
    const char* utf8;
    // nullopt means refused, which differs from an empty string: a null pointer is accepted and
    // gives the latter.
    std::optional<std::u16string> expected;
  };
  // The refused sequences sit at the edges of the encoding: C0 AF spells "/" in two bytes where
  // one is enough, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last
  // code point.
  const std::vector<Case> cases = {
      {"null pointer gives an empty string", nullptr, u""},
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"outside ascii", "n\xC3\xA9\xF0\x9F\x98\x80", u"n\u00e9\U0001F600"},
      {"stops at the first NUL", "ab\0cd", u"ab"},
      {"truncated sequence", "a\xC3", std::nullopt},
      {"stray continuation byte",
       "\x80"
       "a",
       std::nullopt},
      {"invalid byte", "a\xFF", std::nullopt},
      {"overlong encoding", "\xC0\xAF", std::nullopt},
      {"encoded surrogate", "\xED\xA0\x80", std::nullopt},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Extensions::fromUnityString(c.utf8), c.expected);
  }
}

}  // namespace
}  // namespace zel
