// The bridge's C ABI and the simulated world's C API, driven as a host would drive them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "sim/zelsim.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives the bridge and the simulated world through their C functions and checks what comes back.
// Callbacks turn their arguments into short strings and append them to this one shared list, so a
// test can compare both the content and the order of events. A typical test registers the
// callbacks, enables updates, shows a keyboard, runs simulated time so that pending work arrives,
// then feeds JSON user lines to the simulator. Return codes and the last error text are checked
// for lines that are refused or have no full effect.
std::vector<std::string> heard;

void onText(const char* text, int32_t start, int32_t end) {
  heard.push_back("text " + std::string(text) + " " + std::to_string(start) + " " +
                  std::to_string(end));
  // The callback owns the text it receives, so it hands the buffer back to the bridge, and only
  // after the line above has copied it into a string of its own.
  ZELNativeKeyboard_freeString(const_cast<char*>(text));
}
void onShow() { heard.push_back("shown"); }
void onHide() { heard.push_back("hidden"); }
void onDone() { heard.push_back("done"); }
void onNext() { heard.push_back("next"); }
void onCancel() { heard.push_back("cancel"); }
void onKey(int32_t code) { heard.push_back("key " + std::to_string(code)); }
void onHeight(uint64_t pixels) { heard.push_back("height " + std::to_string(pixels)); }
void onHardware(bool connected) { heard.push_back(connected ? "hardware on" : "hardware off"); }

// Five of these callbacks share the same signature, so swapping two arguments would still compile.
// Only the names recorded in the list would reveal it.
void initialize() {
  ZELNativeKeyboard_initialize(onText, onShow, onHide, onDone, onNext, onCancel, onKey, onHeight,
                               onHardware);
}

// For lines that must succeed with 0. A fatal assertion leaves only this helper, so the calling
// test carries on after a failure. Tests that expect a refusal or a report call ZELSim_perform
// directly.
void perform(const char* line) { ASSERT_EQ(ZELSim_perform(line), 0) << ZELSim_lastError(); }

class CApi : public ::testing::Test {
 protected:
  // Callbacks are not registered here, because one test has to attach a device before it calls
  // initialize. Clearing after the reset also drops anything recorded while resetting.
  void SetUp() override {
    ZELSim_reset();
    heard.clear();
  }
};

// The child's list is not visible to the parent process, so the verdict travels in the exit
// status: 0 only if no callback ran and the typed line returned 2.
TEST(CApiBeforeInitialize, EveryCallDoesNothing) {
  // In a child process, so that no earlier test has initialised the bridge.
  EXPECT_EXIT(
      {
        ZELSim_reset();
        ZELNativeKeyboard_enableUpdates();
        ZELNativeKeyboard_showKeyboard("a", 0, 1, "{}");
        ZELNativeKeyboard_updateTextEdit(nullptr, -1, 99);
        ZELNativeKeyboard_hideKeyboard();
        ZELNativeKeyboard_restoreKeyboard();
        ZELNativeKeyboard_requestTextEditUpdate();
        ZELNativeKeyboard_enableHardwareKeyboardUpdates();
        ZELNativeKeyboard_disableHardwareKeyboardUpdates();
        ZELNativeKeyboard_saveCredentials("example.com");
        ZELNativeKeyboard_disableUpdates();
        ZELNativeKeyboard_freeString(nullptr);
        ZELSim_runFor(10);
        // Nothing has the focus: the user's line does nothing, and says so.
        std::exit(heard.empty() && ZELSim_perform("{\"do\":\"type\",\"text\":\"x\"}") == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Typing "hé" yields one text event per character. The caret after "hé" is 2 although the text
// takes three bytes in UTF-8, so positions are not byte offsets.
TEST_F(CApi, ShowTypeDeleteReturnAndDismissReachTheCallbacks) {
  initialize();
  ZELNativeKeyboard_enableUpdates();
  ZELSim_runFor(0.05);
  ZELNativeKeyboard_showKeyboard("", 0, 0, "{}");
  // This second lets "shown" and the height arrive before the first typed text, which the exact
  // order expected below relies on.
  ZELSim_runFor(1);
  perform(R"({"do":"type","text":"hé"})");
  perform(R"({"do":"delete"})");
  perform(R"({"do":"return"})");
  perform(R"({"do":"dismissKeyboard"})");
  EXPECT_THAT(heard, ElementsAre("shown", "height 1008", "text h 1 1", "text hé 2 2", "text h 1 1",
                                 "key 1", "done", "cancel"));
}

void onComposition(int32_t start, int32_t end) {
  heard.push_back("composition " + std::to_string(start) + " " + std::to_string(end));
}

// The composition callback has its own setter and is not part of initialize. Each composition
// event comes before its text event: "ni" is marked as 0 to 2, then the commit reports -1 -1 for
// no marked range and replaces "ni" with one character, leaving the caret at 1.
TEST_F(CApi, ComposeAndCommitLinesReachTheCompositionCallback) {
  initialize();
  ZELNativeKeyboard_setCompositionCallback(onComposition);
  ZELNativeKeyboard_enableUpdates();
  ZELSim_runFor(0.05);
  ZELNativeKeyboard_showKeyboard("", 0, 0, "{}");
  ZELSim_runFor(1);
  perform(R"({"do":"compose","text":"ni"})");
  perform(R"({"do":"commit","text":"你"})");
  // The earlier commit has already ended the composition, so this one is refused and must add
  // nothing to the list checked below.
  EXPECT_NE(ZELSim_perform(R"({"do":"commit"})"), 0);
  EXPECT_THAT(ZELSim_lastError(), HasSubstr("without marked text"));
  EXPECT_THAT(heard, ElementsAre("shown", "height 1008", "composition 0 2", "text ni 2 2",
                                 "composition -1 -1", "text 你 1 1"));
}

// A return of 2 differs from a refusal: the line was carried out, but had no effect or only a
// clamped one, and the last error text says which.
TEST_F(CApi, SimSaysWhenAUserLineMetNothingOrASelectionWasClamped) {
  initialize();
  ZELNativeKeyboard_enableUpdates();
  struct Case {
    const char* line;
    const char* message;
  };
  // No keyboard up: each user line is performed, to no effect, and reported.
  const Case nothingFocused[] = {
      {R"({"do":"compose","text":"ni"})", "\"compose\" did nothing: no input has the focus"},
      {R"({"do":"commit","text":"你"})", "\"commit\" did nothing: no input has the focus"},
      {R"({"do":"type","text":"a"})", "\"type\" did nothing: no input has the focus"},
      {R"({"do":"delete","count":0})", "\"delete\" did nothing: no input has the focus"},
      {R"({"do":"select","start":0})", "\"select\" did nothing: no input has the focus"},
      {R"({"do":"dismissKeyboard","at":0.5})",
       "\"dismissKeyboard\" did nothing: no input has the focus"},
  };
  for (const Case& c : nothingFocused) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ZELSim_perform(c.line), 2);
    EXPECT_STREQ(ZELSim_lastError(), c.message);
  }
  EXPECT_DOUBLE_EQ(ZELSim_now(), 0.5) << "a reported line still moves the clock";
  EXPECT_THAT(heard, ::testing::IsEmpty());

  // Five characters give the clamping cases their upper bound: an end of 9 becomes 5, and a start
  // of -1 becomes 0.
  ZELNativeKeyboard_showKeyboard("hello", 5, 5, "{}");
  ZELSim_runFor(1);
  const Case clamped[] = {
      {R"({"do":"select","start":2,"end":9})",
       "\"select\" 2..9 lies outside the text of 5 UTF-16 units: clamped to 2..5"},
      {R"({"do":"select","start":-1})",
       "\"select\" -1 lies outside the text of 5 UTF-16 units: clamped to 0"},
  };
  for (const Case& c : clamped) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ZELSim_perform(c.line), 2);
    EXPECT_STREQ(ZELSim_lastError(), c.message);
  }
  // Both ends lie within the text, so a start after the end returns 0 and is not reported. The
  // selection covers all of "hello", so typing "!" leaves one character with the caret at 1.
  perform(R"({"do":"select","start":5,"end":0})");
  perform(R"({"do":"type","text":"!"})");
  EXPECT_EQ(heard.back(), "text ! 1 1") << "the reversed selection within the text was taken";
}

TEST_F(CApi, EngineStringsThatAreNotUtf8OrNullStillArrive) {
  struct Case {
    const char* text;
    // Counted in the repaired text, not in the bytes passed in. For the first case, A, U+FFFD and
    // B make 3, so typing "c" moves the caret to 4.
    int32_t caret;
    const char* expected;
  };
  // The literals are split because a hex escape takes in every hex digit that follows: B or c
  // written directly after it would become part of the escape.
  const Case cases[] = {
      {"A\xFF"
       "B",
       3,
       "text A\xEF\xBF\xBD"
       "Bc 4 4"},
      {"\xE2\x82", 1,
       "text \xEF\xBF\xBD"
       "c 2 2"},  // a cut sequence is one U+FFFD
      {"\xED\xA0\x80", 3,
       "text \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "c 4 4"},  // an encoded surrogate
      {nullptr, 0, "text c 1 1"},
  };
  initialize();
  ZELNativeKeyboard_enableUpdates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // A null configuration is an empty one: the defaults.
    ZELNativeKeyboard_showKeyboard(c.text, c.caret, c.caret, nullptr);
    ZELSim_runFor(1);
    // Drops the events caused by showing the keyboard, so that the exact match below sees only the
    // typed text.
    heard.clear();
    perform(R"({"do":"type","text":"c"})");
    EXPECT_THAT(heard, ElementsAre(c.expected));
    // Hiding, and giving that time to finish, keeps one case's keyboard from running into the
    // next.
    ZELNativeKeyboard_hideKeyboard();
    ZELSim_runFor(1);
  }
}

TEST_F(CApi, EngineUpdateWithIllFormedTextIsAppliedNotLost) {
  initialize();
  ZELNativeKeyboard_enableUpdates();
  ZELNativeKeyboard_showKeyboard("old", 3, 3, "{}");
  ZELSim_runFor(1);
  ZELNativeKeyboard_updateTextEdit("n\x80w", 3, 3);
  // The update gets time to take effect before the list is cleared. Had it been dropped, the typed
  // "!" would follow "old" instead of the repaired text.
  ZELSim_runFor(0.2);
  heard.clear();
  perform(R"({"do":"type","text":"!"})");
  EXPECT_THAT(heard, ElementsAre("text n\xEF\xBF\xBDw! 4 4"));
}

TEST_F(CApi, SimRefusesWhatItCannotPerform) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"{\"do\":\"showKeyboard\"}", "engine call"},
      {"{\"do\":\"jump\"}", "unknown \"do\": \"jump\""},
      // The fields before "at", and "thread" one unknown field among others.
      {"{\"do\":\"type\",\"text\":5,\"at\":\"soon\"}", "\"text\" must be a string"},
      {"{\"do\":\"type\",\"abc\":1,\"thread\":\"main\"}", "unknown field: \"abc\""},
      {"nonsense", "not JSON"},
      {nullptr, "no line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_NE(ZELSim_perform(c.line), 0);
    EXPECT_THAT(ZELSim_lastError(), HasSubstr(c.message));
  }
  // Values on both sides of the range, with 86400.5 just past the upper limit. NaN compares false
  // with everything, so a plain test for too small or too large would let it through.
  for (double seconds : {-1.0, double(NAN), 86400.5, 1e9}) {
    SCOPED_TRACE(seconds);
    EXPECT_NE(ZELSim_runFor(seconds), 0);
    EXPECT_THAT(ZELSim_lastError(), HasSubstr("seconds must be a number from 0 to 86400"));
  }
  EXPECT_NE(ZELSim_perform(R"({"do":"wait","at":1e9})"), 0);
  EXPECT_THAT(ZELSim_lastError(), HasSubstr("\"at\" must be a number of seconds from 0 to 86400"));
  EXPECT_EQ(ZELSim_now(), 0) << "nothing ran";
}

TEST(CApiClock, EndsAfterAHundredYearsInsteadOfOverflowing) {
  ZELSim_reset();
  int32_t refused = 0;
  int runs = 0;
  // Whole days add up to the clock's end (a day's runs are cheap with no loop to step).
  for (; runs < 40000 && refused == 0; ++runs) refused = ZELSim_runFor(86400);
  EXPECT_NE(refused, 0);
  EXPECT_THAT(ZELSim_lastError(), HasSubstr("100 years"));
  EXPECT_EQ(runs, 36501) << "36500 days fit, the next one does not";
  const double end = ZELSim_now();
  EXPECT_DOUBLE_EQ(end, 36500.0 * 86400);
  EXPECT_EQ(ZELSim_runFor(0), 0) << "the clock still reads and stands";
  EXPECT_DOUBLE_EQ(ZELSim_now(), end);
}

// "at" is an absolute time while ZELSim_runFor adds to the clock: 1.25 plus 0.5 gives 1.75, so a
// later line at 1.5 is refused and leaves the clock alone.
TEST_F(CApi, SimLinesKeepTimeAndNeverGoBack) {
  EXPECT_EQ(ZELSim_now(), 0);
  perform(R"({"do":"wait","at":1.25})");
  EXPECT_DOUBLE_EQ(ZELSim_now(), 1.25);
  EXPECT_EQ(ZELSim_runFor(0.5), 0);
  EXPECT_DOUBLE_EQ(ZELSim_now(), 1.75);
  EXPECT_NE(ZELSim_perform(R"({"do":"wait","at":1.5})"), 0);
  EXPECT_THAT(ZELSim_lastError(), HasSubstr("back in time"));
  EXPECT_DOUBLE_EQ(ZELSim_now(), 1.75);
}

TEST_F(CApi, SimDeviceLinesReachTheBridge) {
  perform(R"({"do":"attachHardwareKeyboard"})");
  initialize();  // a keyboard already attached is reported at once
  EXPECT_THAT(heard, ElementsAre("hardware on"));
  ZELNativeKeyboard_enableHardwareKeyboardUpdates();
  perform(R"({"do":"detachHardwareKeyboard","at":1})");
  ZELSim_runFor(3);
  // The single "hardware on" also shows that enabling hardware updates did not repeat the report
  // made during initialize.
  EXPECT_THAT(heard, ElementsAre("hardware on", "hardware off"));
}

// The text typed under autofillType 1 comes back as the account. Of the text typed under
// autofillType 2 only the length is given, 6 for "s3cret".
TEST_F(CApi, SimShowsTheStoredCredentialButNeverItsPassword) {
  initialize();
  ZELNativeKeyboard_enableUpdates();
  ZELNativeKeyboard_showKeyboard("", 0, 0, R"({"autofillType":1})");
  ZELSim_runFor(1);
  perform(R"({"do":"type","text":"adé"})");
  ZELNativeKeyboard_showKeyboard("", 0, 0, R"({"autofillType":2,"secure":true})");
  ZELSim_runFor(1);
  perform(R"({"do":"type","text":"s3cret"})");
  const char* account = nullptr;
  int32_t length = -1;
  // Typing alone stores nothing: the lookup finds a credential only after the save call and the
  // time run after it.
  EXPECT_EQ(ZELSim_storedCredential("example.com", &account, &length), 0);
  ZELNativeKeyboard_saveCredentials("example.com");
  ZELSim_runFor(1);
  ASSERT_EQ(ZELSim_storedCredential("example.com", &account, &length), 1);
  EXPECT_STREQ(account, "adé");
  EXPECT_EQ(length, 6);
  // Both outputs are optional, so a caller can ask only whether a credential exists.
  EXPECT_EQ(ZELSim_storedCredential("example.com", nullptr, nullptr), 1);
  EXPECT_EQ(ZELSim_storedCredential("other.example", &account, &length), 0);
  EXPECT_EQ(ZELSim_storedCredential(nullptr, &account, &length), 0);
  ZELSim_reset();
  EXPECT_EQ(ZELSim_storedCredential("example.com", &account, &length), 0);
}

TEST(CApiUtil, PixelAndPointConversionsNeedNoInitialisation) {
  ZELSim_reset();
  EXPECT_DOUBLE_EQ(ZELUtil_pointsToPixels(72), 163);
  EXPECT_DOUBLE_EQ(ZELUtil_pixelToPoints(489), 24);
}

TEST(CApiUtil, VersionIsTheHeadersAndStatic) {
  const char* version = ZELNativeKeyboard_version();
  EXPECT_STREQ(version, ZELKEYBOARD_VERSION_STRING);
  // Compares the addresses, not the characters: repeated calls must return the same pointer,
  // whereas the check before it compares content.
  EXPECT_EQ(version, ZELNativeKeyboard_version());
  // Keeps the version string and the three numeric macros from drifting apart when only one of
  // them is changed.
  EXPECT_EQ(std::to_string(ZELKEYBOARD_VERSION_MAJOR) + "." +
                std::to_string(ZELKEYBOARD_VERSION_MINOR) + "." +
                std::to_string(ZELKEYBOARD_VERSION_PATCH),
            version);
}

}  // namespace
