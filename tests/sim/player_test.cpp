/*
 * Plays short scenarios, one JSON object a line, through play() and checks the three results a
 * caller sees: the exit status, the trace and the messages on the error stream. The Player tests
 * reach play() through playText, which swaps files for string streams, and then compare the whole
 * trace or look for fragments of it. The clock is simulated, so exact times can be expected: a
 * line without "at" happens at the time of the line before it. Messages carry the scenario's line
 * number, so the blank first line of a raw string that opens with a newline counts. The last test
 * checks the trace's time format directly.
 */
#include "sim/player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/recording_engine.h"

namespace zel::sim {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The outcome of one run. A status of 0 can still come with warnings in err; 2 means the player
// stopped on an error, or on a warning in strict mode, and trace then holds what was written up to
// that point.
struct Played {
  int status;
  std::string trace, err;
};

// The text is not a named file, so with the default options messages call the source "-"; a test
// that sets options.source sees that name instead.
Played playText(const std::string& scenario, PlayOptions options = {}) {
  std::istringstream in(scenario);
  std::ostringstream trace, err;
  int status = play(in, trace, err, options);
  return {status, trace.str(), err.str()};
}

// getline drops the newline and yields no empty last line for text that ends in one, so a caller
// that joins lines again has to add the newline back.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const char* const kShowAndType = R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","text":"ab","configuration":{"characterValidation":1}}
{"at":1,"do":"type","text":"1x2"}
{"at":1.5,"do":"hideKeyboard"}
)";

// The show requested at 0 is reported at 0.400 and the hide requested at 1.5 at 1.900, each
// followed by its height. The three typed characters give three updates: validation drops the "x",
// yet its keystroke still sends the unchanged "1".
TEST(Player, ShowAtFourTenthsWithHeightThenTypedTextThenHide) {
  Played p = playText(kShowAndType);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.trace,
            "{\"at\":0.400,\"callback\":\"onKeyboardShow\"}\n"
            "{\"at\":0.400,\"callback\":\"onKeyboardHeightChanged\",\"pixels\":1008}\n"
            // The engine's "ab" is validated with the first keystroke; the caret follows.
            "{\"at\":1.000,\"callback\":\"onTextEditUpdate\",\"text\":\"1\","
            "\"selectionStart\":1,\"selectionEnd\":1}\n"
            "{\"at\":1.000,\"callback\":\"onTextEditUpdate\",\"text\":\"1\","
            "\"selectionStart\":1,\"selectionEnd\":1}\n"
            "{\"at\":1.000,\"callback\":\"onTextEditUpdate\",\"text\":\"12\","
            "\"selectionStart\":2,\"selectionEnd\":2}\n"
            "{\"at\":1.900,\"callback\":\"onKeyboardHide\"}\n"
            "{\"at\":1.900,\"callback\":\"onKeyboardHeightChanged\",\"pixels\":0}\n");
}

TEST(Player, TracingStateAddsStateLinesAndChangesNothingElse) {
  Played plain = playText(kShowAndType);
  // The tail of 5 seconds runs from the last line at 1.5, which leaves ample time for the hide to
  // finish at 1.900 in both runs; a tail too short for that would make the traces differ for a
  // reason other than state tracing.
  Played traced = playText(kShowAndType, {.tailSeconds = 5, .traceState = true});
  ASSERT_EQ(traced.status, 0);
  std::string withoutState;
  std::vector<std::string> states;
  for (const std::string& line : linesOf(traced.trace)) {
    if (line.find("\"state\"") != std::string::npos) {
      states.push_back(line);
    } else {
      // linesOf removed the newline; without it here the rebuilt trace could not equal the plain
      // one byte for byte.
      withoutState += line + "\n";
    }
  }
  EXPECT_EQ(withoutState, plain.trace);
  // Each request is taken 0.1 s after it is made and completes 0.3 s later: show at 0 gives 0.100
  // and 0.400, hide at 1.5 gives 1.600 and 1.900. The starting state is written too, at 0.000.
  EXPECT_EQ(states, (std::vector<std::string>{
                        "{\"at\":0.000,\"state\":\"Hidden\"}",
                        "{\"at\":0.100,\"state\":\"PendingShow\"}",
                        "{\"at\":0.400,\"state\":\"Shown\"}",
                        "{\"at\":1.600,\"state\":\"PendingHide\"}",
                        "{\"at\":1.900,\"state\":\"Hidden\"}",
                    }));
  // The state is written before the callback it leads to.
  EXPECT_THAT(traced.trace, HasSubstr("\"Shown\"}\n{\"at\":0.400,\"callback\":\"onKeyboardShow\""));
}

TEST(Player, TailBoundsTheRunAfterTheLastLine) {
  const std::string scenario =
      "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n{\"do\":\"showKeyboard\"}\n";
  // The tail counts from the last line, here at 0. The show is due at 0.400, so a tail of 0.35
  // ends before it and one of exactly 0.4 still includes it: the bound is inclusive.
  EXPECT_EQ(playText(scenario, {.tailSeconds = 0.35}).trace, "");
  EXPECT_THAT(playText(scenario, {.tailSeconds = 0.4}).trace, HasSubstr("onKeyboardShow"));
}

TEST(Player, MalformedLinesStopWithTheLineNumberAfterTheTraceSoFar) {
  // The message is matched as a substring, so a case may give just the start of a long one.
  struct Case {
    std::string line, message;
  };
  const std::vector<Case> cases = {
      {"not json", "-:5: not JSON"},
      {"[1,2]", "-:5: a line must be a JSON object"},
      {"{\"at\":3}", "-:5: missing \"do\""},
      {"{\"do\":\"jump\"}", "-:5: unknown \"do\": \"jump\""},
      {"{\"do\":\"type\",\"text\":5}", "-:5: \"text\" must be a string"},
      {"{\"do\":\"delete\",\"count\":1.5}", "-:5: \"count\" must be an integer"},
      {"{\"do\":\"showKeyboard\",\"selectionStart\":4294967296}",
       "-:5: \"selectionStart\" must be a 32-bit integer"},
      {"{\"do\":\"showKeyboard\",\"configuration\":[1]}",
       "-:5: \"configuration\" must be an object or a string"},
      {"{\"do\":\"wait\",\"at\":0.5}", "-:5: \"at\" goes back in time"},
      {"{\"do\":\"wait\",\"at\":\"soon\"}", "-:5: \"at\" must be a number of seconds"},
      {"{\"do\":\"type\",\"txt\":\"a\"}", "-:5: unknown field: \"txt\""},
      {"{\"do\":\"type\",\"thread\":\"engine\"}", "-:5: unknown field: \"thread\""},
      {"{\"do\":\"hideKeyboard\",\"thread\":\"ui\"}",
       "-:5: \"thread\" must be \"main\" or \"engine\""},
      {"{\"do\":\"initialize\",\"thread\":\"engine\"}",
       "-:5: \"initialize\" runs on the main thread"},
      {"{\"do\":\"initialize\",\"nullCallbacks\":[\"onNothing\"]}",
       "-:5: \"nullCallbacks\" names an unknown callback: \"onNothing\""},
      {"{\"do\":\"device\",\"hardwareKeyboardLookup\":\"maybe\"}",
       "-:5: \"hardwareKeyboardLookup\" must be"},
      {"{\"do\":\"device\",\"windowHeight\":-1}",
       "-:5: \"windowHeight\" must be a number at or above 0"},
      {"{\"do\":\"device\",\"smartPunctuation\":0}",
       "-:5: \"smartPunctuation\" must be true or false"},
      {"{\"do\":\"credentialStore\",\"fail\":false}", "-:5: \"fail\" must be a message or null"},
      {"{\"do\":\"compose\",\"text\":\"ni\",\"caret\":3}",
       "-:5: \"caret\" must lie within \"text\": 0 to 2 UTF-16 units"},
      {"{\"do\":\"commit\",\"text\":1}", "-:5: \"text\" must be a string"},
      {"{\"do\":\"select\",\"end\":1}", "-:5: \"select\" needs \"start\""},
      {"{\"do\":\"delete\",\"count\":-1}", "-:5: \"count\" must be from 0 to 100000"},
      {"{\"do\":\"device\",\"idiom\":true}",
       "-:5: \"idiom\" must be an integer or \"phone\", \"pad\", \"tv\", \"carPlay\", "
       "\"unspecified\""},
      {"{\"do\":\"initialize\",\"nullCallbacks\":\"onKeyboardShow\"}",
       "-:5: \"nullCallbacks\" must be a list of names"},
      // Which of two faults is named: unknown fields first, then the fields in the order they are
      // read; "at" and an engine line's "thread" before either, and "thread" on a user line first.
      {"{\"do\":\"device\",\"zoom\":1,\"scale\":-1}", "-:5: unknown field: \"zoom\""},
      {"{\"do\":\"device\",\"idiom\":\"watch\",\"scale\":-1}",
       "-:5: \"scale\" must be a number at or above 0"},
      {"{\"do\":\"showKeyboard\",\"text\":1,\"selectionStart\":\"x\"}",
       "-:5: \"text\" must be a string"},
      {"{\"do\":\"initialize\",\"nullCallbacks\":[\"onNothing\",5]}",
       "-:5: \"nullCallbacks\" names an unknown callback: \"onNothing\""},
      {"{\"do\":\"type\",\"text\":5,\"at\":\"soon\"}", "-:5: \"at\" must be a number of seconds"},
      {"{\"do\":\"hideKeyboard\",\"abc\":1,\"thread\":\"ui\"}",
       "-:5: \"thread\" must be \"main\" or \"engine\""},
      {"{\"do\":\"initialize\",\"thread\":\"main\"}", "-:5: unknown field: \"thread\""},
      {"{\"do\":\"type\",\"abc\":1,\"thread\":\"main\"}", "-:5: unknown field: \"thread\""},
  };
  // Comment and blank lines count for the line number.
  const std::string prefix =
      "# login\n\n{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\",\"at\":1}\n";
  const std::string shown = "{\"at\":0.400,\"callback\":\"onKeyboardShow\"}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Played p = playText(prefix + c.line + "\n{\"do\":\"showKeyboard\"}\n");
    EXPECT_EQ(p.status, 2);
    EXPECT_THAT(p.err, HasSubstr(c.message));
    // The first newline is also the last character, so the player names one fault and stops, even
    // for a line that has two.
    EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line of message";
    EXPECT_THAT(p.trace, Not(HasSubstr(shown))) << "nothing after the bad line";
  }
  Played p = playText(
      "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n{\"do\":\"showKeyboard\"}\n"
      "{\"at\":1,\"do\":\"wait\"}\n{\"do\":\"jump\"}\n");
  EXPECT_EQ(p.status, 2);
  EXPECT_THAT(p.trace, HasSubstr(shown)) << "the trace so far is kept";
}

// The scenario makes the bridge reach entries that are null: the show, the typed "a" and the
// delete. Comparing the whole trace proves that the height is the one callback left, and that the
// end of the session does not itself hide the keyboard.
TEST(Player, NullCallbacksAreNeverCalledAndTheOthersStillAre) {
  Played p = playText(R"(
{"do":"initialize","nullCallbacks":["onKeyboardShow","onTextEditUpdate","onKeyboardDelete"]}
{"do":"enableUpdates"}
{"do":"showKeyboard"}
{"at":1,"do":"type","text":"a"}
{"at":1,"do":"delete"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.trace, "{\"at\":0.400,\"callback\":\"onKeyboardHeightChanged\",\"pixels\":1008}\n");
}

TEST(Player, UserLinesWithoutFirstResponderDoNothing) {
  Played p = playText(R"(
{"do":"type","text":"abc"}
{"do":"paste","text":"abc"}
{"do":"return"}
{"do":"delete","count":3}
{"do":"select","start":0,"end":1}
{"do":"dismissKeyboard"}
{"do":"autofill","text":"abc"}
{"do":"compose","text":"ni"}
{"do":"commit"}
{"do":"initialize"}
{"do":"showKeyboard","text":"never shown"}
{"do":"type","text":"abc"}
)");
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.trace, "");
  // Each says so, and so does the session that called nothing back.
  EXPECT_EQ(p.err,
            "-:2: \"type\" did nothing: no input has the focus\n"
            "-:3: \"paste\" did nothing: no input has the focus\n"
            "-:4: \"return\" did nothing: no input has the focus\n"
            "-:5: \"delete\" did nothing: no input has the focus\n"
            "-:6: \"select\" did nothing: no input has the focus\n"
            "-:7: \"dismissKeyboard\" did nothing: no input has the focus\n"
            "-:8: \"autofill\" did nothing: no input has the focus\n"
            "-:9: \"compose\" did nothing: no input has the focus\n"
            "-:10: \"commit\" did nothing: no input has the focus\n"
            "-:13: \"type\" did nothing: no input has the focus\n"
            "-: no engine callback was called in the whole session\n");
}

TEST(Player, WarningsStopAStrictPlayerAsErrorsDo) {
  // The keyboard is gone at 1.900, so typing at 2 finds no input with the focus.
  const std::string shown = std::string(kShowAndType) + R"({"at":2,"do":"type","text":"x"})" + "\n";
  Played warned = playText(shown);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, "-:7: \"type\" did nothing: no input has the focus\n");
  Played strict = playText(shown, {.strict = true});
  EXPECT_EQ(strict.status, 2);
  EXPECT_EQ(strict.err, warned.err);
  EXPECT_EQ(strict.trace, warned.trace) << "the trace up to the line that stops it";

  // No single line is at fault here. The silence is noticed at the end of the session, so the
  // message has the source's name but no line number, and strict mode still turns it into status
  // 2.
  Played silent = playText("{\"do\":\"initialize\"}\n{\"at\":1,\"do\":\"wait\"}\n",
                           {.source = "s.jsonl", .strict = true});
  EXPECT_EQ(silent.status, 2);
  EXPECT_EQ(silent.err, "s.jsonl: no engine callback was called in the whole session\n");
}

// A request posted once a disableUpdates has stopped the loop waits in the queue: at the
// session's end, or when an initialize replaces the controller, it is never taken. One posted at
// the instant of the disable is still taken, as the loop sees through what is queued.
TEST(Player, RequestsPostedOnceUpdatesHaveStoppedAreNeverTaken) {
  const std::string scenario = R"({"do":"initialize"}
{"do":"enableUpdates"}
{"at":0.5,"do":"showKeyboard"}
{"at":1,"do":"disableUpdates"}
{"do":"hideKeyboard"}
{"at":1.5,"do":"showKeyboard"}
{"at":2,"do":"initialize"}
{"do":"enableUpdates"}
{"at":2.5,"do":"disableUpdates"}
{"do":"showKeyboard"}
{"at":3,"do":"hideKeyboard"}
{"do":"updateTextEdit","text":"x","thread":"engine"}
)";
  const std::string atInitialize =
      "-:7: 1 engine request posted after the \"disableUpdates\" of line 4 is never taken: "
      "updates are off until this \"initialize\" replaces the controller\n";
  const std::string atTheEnd =
      "-: 2 engine requests posted after the \"disableUpdates\" of line 9 are never taken: "
      "updates are off from there to the end (\"enableUpdates\" starts them)\n";
  Played warned = playText(scenario);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, atInitialize + atTheEnd);
  EXPECT_THAT(warned.trace, HasSubstr("{\"at\":1.400,\"callback\":\"onKeyboardHide\"}"));
  EXPECT_THAT(warned.trace, HasSubstr("{\"at\":2.900,\"callback\":\"onKeyboardShow\"}"));

  Played strict = playText(scenario, {.strict = true});
  EXPECT_EQ(strict.status, 2);
  EXPECT_EQ(strict.err, atInitialize);
  EXPECT_EQ(warned.trace.rfind(strict.trace, 0), 0u) << "the trace up to the line that stops it";
  const size_t second = scenario.find("{\"at\":2,");
  Played strictAtTheEnd = playText(scenario.substr(second), {.strict = true});
  EXPECT_EQ(strictAtTheEnd.status, 2);
  EXPECT_EQ(strictAtTheEnd.err,
            "-: 2 engine requests posted after the \"disableUpdates\" of line "
            "3 are never taken: updates are off from there to the end "
            "(\"enableUpdates\" starts them)\n");
}

const char* const kShown = R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","text":"ab","configuration":{"characterLimit":7}}
)";

// The trace lines of a played scenario from one second on.
std::vector<std::string> afterOneSecond(const Played& p) {
  std::vector<std::string> out;
  for (const std::string& line : linesOf(p.trace)) {
    // Times have three decimals, so the prefix matches exactly the lines before one second.
    // "onKeyboardH" covers both onKeyboardHide and onKeyboardHeightChanged.
    if (line.rfind("{\"at\":0.", 0) != 0 && line.find("onKeyboardH") == std::string::npos)
      out.push_back(line);
  }
  return out;
}

TEST(Player, ASelectionOutsideTheTextIsClampedAndSaidSo) {
  struct Case {
    const char* select;
    const char* warning;  // "" for none
    const char* text;     // what typing "!" then gives
  };
  // Typing "!" replaces the selection, so the resulting text reveals the range that was used. A
  // reversed range is valid and draws no warning: 2..0 selects all of "ab" and leaves "!". Without
  // "end" the selection is a caret. Clamping -4..1 to 0..1 selects the "a", which gives "!b".
  const Case cases[] = {
      {R"("start":1,"end":2)", "", "a!"},
      {R"("start":2,"end":0)", "", "!"},
      {R"("start":2)", "", "ab!"},
      {R"("start":1,"end":5)",
       "-:5: \"select\" 1..5 lies outside the text of 2 UTF-16 units: clamped to 1..2\n", "a!"},
      {R"("start":3)", "-:5: \"select\" 3 lies outside the text of 2 UTF-16 units: clamped to 2\n",
       "ab!"},
      {R"("start":-4,"end":1)",
       "-:5: \"select\" -4..1 lies outside the text of 2 UTF-16 units: clamped to 0..1\n", "!b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    Played p = playText(std::string(kShown) + "{\"at\":1,\"do\":\"select\"," + c.select +
                        "}\n{\"do\":\"type\",\"text\":\"!\"}\n");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, c.warning);
    EXPECT_THAT(p.trace, HasSubstr("\"text\":\"" + std::string(c.text) + "\""));
  }
}

TEST(Player, ComposeAndCommitRefuseWhatTheInputCannotDo) {
  struct Case {
    std::string scenario, message;
  };
  const Case cases[] = {
      {std::string(kShown) + R"({"at":1,"do":"commit"})",
       "-:5: \"commit\" without marked text: \"compose\" first"},
      {R"({"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","configuration":{"secure":true}}
{"at":1,"do":"compose","text":"ni"})",
       "-:4: \"compose\" on a secure input: it takes no marked text"},
  };
  for (const Case& c : cases) {
    Played p = playText(c.scenario);
    EXPECT_EQ(p.status, 2);
    EXPECT_THAT(p.err, HasSubstr(c.message));
  }
  // Empty marked text with none to replace is nothing at all.
  Played p = playText(std::string(kShown) + R"({"at":1,"do":"compose","text":""})");
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_THAT(p.trace, Not(HasSubstr("\"at\":1.000")));
}

TEST(Player, KeysOutsideTheInputMethodCommitTheCompositionFirst) {
  const char* const lines[] = {R"({"do":"paste","text":"!"})", R"({"do":"return"})",
                               R"({"do":"autofill","text":"!"})", R"({"do":"select","start":0})"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Played p = playText(std::string(kShown) + R"({"at":1,"do":"compose","text":"ni"})" + "\n" +
                        line + "\n");
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<std::string> trace = afterOneSecond(p);
    ASSERT_GE(trace.size(), 4u) << p.trace;
    EXPECT_THAT(trace[2], HasSubstr("\"start\":-1,\"end\":-1"));
    EXPECT_THAT(trace[3], HasSubstr("\"text\":\"abni\",\"selectionStart\":4"));
  }
  // A selection inside the marked text moves within it.
  Played p = playText(std::string(kShown) + R"({"at":1,"do":"compose","text":"ni"})" + "\n" +
                      R"({"do":"select","start":3})" + "\n" + R"({"do":"compose","text":"nih"})");
  // The marked text covers 2..4, so a caret at 3 stays inside it and nothing is committed. The
  // next "compose" therefore replaces "ni" and gives "abnih"; after a commit it would have added
  // to "abni".
  EXPECT_THAT(p.trace, Not(HasSubstr("\"start\":-1")));
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"abnih\"")) << "the marked text replaced";
}

TEST(Player, TheCompositionCallbackCanBeLeftNull) {
  Played p = playText(R"(
{"do":"initialize","nullCallbacks":["onCompositionChanged"]}
{"do":"enableUpdates"}
{"do":"showKeyboard"}
{"at":1,"do":"compose","text":"ni"}
{"do":"commit","text":"\u4f60"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_THAT(p.trace, Not(HasSubstr("onCompositionChanged")));
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"\u4f60\""));
}

TEST(Player, ComposeAndCommitAreTheInputMethodsAndTraceTheMarkedRange) {
  // All these lines happen at 1, so only their order tells the callbacks apart. "nihao" is marked
  // after "ab" at 2..7, and its caret of 2 counts from the start of the marked text, which puts it
  // at 4 in the whole text. Of the two deletes asked for at once, the first removes the "n" and
  // the second finds nothing marked before the caret.
  Played p = playText(std::string(kShown) + R"(
{"at":1,"do":"compose","text":"nihao","caret":2}
{"do":"delete"}
{"do":"delete","count":2}
{"do":"compose","text":"ni"}
{"do":"commit"}
{"do":"compose","text":"ma"}
{"do":"type","text":"?"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  auto composition = [](int start, int end) {
    return "{\"at\":1.000,\"callback\":\"onCompositionChanged\",\"start\":" +
           std::to_string(start) + ",\"end\":" + std::to_string(end) + "}";
  };
  auto text = [](const std::string& t, int caret) {
    return "{\"at\":1.000,\"callback\":\"onTextEditUpdate\",\"text\":\"" + t +
           "\",\"selectionStart\":" + std::to_string(caret) +
           ",\"selectionEnd\":" + std::to_string(caret) + "}";
  };
  // The range is reported before the text it belongs to, and -1, -1 means that nothing is marked
  // any more. The commit sends the text again although it has not changed.
  EXPECT_EQ(afterOneSecond(p),
            (std::vector<std::string>{
                composition(2, 7), text("abnihao", 4),  // the caret inside the marked text
                composition(2, 6), text("abnhao", 3),   // the input method's backspace
                composition(2, 5), text("abhao", 2),    // the caret at its start: nothing more
                composition(2, 4), text("abni", 4),     // new marked text replaces it
                composition(-1, -1), text("abni", 4),   // committed as it stands
                composition(4, 6), text("abnima", 6), composition(-1, -1),
                text("abnima", 6),  // a key outside it commits first
                text("abnima?", 7)}))
      << p.trace;
}

TEST(Player, EngineStringsArriveLosslesslyOrWithReplacementCharacters) {
  // An unpaired surrogate escape cannot travel in the engine's UTF-8: it arrives as U+FFFD.
  Played p = playText(R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","text":"x\ud800y","configuration":"{\"lineType\":2,\"emojisAllowed\":true}"}
{"at":1,"do":"type","text":"日本👋🏽"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  // Positions count UTF-16 units: "x", U+FFFD and "y" make 3, the two kanji 2, and the waving hand
  // and its skin tone 2 each, 9 in all. The hex escape ends before the "y" because that is not a
  // hex digit.
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"x\xEF\xBF\xBDy日本👋🏽\",\"selectionStart\":9"));
}

TEST(Player, PasswordsNeverReachTheTrace) {
  Played p = playText(R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","configuration":{"autofillType":1}}
{"at":1,"do":"type","text":"ada"}
{"at":1.5,"do":"showKeyboard","configuration":{"autofillType":2,"secure":true}}
{"at":3,"do":"type","text":"Hunter2"}
{"at":3.5,"do":"autofill","text":"Sesame99"}
{"at":4,"do":"saveCredentials","domain":"example.com"}
{"at":5,"do":"credentialStore","fail":"no network"}
{"at":5,"do":"saveCredentials","domain":"example.com"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  // The digits are left out of the search, so a password cut short before them is found as well.
  EXPECT_THAT(p.trace, Not(HasSubstr("Hunter")));
  EXPECT_THAT(p.trace, Not(HasSubstr("Sesame")));
  // Eight bullets for the eight characters of "Sesame99": autofill replaced the seven typed before
  // it, and the length and caret stay true while the text is masked.
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\","
                                 "\"selectionStart\":8"));
  // The account is what was typed into the earlier input, and of the password only the length is
  // written. The save asked for at 4 is reported at 4.100.
  EXPECT_THAT(p.trace, HasSubstr("{\"at\":4.100,\"credentialStored\":{\"domain\":\"example.com\","
                                 "\"account\":\"ada\",\"passwordLength\":8}}\n"
                                 "{\"at\":4.100,\"log\":\"Saved credentials successfully\"}\n"));
  EXPECT_THAT(p.trace, HasSubstr("{\"at\":5.100,\"log\":\"Save credentials failed with error: "));
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"ada\"")) << "only secure entry is masked";
}

TEST(Player, EngineThreadCallsReachTheBridge) {
  // Only "initialize" stays on the main thread, as the player refuses it on the engine's. The show
  // is reported at 0.400, the same time as for a request without "thread".
  Played p = playText(R"(
{"do":"initialize"}
{"do":"enableUpdates","thread":"engine"}
{"do":"showKeyboard","thread":"engine","text":"ab"}
{"at":1,"do":"updateTextEdit","thread":"engine","text":"abc","selectionStart":1}
{"at":1.5,"do":"type","text":"Z"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_THAT(p.trace, HasSubstr("{\"at\":0.400,\"callback\":\"onKeyboardShow\"}"));
  // The engine's caret at 1 (end absent means the same as start): Z lands there.
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"aZbc\",\"selectionStart\":2,\"selectionEnd\":2"));
}

TEST(Player, DeviceLinesChangeWhatTheBridgeMeasures) {
  // The height is measured when the keyboard shows, so a device line must come before its
  // "showKeyboard". 291 points at 2.88 are 838.08 pixels, sent as 838. The hide at 1 is done
  // before 2, so the second show brings the keyboard up afresh with the new sizes.
  Played p = playText(R"(
{"do":"device","nativeScale":2.88,"keyboardHeight":291}
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard"}
{"at":1,"do":"hideKeyboard"}
{"at":2,"do":"device","accessoryHeight":44,"keyboardHeight":335.5,"nativeScale":3}
{"at":2,"do":"showKeyboard"}
{"at":3,"do":"device","keyWindow":false}
{"at":3,"do":"attachHardwareKeyboard"}
{"at":3,"do":"initialize"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_THAT(p.trace, HasSubstr("{\"at\":0.400,\"callback\":\"onKeyboardHeightChanged\","
                                 "\"pixels\":838}"));
  // 335.5 + 44 points make a 379-point keyboard: 1137 pixels at native scale 3.
  EXPECT_THAT(p.trace, HasSubstr("{\"at\":2.400,\"callback\":\"onKeyboardHeightChanged\","
                                 "\"pixels\":1137}"));
  EXPECT_THAT(p.trace, HasSubstr("{\"at\":3.000,\"callback\":\"onHardwareKeyboardChanged\","
                                 "\"connected\":true}"));
}

TEST(Player, TypedTextGetsSmartPunctuationUntilTheDeviceTurnsItOff) {
  // Only typing is changed: the typed apostrophe becomes a curly one, while the pasted quotes stay
  // straight. The setting takes effect while the keyboard is up, so the last "it's" keeps its
  // straight apostrophe. The caret ends at 4 + 4 + 5 = 13.
  Played p = playText(R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard"}
{"at":1,"do":"type","text":"it's"}
{"at":1,"do":"paste","text":" 'x'"}
{"at":2,"do":"device","smartPunctuation":false}
{"at":2,"do":"type","text":" it's"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"it\u2019s\",\"selectionStart\":4"));
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"it\u2019s 'x' it's\",\"selectionStart\":13"));
}

// The argument is in nanoseconds and is rounded to the nearest millisecond: 1'499'999 is just
// under 1.5 ms and gives 0.001, while 1'999'999'999 rounds up to 2000 ms and must carry into the
// seconds as 2.000.
TEST(TraceTime, PrintsMillisecondsRounded) {
  EXPECT_EQ(formatSeconds(0), "0.000");
  EXPECT_EQ(formatSeconds(400'000'000), "0.400");
  EXPECT_EQ(formatSeconds(1'499'999), "0.001");
  EXPECT_EQ(formatSeconds(1'999'999'999), "2.000");
  EXPECT_EQ(formatSeconds(123'456'000'000), "123.456");
}

}  // namespace
}  // namespace zel::sim
