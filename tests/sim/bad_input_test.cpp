// Hostile input through the engine's C ABI and the scenario player: one row per input, with what
// it gets. Nothing crashes, nothing is lost, and what the engine hears back stays well-formed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <iterator>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge/native_keyboard.h"
#include "bridge/zelkeyboard.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/utf.h"
#include "sim/player.h"
#include "sim/timeline.h"
#include "sim/zelsim.h"
#include "tests/bridge/native_keyboard_test_seam.h"
#include "tests/sim/zelkb_program.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// One record for whichever callback ran. The text and the selection are filled in by onText alone;
// the others leave them empty and zero.
struct Heard {
  std::string name;
  std::string text;
  int32_t start = 0, end = 0;
};
// Global because the bridge takes plain function pointers without a context argument. Tests clear
// it just before the step whose reports they want to count.
std::vector<Heard> heard;

Heard named(std::string name) {
  Heard h;
  h.name = std::move(name);
  return h;
}

// The callback has to give the string back through ZELNativeKeyboard_freeString, so the text is
// copied into the record first. The const_cast is needed because the callback receives a const
// pointer and the release function takes a mutable one.
void onText(const char* text, int32_t start, int32_t end) {
  Heard h = named("text");
  h.text = text;
  h.start = start;
  h.end = end;
  heard.push_back(h);
  ZELNativeKeyboard_freeString(const_cast<char*>(text));
}
void onShow() { heard.push_back(named("show")); }
void onHide() { heard.push_back(named("hide")); }
void onDone() { heard.push_back(named("done")); }
void onNext() { heard.push_back(named("next")); }
void onCancel() { heard.push_back(named("cancel")); }
void onKey(int32_t) { heard.push_back(named("key")); }
void onHeight(uint64_t) { heard.push_back(named("height")); }
void onHardware(bool) { heard.push_back(named("hardware")); }

// Initialises the bridge with the callbacks whose bit in nullMask is clear.
void initialize(unsigned nullMask = 0) {
  // Bits follow the order of the arguments, from 0 for text to 8 for hardware. A mask of 16 has
  // bit 4 set, so onNext is passed as null and the other eight are passed as they are. The lambda
  // is generic because the callbacks differ in type.
  auto pick = [nullMask](int bit, auto callback) {
    return (nullMask >> bit) & 1 ? nullptr : callback;
  };
  ZELNativeKeyboard_initialize(pick(0, onText), pick(1, onShow), pick(2, onHide), pick(3, onDone),
                               pick(4, onNext), pick(5, onCancel), pick(6, onKey),
                               pick(7, onHeight), pick(8, onHardware));
}

// Runs one scenario line and expects it to take effect. ASSERT in a helper returns from the helper
// alone, so the test goes on after a failure here. A line expected to do nothing has to call
// ZELSim_perform itself and check the status.
void perform(const std::string& line) {
  ASSERT_EQ(ZELSim_perform(line.c_str()), 0) << ZELSim_lastError();
}

// Built anew on each call, because a second initialisation replaces the controller. A seam kept
// across one would refer to the controller that was released.
zel::ZELNativeKeyboardTestSeam internals() {
  return zel::ZELNativeKeyboardTestSeam(*zel::ZELNativeKeyboard::getInstance());
}

// Returns copies, so the result stays usable after heard is cleared.
std::vector<Heard> texts() {
  std::vector<Heard> out;
  for (const Heard& h : heard)
    if (h.name == "text") out.push_back(h);
  return out;
}

// What reaches the engine is well-formed UTF-8 with its selection inside it.
void expectWellFormed(const Heard& h) {
  // The strict conversion gives no value for ill-formed bytes. Its result also supplies the
  // length, because the selection counts UTF-16 units and not bytes: one emoji outside the basic
  // plane is four bytes but two units.
  const auto units = zel::utf8ToUtf16(h.text);
  ASSERT_TRUE(units.has_value()) << h.text;
  EXPECT_LE(0, h.start) << h.text;
  EXPECT_LE(h.start, h.end) << h.text;
  EXPECT_LE(h.end, int32_t(units->size())) << h.text;
}

class BadInput : public ::testing::Test {
 protected:
  // The order matters. Clearing after the reset drops reports that the reset itself may cause, and
  // updates are enabled last because the bridge ignores that call before it is initialised.
  void SetUp() override {
    ZELSim_reset();
    heard.clear();
    initialize();
    ZELNativeKeyboard_enableUpdates();
  }
  // Shows the keyboard with a configuration text and lets the request take effect.
  static void show(const std::string& configuration, const char* text = "") {
    // The call merely files the request; it is carried out while simulated time runs, hence the
    // second that follows. Without it a test would look at the state from before the show.
    ZELNativeKeyboard_showKeyboard(text, 0, 0, configuration.c_str());
    ZELSim_runFor(1);
  }
};

// Lists in lists with nothing inside: a depth of 3 gives [[[]]].
std::string nested(int depth) {
  return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// {"a":{"a":…1…}} with `depth` objects.
std::string deepObject(int depth) {
  // A depth of 2 gives {"a":{"a":1}}. Built in a loop and not by recursion, so depths such as
  // 70,000 cost no stack in the test.
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += '1';
  return text + std::string(size_t(depth), '}');
}

TEST_F(BadInput, ConfigurationTextsThatCannotBeReadGiveTheDefaults) {
  struct Row {
    const char* name;
    std::string configuration;
    int32_t lineType;  // what the bridge took; 2 only when the text was read
    int32_t characterLimit;
  };
  // 8 << 20 is 8,388,608 characters, enough to show that length alone is no ground for refusing a
  // configuration.
  const std::string huge(8 << 20, 'x');
  // Reading is all or nothing: where the text cannot be parsed, even a complete "lineType":2 ahead
  // of the damage is dropped. The depth limit counts the outer object, so 511 lists inside it make
  // 512 levels and are read, while 512 lists make 513 and are refused. Values of the wrong kind
  // leave their own settings at the defaults.
  const Row rows[] = {
      {"empty", "", 0, 0},
      {"not JSON", "lineType: 2", 0, 0},
      {"a number", "42", 0, 0},
      {"a string", "\"lineType\"", 0, 0},
      {"null", "null", 0, 0},
      {"a list holding an object", R"([{"lineType":2}])", 0, 0},
      {"cut short", R"({"lineType":2,"characterLimit":)", 0, 0},
      {"nested just within the reader's depth",
       R"({"lineType":2,"characterLimit":3,"deep":)" + nested(511) + "}", 2, 3},
      {"nested one level too deep",
       R"({"lineType":2,"characterLimit":3,"deep":)" + nested(512) + "}", 0, 0},
      {"nested a hundred thousand deep", R"({"lineType":2,"deep":)" + nested(100000) + "}", 0, 0},
      {"eight megabytes", R"({"lineType":2,"characterLimit":3,"pad":")" + huge + "\"}", 2, 3},
      {"ill-formed UTF-8 inside a string",
       "{\"lineType\":2,\"characterLimit\":3,\"x\":\"\xFF\xC0\"}", 2, 3},
      {"an unpaired surrogate escape", R"({"lineType":2,"characterLimit":3,"x":"\ud800"})", 0, 0},
      {"wrong kinds under the keys", R"({"lineType":[2],"characterLimit":{"n":3},"secure":null})",
       0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.configuration);
    EXPECT_EQ(internals().lineType(), row.lineType);
    EXPECT_EQ(internals().characterLimit(), uint64_t(row.characterLimit));
    // The multiline view must be in use exactly when the line type is 2. The cast brings both
    // pointers to the common base type so that they can be compared.
    EXPECT_EQ(internals().currentView() ==
                  std::static_pointer_cast<zel::ZELInputView>(internals().multilineView()),
              row.lineType == 2);
    // A configuration that cannot be read must not keep the keyboard from appearing; it comes up
    // with the defaults.
    EXPECT_EQ(zel::ZELNativeKeyboard::getInstance()->keyboardState(), zel::KeyboardState::Shown);
    // Hides the keyboard and lets that finish, so that the next row starts with a fresh show and
    // not with a change to a visible keyboard.
    ZELNativeKeyboard_hideKeyboard();
    ZELSim_runFor(1);
  }
}

TEST_F(BadInput, ValidatorDocumentsOfTheWrongKindsFilterAsTheirReadableParts) {
  struct Row {
    const char* name;
    const char* document;  // the value under "characterValidatorJSON", as JSON
    const char* kept;      // what remains of typing "a1 B"
  };
  // The validator is JSON carried as a text inside JSON, hence the doubled quoting. With no
  // readable document nothing is filtered. With unreadable rules, "otherCharacterAction":1 still
  // applies and removes all four characters. In the last row the operator is unreadable, yet the
  // rule still matches 97, the code of "a", and leaves "1 B". 55296 is 0xD800, a surrogate that
  // has no UTF-8 form of its own, so U+FFFD arrives once for each typed character.
  const Row rows[] = {
      {"a number, not a text", "5", "a1 B"},
      {"null", "null", "a1 B"},
      {"a text that is not JSON", R"("{rules")", "a1 B"},
      {"a list at the top", R"("[1,2]")", "a1 B"},
      {"rules that are not a list", R"("{\"rules\":5,\"otherCharacterAction\":1}")", ""},
      {"rules that are not objects",
       R"("{\"rules\":[5,\"x\",null,[]],\"otherCharacterAction\":1}")", ""},
      {"conditions that are not a list",
       R"("{\"rules\":[{\"conditions\":{\"conditionOperator\":0},\"action\":1}]}")", "a1 B"},
      {"an action given as a text", R"("{\"otherCharacterAction\":\"1\"}")", ""},
      {"a replacement beyond 32 bits",
       R"("{\"otherCharacterAction\":4,\"otherCharacterActionIntValue\":1e400}")",
       "\xEF\xBF\xBF\xEF\xBF\xBF\xEF\xBF\xBF\xEF\xBF\xBF"},
      {"a replacement that is a lone surrogate",
       R"("{\"otherCharacterAction\":4,\"otherCharacterActionIntValue\":55296}")",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an operator given as a list",
       R"("{\"rules\":[{\"conditions\":[{\"conditionOperator\":[0],\"conditionIntValue1\":97}],\"action\":1}]}")",
       "1 B"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(std::string(R"({"characterValidation":8,"characterValidatorJSON":)") + row.document + "}");
    // Drops what the show reported, so that the texts below come from the typing.
    heard.clear();
    perform(R"({"do":"type","text":"a1 B"})");
    const std::vector<Heard> reported = texts();
    // A report is required even in the rows that keep nothing: the engine must hear an empty text.
    // It also guards the back() below.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().text, row.kept);
    // The intermediate reports are checked too, since a broken character or selection could occur
    // halfway and be gone from the last one.
    for (const Heard& h : reported) expectWellFormed(h);
    ZELNativeKeyboard_hideKeyboard();
    ZELSim_runFor(1);
  }
}

TEST_F(BadInput, IllFormedUtf8InTheDomainAndTheUpdateStillArrives) {
  show(R"({"autofillType":1})");
  perform(R"({"do":"type","text":"ada"})");
  show(R"({"autofillType":2})");
  perform(R"({"do":"type","text":"pw"})");
  // Holds a byte that UTF-8 does not use and an encoded surrogate, both of which have to be
  // replaced before the domain can be a string on the other side.
  ZELNativeKeyboard_saveCredentials("ex\xFF\xED\xA0\x80.com");
  ZELSim_runFor(1);
  // Not this test's business which account is saved, only that the domain arrived.
  heard.clear();
  // Each of the two bad bytes becomes one U+FFFD, so the text is three units long. The selection
  // at 9 is pulled back to 3, which is why the "!" typed below lands at the end.
  ZELNativeKeyboard_updateTextEdit("\xC0\xAFz", 9, 9);
  ZELSim_runFor(0.2);
  perform(R"({"do":"type","text":"!"})");
  // Exactly one report, the one for the typed "!": the engine's own update is not echoed back to
  // it.
  ASSERT_THAT(texts(), testing::SizeIs(1));
  EXPECT_EQ(texts()[0].text, "\xEF\xBF\xBD\xEF\xBF\xBDz!");
  expectWellFormed(texts()[0]);
}

TEST_F(BadInput, SelectionsOutsideTheTextAreKeptInsideIt) {
  struct Row {
    const char* name;
    int32_t start, end;
  };
  // The same pairs go through both entry points that accept a selection from the engine, the show
  // request and the text update.
  const Row rows[] = {
      {"negative", -5, -1},
      {"reversed", 4, 1},
      {"beyond the end", 3, 100},
      {"both beyond the end", 100, 200},
      {"the type's limits", INT32_MIN, INT32_MAX},
      {"the type's limits reversed", INT32_MAX, INT32_MIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Through a show request ...
    ZELNativeKeyboard_showKeyboard("hello", row.start, row.end, "{}");
    ZELSim_runFor(1);
    heard.clear();
    perform(R"({"do":"type","text":"!"})");
    ASSERT_THAT(texts(), testing::SizeIs(1));
    // Five letters plus the "!" make six bytes, so typing inserted and replaced nothing. Had 4 and
    // 1 been swapped into the range 1 to 4, "ell" would be gone and three bytes left; had 3 to 100
    // been cut to 3 to 5, four would be left.
    EXPECT_EQ(texts()[0].text.size(), 6u);
    expectWellFormed(texts()[0]);
    // ... and through the engine's own update.
    ZELNativeKeyboard_updateTextEdit("world", row.start, row.end);
    // Lets the update take effect before the list is cleared, so the single report expected below
    // can come from the "?" alone.
    ZELSim_runFor(0.2);
    heard.clear();
    perform(R"({"do":"type","text":"?"})");
    ASSERT_THAT(texts(), testing::SizeIs(1));
    EXPECT_EQ(texts()[0].text.size(), 6u);
    expectWellFormed(texts()[0]);
    ZELNativeKeyboard_hideKeyboard();
    ZELSim_runFor(1);
  }
}

TEST_F(BadInput, ACharacterLimitOfInt32MinLimitsNothing) {
  // The limits are spliced into the JSON unquoted, so they arrive as numbers. The smallest 32-bit
  // value is the special one, because its negation does not fit in 32 bits; -1 is the ordinary
  // negative case.
  for (const char* limit : {"-2147483648", "-1"}) {
    SCOPED_TRACE(limit);
    show(std::string(R"({"characterLimit":)") + limit + "}", "");
    heard.clear();
    perform(R"({"do":"type","text":"twenty characters ok"})");
    ASSERT_FALSE(texts().empty());
    // All twenty characters have to arrive; a negative limit taken as a length would cut the text
    // or refuse it.
    EXPECT_EQ(texts().back().text, "twenty characters ok");
    ZELNativeKeyboard_hideKeyboard();
    ZELSim_runFor(1);
  }
}

TEST_F(BadInput, ASecondInitialisationLeavesTheFirstControllerSilent) {
  show("{}");
  perform(R"({"do":"type","text":"a"})");
  ASSERT_THAT(texts(), testing::SizeIs(1));
  // Held weakly so that the test itself does not keep the controller alive. With a shared pointer
  // the check for its release would fail for the wrong reason.
  const std::weak_ptr<zel::ZELNativeKeyboard> first = zel::ZELNativeKeyboard::getInstance();

  initialize();
  EXPECT_TRUE(first.expired()) << "the first controller is released";
  heard.clear();
  // The first controller's view gave up the focus: the user's keys reach no input and nobody.
  for (const char* line :
       {R"({"do":"type","text":"b"})", R"({"do":"delete"})", R"({"do":"return"})"}) {
    // Status 2 says that the line had no effect because no input has the focus, so perform, which
    // demands 0, cannot be used here.
    EXPECT_EQ(ZELSim_perform(line), 2) << line;
  }
  // Gives work the first controller may have left queued time to run, so that a late report would
  // be caught.
  ZELSim_runFor(2);
  EXPECT_THAT(heard, IsEmpty());

  // The new controller works once the engine starts it.
  ZELNativeKeyboard_enableUpdates();
  // The caret is put after the third letter, which makes "new!" the expected text.
  ZELNativeKeyboard_showKeyboard("new", 3, 3, "{}");
  ZELSim_runFor(1);
  heard.clear();
  perform(R"({"do":"type","text":"!"})");
  ASSERT_THAT(texts(), testing::SizeIs(1));
  EXPECT_EQ(texts()[0].text, "new!");
}

TEST_F(BadInput, EngineThreadsHoppingFlagChangesCannotKeepTheWorldRunning) {
  // Each hop has an engine thread hand two flag changes and the next hop to the main thread; the
  // bound lets a run that took every hop end.
  constexpr int kBound = 1000;
  int hops = 0;
  // The closure refers to itself and to the counter by reference, so both must outlive the runs
  // below. It counts before it compares, which makes the bound stop it on entering hop number
  // 1000.
  std::function<void()> hop = [&] {
    if (++hops == kBound) return;
    // A real thread is needed because the flag calls must come from outside the main thread.
    // Joining at once keeps the hops in sequence and the counter free of concurrent access.
    std::thread([&] {
      ZELNativeKeyboard_disableUpdates();
      ZELNativeKeyboard_enableUpdates();
      zel::dispatch_after(zel::dispatch_time(0), hop);
    }).join();
  };
  zel::dispatch_after(zel::dispatch_time(0), hop);
  // Work that a hop queues for "now" waits for the next run, so each of these runs takes a single
  // hop. If it were taken in the same run, the hops would go on to the bound within the first
  // call.
  ASSERT_EQ(ZELSim_runFor(0.05), 0);
  EXPECT_EQ(hops, 1);
  ASSERT_EQ(ZELSim_runFor(0.05), 0);
  EXPECT_EQ(hops, 2);
  // Every hop disables and then enables, so updates must be left on if the order of the calls is
  // kept.
  EXPECT_TRUE(internals().updatesEnabled());
}

// An engine that initialises the bridge again whenever it hears of the hardware keyboard; the
// bound ends what would otherwise recurse until the stack is gone.
int reinitialisations = 0;
// The values as they were told, over all the controllers a test makes, because the callback stays
// the same while the controllers change.
std::vector<bool> hardwareHeard;
// Declared ahead because the two functions need each other: initialising passes this callback, and
// the callback initialises.
void reinitialiseOnHardware(bool connected);
void initializeReinitialising() {
  ZELNativeKeyboard_initialize(onText, onShow, onHide, onDone, onNext, onCancel, onKey, onHeight,
                               reinitialiseOnHardware);
}
// Records the value before initialising again, so an outer call stands in the list ahead of one
// nested inside it.
void reinitialiseOnHardware(bool connected) {
  hardwareHeard.push_back(connected);
  if (++reinitialisations < 50) initializeReinitialising();
}

TEST_F(BadInput, ReinitialisingFromTheHardwareKeyboardCallbackIsBounded) {
  // Attached before the bridge is initialised with the new callback, so that the initialisation
  // itself has a keyboard to report.
  perform(R"({"do":"attachHardwareKeyboard"})");
  reinitialisations = 0;
  hardwareHeard.clear();
  initializeReinitialising();
  // The outer initialisation reports the keyboard, which raises the count to 1 and starts a nested
  // one. That one must not report the same keyboard again; if it did, the count would run on to
  // 50.
  EXPECT_EQ(reinitialisations, 1)
      << "the nested initialisation takes the attached keyboard as told";
  EXPECT_EQ(hardwareHeard, std::vector<bool>{true});

  // The controller made inside the callback is the shared one, and it reports what changes.
  ZELNativeKeyboard_enableHardwareKeyboardUpdates();
  perform(R"({"do":"detachHardwareKeyboard"})");
  // The change reaches the callback some time after the detachment, so the run has to be long
  // enough for it to come through.
  ASSERT_EQ(ZELSim_runFor(4), 0);
  EXPECT_EQ(hardwareHeard, (std::vector<bool>{true, false}));
  // The report of the detachment initialises once more, and with no keyboard attached nothing
  // further is told.
  EXPECT_EQ(reinitialisations, 2);
}

// A session that makes the bridge call every callback it ever calls (next is never sent).
std::set<std::string> callbacksOfAFullSession(unsigned nullMask) {
  // Starts from a fresh world each time, so that sessions with different masks can be compared.
  ZELSim_reset();
  heard.clear();
  initialize(nullMask);
  ZELNativeKeyboard_enableUpdates();
  ZELNativeKeyboard_enableHardwareKeyboardUpdates();
  ZELNativeKeyboard_showKeyboard("", 0, 0, "{}");
  ZELSim_runFor(1);
  perform(R"({"do":"type","text":"ab"})");
  perform(R"({"do":"delete"})");
  perform(R"({"do":"return"})");
  perform(R"({"do":"dismissKeyboard"})");
  ZELSim_runFor(1);
  // The user dismissed the first keyboard, so a second one is shown to give the engine's own hide
  // request something to hide.
  ZELNativeKeyboard_showKeyboard("x", 1, 1, "{}");
  ZELSim_runFor(1);
  ZELNativeKeyboard_hideKeyboard();
  ZELSim_runFor(1);
  perform(R"({"do":"attachHardwareKeyboard"})");
  ZELSim_runFor(4);
  // A set drops order and repetition. The comparison is about which callbacks came through, not
  // how often.
  std::set<std::string> names;
  for (const Heard& h : heard) names.insert(h.name);
  return names;
}

TEST(BadInputCallbacks, EachNullCallbackIsSkippedAndTheOthersStillArrive) {
  const std::set<std::string> all = callbacksOfAFullSession(0);
  // Checked first because the loop derives its expectations from this set. If a callback were
  // missing here, the row that leaves it out would pass without proving anything.
  ASSERT_EQ(all, (std::set<std::string>{"text", "show", "hide", "done", "cancel", "key", "height",
                                        "hardware"}));
  // The order must match the bits in initialize, since the index is used both as the mask bit and
  // as the name to remove.
  const char* const names[] = {"text",   "show", "hide",   "done",    "next",
                               "cancel", "key",  "height", "hardware"};
  for (int bit = 0; bit < 9; ++bit) {
    SCOPED_TRACE(names[bit]);
    std::set<std::string> expected = all;
    // Erasing "next" changes nothing because it is not in the set, so for bit 4 the full eight
    // names are expected.
    expected.erase(names[bit]);
    EXPECT_EQ(callbacksOfAFullSession(1u << bit), expected);
  }
  // 0x1FF sets all nine bits: with no callback left, the session still has to run through, and
  // nothing is heard.
  EXPECT_THAT(callbacksOfAFullSession(0x1FF), IsEmpty());
}

TEST(BadInputPlayer, HostileScenarioLinesStopWithTheirLineNumber) {
  struct Row {
    const char* name;
    std::string scenario;
    int status;
    std::string err;  // the start of the message
  };
  // A session that plays but calls nothing back is warned of.
  const std::string silent = "-: no engine callback was called in the whole session\n";
  const Row rows[] = {
      {"ill-formed UTF-8", "{\"do\":\"initialize\"}\n{\"do\":\"type\",\"text\":\"\xFF\"}\n", 2,
       "-:2: "},
      {"a raw control character in a string", "{\"do\":\"type\",\"text\":\"a\x01\"}\n", 2, "-:1: "},
      {"a NUL byte", std::string("{\"do\":\"wait\"}\n{\"do\":\"wa\0it\"}\n", 26), 2, "-:2: "},
      {"a configuration nested too deep",
       "{\"do\":\"initialize\"}\n{\"do\":\"showKeyboard\",\"configuration\":" + nested(100000) +
           "}\n",
       2, "-:2: "},
      {"an object at the top that is a list", "# a comment\n\n[{\"do\":\"wait\"}]\n", 2, "-:3: "},
      {"a configuration object nested 70,000 deep",
       "{\"do\":\"initialize\"}\n{\"do\":\"showKeyboard\",\"configuration\":" + deepObject(70000) +
           "}\n",
       2, "-:2: arrays and objects nest deeper than 513 levels"},
      {"a configuration nested as deep as the bridge reads",
       "{\"do\":\"initialize\"}\n{\"do\":\"showKeyboard\",\"configuration\":" + deepObject(512) +
           "}\n",
       0, silent},
      {"\"at\" not a number", "{\"at\":\"1\",\"do\":\"wait\"}\n", 2, "-:1: "},
      {"\"at\" negative", "{\"at\":-1,\"do\":\"wait\"}\n", 2, "-:1: "},
      {"\"at\" beyond a day", "{\"at\":86400.5,\"do\":\"wait\"}\n", 2,
       "-:1: \"at\" must be a number of seconds from 0 to 86400"},
      {"\"at\" a day", "{\"do\":\"initialize\"}\n{\"at\":86400,\"do\":\"wait\"}\n", 0, silent},
      {"a count of the wrong kind", "{\"do\":\"delete\",\"count\":\"many\"}\n", 2, "-:1: "},
      {"a count of 2^31 - 1", "{\"do\":\"delete\",\"count\":2147483647}\n", 2,
       "-:1: \"count\" must be from 0 to 100000"},
      {"a line longer than 16 MiB",
       "{\"do\":\"wait\"}\n{\"do\":\"paste\",\"text\":\"" + std::string(16 << 20, 'p') + "\"}\n", 2,
       "-:2: longer than 16 MiB"},
      {"Windows line endings", "{\"do\":\"initialize\"}\r\n{\"at\":1,\"do\":\"wait\"}\r\n", 0,
       silent},
      {"a megabyte pasted",
       "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n{\"do\":\"showKeyboard\"}\n"
       "{\"at\":1,\"do\":\"paste\",\"text\":\"" +
           std::string(1 << 20, 'p') + "\"}\n",
       0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream in(row.scenario);
    std::ostringstream trace, err;
    zel::sim::PlayOptions options;
    // Keeps the time played after the last line short, since nothing here depends on what happens
    // later.
    options.tailSeconds = 1;
    EXPECT_EQ(zel::sim::play(in, trace, err, options), row.status);
    // Every string starts with the empty one, so StartsWith("") would accept any message. A row
    // that expects silence is therefore compared exactly.
    if (row.err.empty())
      EXPECT_EQ(err.str(), "");
    else
      EXPECT_THAT(err.str(), StartsWith(row.err));
  }
}

// An input that never ends: '\0' bytes, as from /dev/zero, counted as they are read.
class EndlessZeros : public std::streambuf {
 public:
  // Grows by whole chunks, so it may exceed what the reader consumed by up to one chunk.
  std::size_t handedOut = 0;

 protected:
  // Hands out the same buffer again and again. The 0 returned is the first character, '\0', which
  // differs from the end-of-file value, so the reader carries on.
  int_type underflow() override {
    handedOut += sizeof chunk_;
    setg(chunk_, chunk_, chunk_ + sizeof chunk_);
    return 0;
  }

 private:
  char chunk_[4096] = {};
};

// A file whose reading fails with EIO after its first line, the way a file stream reports it.
class FailingRead : public std::streambuf {
 protected:
  // The first refill succeeds and a later one throws, so the failure strikes in the middle of a
  // scenario and not when it is opened. The error code is where the words "Input/output error" in
  // the player's message come from.
  int_type underflow() override {
    if (!served_) {
      served_ = true;
      setg(line_, line_, line_ + sizeof line_ - 1);
      return traits_type::to_int_type(line_[0]);
    }
    throw std::ios_base::failure("read", std::error_code(EIO, std::system_category()));
  }

 private:
  bool served_ = false;
  char line_[16] = "{\"do\":\"wait\"}\n";
};

// An output that refuses every byte, like a full disk.
class FullDisk : public std::streambuf {
 protected:
  // Both ways into a buffer must refuse, because a stream may write single characters through
  // overflow and runs of them through xsputn.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// An output that runs out of memory when it is given a line holding `marker`, as a stream whose
// buffer grows does: with badbit among its stream's exceptions, the std::bad_alloc comes out of
// the write, as it would from making the line.
class RunsOutOfMemory : public std::streambuf {
 public:
  // The marker picks the kind of trace line at which the memory runs out.
  explicit RunsOutOfMemory(std::string marker) : marker_(std::move(marker)) {}
  std::string written;

 protected:
  // Single characters are accepted without looking for the marker. The result must differ from
  // end-of-file even for unusual values of c, because the stream takes that as a failure.
  int_type overflow(int_type c) override {
    written += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  // The marker is sought within one chunk, so it has to arrive in a single write. The chunk is
  // refused as a whole, before any of it is kept, which leaves in written just what came earlier.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::string_view chunk(s, static_cast<std::size_t>(n));
    if (chunk.find(marker_) != std::string_view::npos) throw std::bad_alloc();
    written += chunk;
    return n;
  }

 private:
  std::string marker_;
};

// The shortest session that brings up a keyboard. It ends without typing, so the tests using it
// concern the streams and files around the player.
const char* const kScenario =
    "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n{\"do\":\"showKeyboard\"}\n";

// Memory that runs out while a trace line is made, from an engine callback, the log, the
// credential store or the player's own look at the state, costs the trace and the page: the
// player says so and stops, keeping the lines before it, and nothing unwinds into the bridge.
TEST(BadInputPlayer, MemoryThatRunsOutWhileATraceLineIsMadeFailsTheTrace) {
  const std::string session = R"({"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","configuration":{"autofillType":1}}
{"at":1,"do":"type","text":"ada"}
{"at":1.5,"do":"showKeyboard","configuration":{"autofillType":2}}
{"at":2,"do":"type","text":"pw"}
{"at":3,"do":"saveCredentials","domain":"example.com"}
{"at":4,"do":"type","text":"!"}
)";
  zel::sim::PlayOptions options;
  // Adds the lines with the player's own view of the state, one of the four kinds the loop below
  // makes fail.
  options.traceState = true;
  std::istringstream whole(session);
  std::ostringstream full, quiet;
  // An undisturbed run first, whose trace is the yardstick for what the interrupted runs should
  // have kept.
  ASSERT_EQ(zel::sim::play(whole, full, quiet, options), 0) << quiet.str();
  for (const char* marker :
       {"\"onTextEditUpdate\"", "\"log\"", "\"credentialStored\"", "\"state\""}) {
    SCOPED_TRACE(marker);
    // Finds the line break before the line that first holds the marker. There is none when that is
    // the very first line, and then nothing at all may have been written.
    const size_t line = full.str().rfind('\n', full.str().find(marker));
    ASSERT_NE(full.str().find(marker), std::string::npos);
    std::istringstream in(session);
    RunsOutOfMemory out(marker);
    std::ostream trace(&out);
    trace.exceptions(std::ios::badbit);
    std::ostringstream err;
    // A new timeline for each marker, because options is reused and an earlier out-of-memory state
    // would otherwise carry over.
    zel::sim::Timeline timeline;
    options.timeline = &timeline;
    EXPECT_EQ(zel::sim::play(in, trace, err, options), 1);
    EXPECT_EQ(err.str(), "cannot write the trace: Cannot allocate memory\n");
    // Everything up to and including that line break is kept, and no part of the failing line.
    EXPECT_EQ(out.written, line == std::string::npos ? "" : full.str().substr(0, line + 1));
    EXPECT_TRUE(timeline.outOfMemory());
  }
}

TEST(BadInputPlayer, EndlessAndFailingStreamsStopWithAnError) {
  {
    SCOPED_TRACE("an endless input without a line break");
    EndlessZeros zeros;
    std::istream in(&zeros);
    std::ostringstream trace, err;
    EXPECT_EQ(zel::sim::play(in, trace, err), 2);
    EXPECT_EQ(err.str(), "-:1: longer than 16 MiB\n");
    // The player must give up by itself, since the input does not end. The extra 4096 allows for
    // the last chunk, which is counted whole although perhaps one byte of it was looked at.
    EXPECT_LE(zeros.handedOut, (std::size_t{16} << 20) + 4096) << "read no further than the cap";
  }
  {
    SCOPED_TRACE("a read that fails");
    FailingRead failing;
    std::istream in(&failing);
    std::ostringstream trace, err;
    // The player gives 1 when reading or writing fails and 2 when it refuses the input. The first
    // line was fine, so the message names the source without a line number.
    EXPECT_EQ(zel::sim::play(in, trace, err), 1);
    EXPECT_EQ(err.str(), "-: cannot read: Input/output error\n");
  }
  {
    SCOPED_TRACE("a trace that cannot be written");
    std::istringstream in(kScenario);
    FullDisk full;
    std::ostream trace(&full);
    std::ostringstream err;
    EXPECT_EQ(zel::sim::play(in, trace, err), 1);
    EXPECT_THAT(err.str(), StartsWith("cannot write the trace"));
  }
  {
    SCOPED_TRACE("a tail beyond the bound");
    std::istringstream in(kScenario);
    std::ostringstream trace, err;
    zel::sim::PlayOptions options;
    options.tailSeconds = 1e9;
    // Names the source in messages; without it the player writes "-", as the blocks above expect.
    options.source = "s.jsonl";
    EXPECT_EQ(zel::sim::play(in, trace, err, options), 2);
    EXPECT_EQ(err.str(), "s.jsonl: the tail must be from 0 to 86400 seconds\n");
    EXPECT_EQ(trace.str(), "") << "refused before anything is played";
  }
}

namespace fs = std::filesystem;

using zel::testing::readAll;
using zel::testing::zelkb;

// Runs zelkb with shell words (redirections included), its standard error into `err`; gives its
// exit status, or -1 when it did not exit.
int runZelkb(const std::string& arguments, const fs::path& err) {
  // The arguments reach the shell as they are, which lets a row redirect input and output, but
  // also means that paths must hold no spaces or other characters special to the shell.
  const std::string command = zelkb().string() + " " + arguments + " 2>" + err.string();
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BadInputCommandLine, ReadAndWriteFailuresAndBoundsGiveTheDocumentedStatus) {
  struct Row {
    const char* name;
    std::string arguments;  // shell words after zelkb, redirections included
    int status;
    std::string err;  // the start of standard error
  };
  // A writable array and not a pointer to a literal, because mkdtemp replaces the six X in place.
  char pattern[] = "/tmp/zel-bad-input-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // Each temporary stream is closed at the end of its statement, so the files are complete before
  // zelkb is started.
  std::ofstream(dir / "s.jsonl") << kScenario;
  std::ofstream(dir / "text.txt") << "abc\n";
  std::ofstream(dir / "config.json") << "{\"characterValidation\":1}";
  std::ofstream(dir / "deep.jsonl") << "{\"config\":" << deepObject(70000) << ",\"text\":\"a\"}\n";
  std::ofstream(dir / "misread.json") << "{\"keyboardType\":\"NumberPad\"}";
  std::ofstream(dir / "empty.jsonl") << "\n";
  // The two lines are in the wrong order on purpose: the engine call comes before the bridge
  // exists.
  std::ofstream(dir / "early.jsonl") << "{\"do\":\"enableUpdates\"}\n{\"do\":\"initialize\"}\n";
  // The typing follows the show request without an "at" in between, so no time has passed and the
  // keyboard has not taken the focus yet.
  std::ofstream(dir / "unfocused.jsonl") << kScenario << "{\"do\":\"type\",\"text\":\"a\"}\n";
  const std::string scenario = (dir / "s.jsonl").string();
  const std::string text = (dir / "text.txt").string();
  const std::string empty = (dir / "empty.jsonl").string();
  // A failed write gives 1 from play and validate but 2 from lint. Refused input, exceeded bounds
  // and wrong options give 2, and a trace that differs from the golden file gives 1. The rows that
  // read /dev/zero would not end if zelkb tried to read the whole file before checking its size.
  const Row rows[] = {
      {"a trace to a full disk", "play " + scenario + " >/dev/full", 1, "cannot write the trace"},
      {"a trace to a closed standard output", "play " + scenario + " >&-", 1,
       "cannot write the trace"},
      {"help to a full disk", "play --help >/dev/full", 1, "zelkb: cannot write"},
      {"a timeline to a full disk", "play " + scenario + " --timeline /dev/full >/dev/null", 1,
       "/dev/full: cannot write: No space left on device"},
      {"validation to a full disk",
       "validate " + text + " --config " + (dir / "config.json").string() + " >/dev/full", 1,
       "cannot write the output"},
      {"validation of a configuration nested 70,000 deep",
       "validate " + (dir / "deep.jsonl").string(), 2,
       (dir / "deep.jsonl").string() + ":1: arrays and objects nest deeper"},
      {"an endless scenario", "play /dev/zero >/dev/null", 2, "/dev/zero:1: longer than 16 MiB"},
      {"lint of an endless file", "lint /dev/zero", 2, "/dev/zero:1: longer than 16 MiB"},
      {"an endless configuration", "validate " + text + " --config /dev/zero >/dev/null", 2,
       "/dev/zero: larger than 16 MiB"},
      {"a tail beyond a day", "play " + scenario + " --tail 86401 >/dev/null", 2,
       "zelkb: --tail must be a number of seconds from 0 to 86400"},
      {"lint's findings to a full disk", "lint " + (dir / "misread.json").string() + " >/dev/full",
       2, "cannot write the findings: No space left on device"},
      {"an empty golden file", "play " + scenario + " --expect " + empty + " >/dev/null", 2,
       "zelkb: " + empty + " holds no trace line"},
      {"an empty golden file allowed",
       "play " + scenario + " --expect " + empty + " --allow-empty >/dev/null", 1,
       empty + ":1: expected "},
      {"--allow-empty alone", "play " + scenario + " --allow-empty", 2,
       "zelkb: --allow-empty needs --expect"},
      {"an engine call before initialize, strictly",
       "play --strict " + (dir / "early.jsonl").string(), 2,
       (dir / "early.jsonl").string() +
           ":1: \"enableUpdates\" before any \"initialize\": the bridge ignores it"},
      {"a user line without a keyboard, strictly",
       "play --strict " + (dir / "unfocused.jsonl").string() + " >/dev/null", 2,
       (dir / "unfocused.jsonl").string() + ":4: \"type\" did nothing: no input has the focus"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(runZelkb(row.arguments, dir / "err.txt"), row.status) << row.arguments;
    EXPECT_THAT(readAll(dir / "err.txt"), StartsWith(row.err));
  }
  fs::remove_all(dir);
}

TEST(BadInputCommandLine, AnOutputOverAnInputIsRefusedAndTheInputKept) {
  char pattern[] = "/tmp/zel-output-input-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string s = (dir / "s.jsonl").string(), golden = (dir / "g.jsonl").string(),
                    config = (dir / "c.json").string(), texts = (dir / "t.txt").string();
  std::ofstream(s) << kScenario;
  std::ofstream(golden) << "{\"at\":0.400,\"callback\":\"onKeyboardShow\"}\n";
  std::ofstream(config) << "{\"secure\":\"false\"}";
  std::ofstream(texts) << "abc\n";
  // The same files under other names. Comparing paths as text would miss both, so the check has to
  // recognise the file behind the name.
  fs::create_hard_link(s, dir / "link.jsonl");
  fs::create_symlink(golden, dir / "symlink.jsonl");
  const std::string sameAsS = (dir / "link.jsonl").string();
  const std::string refused = ": an output must not write over an input";
  struct Row {
    std::string arguments;
    std::string err;
  };
  // The redirections append with >> because the shell opens the file before zelkb starts: a plain
  // > would have emptied the input before zelkb could refuse, and the contents checked below would
  // be lost in any case.
  const Row rows[] = {
      {"play " + s + " --timeline " + s, "zelkb: --timeline " + s + " is the scenario " + s},
      {"play " + s + " --timeline " + sameAsS,
       "zelkb: --timeline " + sameAsS + " is the scenario " + s},
      {"play " + s + " --expect " + golden + " --timeline " + (dir / "symlink.jsonl").string(),
       "zelkb: --timeline " + (dir / "symlink.jsonl").string() + " is the golden file " + golden},
      {"play --timeline " + s + " <" + s,
       "zelkb: --timeline " + s + " is the scenario (standard input)"},
      {"play " + s + " >>" + sameAsS, "zelkb: standard output is the scenario " + s},
      {"play " + s + " --expect " + golden + " >>" + golden,
       "zelkb: standard output is the golden file " + golden},
      {"lint " + config + " >>" + config, "zelkb: standard output is the file " + config},
      {"validate --config " + config + " " + texts + " >>" + texts,
       "zelkb: standard output is the input " + texts},
      {"validate --config " + config + " " + texts + " >>" + config,
       "zelkb: standard output is the configuration " + config},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    EXPECT_EQ(runZelkb(row.arguments, dir / "err.txt"), 2);
    EXPECT_THAT(readAll(dir / "err.txt"), StartsWith(row.err + refused));
    // All four files are compared after every row, so damage to a file that the row's message does
    // not mention would show too.
    EXPECT_EQ(readAll(s), kScenario);
    EXPECT_EQ(readAll(golden), "{\"at\":0.400,\"callback\":\"onKeyboardShow\"}\n");
    EXPECT_EQ(readAll(config), "{\"secure\":\"false\"}");
    EXPECT_EQ(readAll(texts), "abc\n");
  }
  // Devices are no files to keep: /dev/null may be read and written at once.
  EXPECT_EQ(runZelkb("play /dev/null --timeline /dev/null >/dev/null", dir / "err.txt"), 0)
      << readAll(dir / "err.txt");
  fs::remove_all(dir);
}

// zelkb play with no file reads standard input: on a terminal, it says so.
TEST(BadInputCommandLine, ATerminalIsToldItIsRead) {
  int terminal = -1;
  // The child gets the new terminal as standard input, output and error, so zelkb sees a terminal
  // and its message arrives on the descriptor held here.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The cast is needed because the arguments are variadic: the end marker must be passed as a
    // pointer.
    execl(zelkb().c_str(), "zelkb", "play", static_cast<char*>(nullptr));
    // Reached when zelkb could not be started. _exit leaves without running the test program's
    // exit handlers or flushing its copied buffers, and 127 makes the status check below fail.
    _exit(127);
  }
  // The input ends as a user would end it, waiting in the terminal until zelkb reads it; then
  // everything zelkb wrote is read until it has closed the terminal.
  ASSERT_EQ(write(terminal, "\x04", 1), 1);
  std::string heardBack;
  char buffer[256];
  // On Linux the read fails with EIO once the other side has closed the terminal, so the loop ends
  // on an error as well as on zero.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
    heardBack.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_THAT(heardBack,
              HasSubstr("zelkb: reading the scenario from standard input; end it with Ctrl-D"));
  int status = 0;
  // Waiting comes after reading: a child whose output nobody takes could block on a full terminal
  // and would then not exit.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(terminal);
}

// Typing grows the input by one unit a keystroke; nothing kept per keystroke may hold the whole
// text again (the undo history once did: gigabytes for one long line).
TEST(BadInputCommandLine, TypingALongLineStaysWithinAMemoryLimit) {
  char pattern[] = "/tmp/zel-long-line-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // Without the text callback the trace does not repeat the whole text for each keystroke, so what
  // grows is the memory of the input itself. With 40,000 keystrokes, keeping the full text each
  // time would add up to about 800 million units.
  std::ofstream(dir / "long.jsonl")
      << "{\"do\":\"initialize\",\"nullCallbacks\":[\"onTextEditUpdate\"]}\n"
      << "{\"do\":\"enableUpdates\"}\n"
      << "{\"do\":\"showKeyboard\",\"text\":\"\"}\n"
      << R"({"at":1,"do":"type","text":")" << std::string(40000, 'a') << "\"}\n";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string limit;  // the sanitizers reserve far more address space than any limit
#else
  // The shell counts in units of 1024 bytes, so this allows 256 MiB of address space. It is set in
  // the shell that starts zelkb and does not touch the test process.
  const std::string limit = "ulimit -v 262144; ";
#endif
  const std::string command = limit + zelkb().string() + " play " + (dir / "long.jsonl").string() +
                              " >/dev/null 2>" + (dir / "err.txt").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(dir / "err.txt");
  fs::remove_all(dir);
}

}  // namespace
