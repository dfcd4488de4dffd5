#include "sim/timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/utf.h"
#include "platform/headless/system_keyboard.h"
#include "sim/player.h"
#include "sim/timeline_html.h"
#include "sim/timeline_text.h"

namespace zel::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Animation = SystemKeyboard::Animation;

// Nanoseconds in a millisecond, for calls that take nanoseconds; expected layout times are written
// without it.
constexpr int64_t kMs = 1'000'000;

// The pointer leads into the layout passed in, so that layout must outlive it. Null means that no
// line opened such a lane.
const TimelineLane* lane(const TimelineLayout& layout, const std::string& name) {
  for (const TimelineLane& l : layout.lanes) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

std::vector<std::string> laneNames(const TimelineLayout& layout) {
  std::vector<std::string> names;
  for (const TimelineLane& l : layout.lanes) names.push_back(l.name);
  return names;
}

// Times are in milliseconds. `finished` comes last and defaults to true, so an expected span
// spells it out only when it was cut short.
struct SpanIs {
  int64_t begin, end;
  const char* name;
  bool finished = true;
};

void expectSpans(const std::vector<TimelineSpan>& spans, const std::vector<SpanIs>& expected) {
  // A wrong count ends the comparison here, which keeps the indexes below within both lists.
  ASSERT_EQ(spans.size(), expected.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].begin, expected[i].begin) << i;
    EXPECT_EQ(spans[i].end, expected[i].end) << i;
    EXPECT_EQ(spans[i].name, expected[i].name) << i;
    EXPECT_EQ(spans[i].finished, expected[i].finished) << i;
  }
}

// A state line tells only when a state begins. Its end is the start of the next one, so
// PendingShow from 0.100 s runs to 400, where Shown begins, and the last state needs sessionEnded
// to get its end of 6900.
TEST(TimelineLayout, StateLinesBecomeNamedSpansThatMeetAndTheLastRunsToTheEnd) {
  Timeline t;
  t.traceLine(R"({"at":0.000,"state":"Hidden"})");
  t.traceLine(R"({"at":0.100,"state":"PendingShow"})");
  t.traceLine(R"({"at":0.400,"state":"Shown"})");
  // Two changes at one instant still give two spans, the first of no length.
  t.traceLine(R"({"at":1.900,"state":"PendingHide"})");
  t.traceLine(R"({"at":1.900,"state":"Hidden"})");
  t.sessionEnded(6900 * kMs);
  TimelineLayout l = t.layout();
  expectSpans(l.states, {{0, 100, "Hidden"},
                         {100, 400, "PendingShow"},
                         {400, 1900, "Shown"},
                         {1900, 1900, "PendingHide"},
                         {1900, 6900, "Hidden"}});
  // The span keeps its trace line unchanged, so the page can show the source of a state.
  EXPECT_EQ(l.states[1].line, R"({"at":0.100,"state":"PendingShow"})");
  EXPECT_EQ(l.end, 6900);
}

// Lanes follow a fixed order and not that of arrival: onKeyboardShow comes late in the input, yet
// stands right after the scenario. A callback the layout does not know gets a lane of its own
// after the known ones and before the log.
TEST(TimelineLayout, LinesAtOneInstantInOneLaneAreOneBurstAndLanesKeepTheirOrder) {
  Timeline t;
  t.scenarioLine(1000 * kMs, "type", R"({"at":1,"do":"type","text":"ab"})");
  t.traceLine(R"({"at":1.000,"callback":"onTextEditUpdate","text":"a"})");
  t.traceLine(R"({"at":1.000,"callback":"onSpecialKeyPressed","keyCode":1})");
  t.traceLine(R"({"at":1.000,"callback":"onCompositionChanged","start":0,"end":2})");
  t.traceLine(R"({"at":1.000,"callback":"onTextEditUpdate","text":"ab"})");
  t.traceLine(R"({"at":1.001,"callback":"onTextEditUpdate","text":"abc"})");
  t.traceLine(R"({"at":2.000,"log":"Saved credentials successfully"})");
  t.traceLine(R"({"at":0.400,"callback":"onKeyboardShow"})");
  t.traceLine(R"({"at":2.000,"credentialStored":{"domain":"d","account":"a","passwordLength":3}})");
  t.traceLine(R"({"at":2.500,"callback":"onSomethingNew"})");
  TimelineLayout l = t.layout();
  EXPECT_THAT(laneNames(l),
              ElementsAre("scenario", "onKeyboardShow", "onTextEditUpdate", "onCompositionChanged",
                          "onSpecialKeyPressed", "onSomethingNew", "log", "credentials"));
  const TimelineLane* edits = lane(l, "onTextEditUpdate");
  ASSERT_NE(edits, nullptr);
  // Three updates make two marks: the two at 1.000 s share one although other callbacks came
  // between them, and the one a millisecond later stands alone.
  ASSERT_EQ(edits->marks.size(), 2u);
  EXPECT_EQ(edits->marks[0].at, 1000);
  EXPECT_THAT(edits->marks[0].lines,
              ElementsAre(R"({"at":1.000,"callback":"onTextEditUpdate","text":"a"})",
                          R"({"at":1.000,"callback":"onTextEditUpdate","text":"ab"})"));
  EXPECT_EQ(edits->marks[1].at, 1001);
  EXPECT_EQ(lane(l, "scenario")->marks[0].label, "type");
  // Without sessionEnded the layout ends at the latest time it was given, the 2.500 s line.
  EXPECT_EQ(l.end, 2500);
}

// Repeats count once and names keep the order of their first use. Names that do not fit are
// counted instead: of four distinct names two are shown and "+2" stands for the rest, while two
// very long names already shrink to the first and "+1".
TEST(TimelineLayout, ABurstIsLabelledWithItsDistinctNamesCutWhenLong) {
  struct Row {
    std::vector<const char*> names;
    const char* label;
  };
  const Row rows[] = {
      {{"type", "type", "type"}, "type"},
      {{"initialize", "enableUpdates", "initialize"}, "initialize, enableUpdates"},
      {{"initialize", "enableUpdates", "showKeyboard", "type"}, "initialize, enableUpdates +2"},
      {{"enableHardwareKeyboardUpdates", "disableHardwareKeyboardUpdates"},
       "enableHardwareKeyboardUpdates +1"},
  };
  for (const Row& row : rows) {
    Timeline t;
    // The name also serves as the text of the line, which this test does not look at.
    for (const char* name : row.names) t.scenarioLine(1000 * kMs, name, name);
    const TimelineLayout l = t.layout();
    EXPECT_EQ(lane(l, "scenario")->marks.at(0).label, row.label);
  }
}

// A text update's entry: [text, offset, length, selectionStart, selectionEnd, markedStart,
// markedEnd], or null where its line says it all.
nlohmann::json entry(const TimelineMark& m, size_t line) {
  return m.texts.at(line).empty() ? nlohmann::json() : nlohmann::json::parse(m.texts.at(line));
}

TEST(TimelineLayout, ACompositionPointsAtTheUpdateThatFollowsItWhoseTextCarriesItsRange) {
  Timeline t;
  t.traceLine(
      R"({"at":1.000,"callback":"onTextEditUpdate","text":"a","selectionStart":1,"selectionEnd":1})");
  // compose "ni", compose "nih" and commit at one instant: each range lies in its own text.
  t.traceLine(R"({"at":1.500,"callback":"onCompositionChanged","start":1,"end":3})");
  t.traceLine(
      R"({"at":1.500,"callback":"onTextEditUpdate","text":"ani","selectionStart":3,"selectionEnd":3})");
  t.traceLine(R"({"at":1.500,"callback":"onCompositionChanged","start":1,"end":4})");
  t.traceLine(
      R"({"at":1.500,"callback":"onTextEditUpdate","text":"anih","selectionStart":4,"selectionEnd":4})");
  t.traceLine(R"({"at":1.500,"callback":"onCompositionChanged","start":-1,"end":-1})");
  t.traceLine(
      R"({"at":1.500,"callback":"onTextEditUpdate","text":"a\u4f60\u597d","selectionStart":3,"selectionEnd":3})");
  // A range reported before its text's instant still pairs with it; the last has none.
  t.traceLine(R"({"at":2.000,"callback":"onCompositionChanged","start":3,"end":4})");
  t.traceLine(
      R"({"at":2.001,"callback":"onTextEditUpdate","text":"a\u4f60\u597dm","selectionStart":4,"selectionEnd":4})");
  t.traceLine(R"({"at":3.000,"callback":"onCompositionChanged","start":0,"end":1})");
  const TimelineLayout& l = t.layout();
  const TimelineLane* compositions = lane(l, "onCompositionChanged");
  ASSERT_NE(compositions, nullptr);
  ASSERT_EQ(compositions->marks.size(), 3u);
  EXPECT_THAT(compositions->marks[0].textOf, ElementsAre(1u, 2u, 3u));
  EXPECT_THAT(compositions->marks[1].textOf, ElementsAre(4u));
  EXPECT_THAT(compositions->marks[2].textOf, ElementsAre(std::nullopt));

  const TimelineLane* texts = lane(l, "onTextEditUpdate");
  ASSERT_EQ(texts->marks.size(), 3u);
  EXPECT_EQ(texts->marks[1].firstText, 1u);
  EXPECT_EQ(entry(texts->marks[0], 0), nullptr);
  EXPECT_EQ(entry(texts->marks[1], 0), nlohmann::json::parse(R"(["ani",0,3,3,3,1,3])"));
  EXPECT_EQ(entry(texts->marks[1], 1), nlohmann::json::parse(R"(["anih",0,4,4,4,1,4])"));
  EXPECT_EQ(entry(texts->marks[1], 2), nullptr);
  EXPECT_EQ(entry(texts->marks[2], 0), nlohmann::json::parse(R"(["a\u4f60\u597dm",0,4,4,4,3,4])"));
}

// A reported text of `units` units: "x" but a surrogate pair at `pair`.
std::string textOfUnits(size_t units, size_t pair) {
  std::string text(units, 'x');
  text.replace(pair, 2, "\U0001F600");
  return text;
}

TEST(TimelineLayout, ALongTextKeepsThePartAroundItsSelectionWithPairsWhole) {
  struct Row {
    const char* name;
    size_t units, pair;
    int32_t start, end;
    size_t offset;  // of the units kept
  };
  const Row rows[] = {
      {"the caret at the end", 40'000, 0, 40'000, 40'000, 40'000 - kShownUnits},
      {"the caret at the start", 40'000, 10'000, 0, 0, 0},
      {"a selection in the middle", 40'000, 0, 20'000, 20'100, 20'050 - kShownUnits / 2},
      // The window would begin inside the pair: it begins after it.
      {"a cut inside a pair", 1'000, 500 - kShownUnits / 2 - 1, 500, 500,
       500 - kShownUnits / 2 + 1},
      {"a selection longer than what is shown", 1'000, 0, 100, 900, 900 - kShownUnits},
      {"positions beyond the text", 1'000, 0, 5'000, 5'000, 1'000 - kShownUnits},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Timeline t;
    const std::string text = textOfUnits(row.units, row.pair);
    nlohmann::json line = {{"at", 1},
                           {"callback", "onTextEditUpdate"},
                           {"text", text},
                           {"selectionStart", row.start},
                           {"selectionEnd", row.end}};
    t.traceLine(line.dump());
    const TimelineMark& m = lane(t.layout(), "onTextEditUpdate")->marks.at(0);
    const nlohmann::json e = entry(m, 0);
    const std::u16string shown = u16(e[0].get<std::string>());
    EXPECT_EQ(e[1], row.offset);
    EXPECT_EQ(e[2], row.units);
    EXPECT_EQ(e[3], row.start);
    EXPECT_EQ(e[4], row.end);
    EXPECT_LE(shown.size(), kShownUnits);
    EXPECT_GE(shown.size(), kShownUnits - 1);
    EXPECT_EQ(shown, u16(text).substr(row.offset, shown.size()));
    // The title's line says what is left out on each side.
    const size_t after = row.units - row.offset - shown.size();
    const nlohmann::json kept = nlohmann::json::parse(m.lines.at(0));
    EXPECT_EQ(kept["text"], (row.offset ? leftOutMarker(row.offset) : "") +
                                e[0].get<std::string>() + (after ? leftOutMarker(after) : ""));
    EXPECT_EQ(kept["selectionStart"], row.start);
  }
}

TEST(TimelineLayout, TheTraitsLaneNamesWhatIsAwayFromTheUsualKeyboard) {
  Timeline t;
  t.traceLine(
      R"({"at":0.950,"keyboard":{"type":"Default","returnKey":"Next","autocapitalization":"None","autocorrection":false,"spellChecking":false,"smartQuotes":"Default","smartDashes":"Default","secure":false,"contentType":"Username","shortcutBar":false}})");
  t.traceLine(
      R"({"at":3.150,"keyboard":{"type":"NumberPad","returnKey":"Done","autocapitalization":"Sentences","autocorrection":true,"spellChecking":true,"smartQuotes":"No","smartDashes":"No","secure":true,"contentType":"Password","shortcutBar":true}})");
  t.traceLine(
      R"({"at":4.000,"keyboard":{"type":"Default","returnKey":"Default","autocapitalization":"Sentences","autocorrection":false,"smartQuotes":"Yes","smartDashes":"Default","secure":false,"contentType":null,"shortcutBar":false}})");
  const TimelineLane* traits = lane(t.layout(), "traits");
  ASSERT_NE(traits, nullptr);
  ASSERT_EQ(traits->marks.size(), 3u);
  EXPECT_EQ(traits->marks[0].label, "Username, return Next, caps None");
  EXPECT_THAT(traits->marks[1].label,
              testing::StartsWith("NumberPad, secure, Password, return Done, autocorrect, "));
  EXPECT_THAT(traits->marks[1].label, testing::EndsWith("\u2026"));
  EXPECT_EQ(traits->marks[2].label, "smart quotes Yes");
  // Keyboard lines are not in the plain trace: they bring the page no room.
  EXPECT_EQ(t.allowance(), Timeline().allowance());
}

// The four bad lines are text that is not JSON, a line without a time, one with a negative time,
// and an array in place of an object. None may throw, and none may open a lane, which the last
// check proves for onKeyboardShow.
TEST(TimelineLayout, HeightStepsFollowTheReportsAndJunkLinesAreIgnored) {
  Timeline t;
  t.traceLine(R"({"at":0.400,"callback":"onKeyboardHeightChanged","pixels":1008})");
  t.traceLine("not json");
  t.traceLine(R"({"callback":"onKeyboardShow"})");
  t.traceLine(R"({"at":-1,"callback":"onKeyboardShow"})");
  t.traceLine(R"(["at",1])");
  t.traceLine(R"({"at":1.900,"callback":"onKeyboardHeightChanged","pixels":0})");
  TimelineLayout l = t.layout();
  ASSERT_EQ(l.heights.size(), 2u);
  EXPECT_EQ(l.heights[0].at, 400);
  EXPECT_EQ(l.heights[0].pixels, 1008u);
  EXPECT_EQ(l.heights[1].at, 1900);
  EXPECT_EQ(l.heights[1].pixels, 0u);
  EXPECT_THAT(laneNames(l), ElementsAre("onKeyboardHeightChanged"));
}

// A span closes as finished when its end is reported. A new animation closes the running one at
// its own start and marks it unfinished: the hide from 1000 ends at 1100, where the next show
// begins. The end of the session does the same to the show from 3000.
TEST(TimelineLayout, AnimationsEndOrAreCutShortByTheNextOrByTheEnd) {
  Timeline t;
  t.keyboardAnimation(100 * kMs, Animation::ShowBegan);
  t.keyboardAnimation(350 * kMs, Animation::Ended);
  t.keyboardAnimation(1000 * kMs, Animation::HideBegan);
  t.keyboardAnimation(1100 * kMs, Animation::ShowBegan);  // the hide never finished
  t.keyboardAnimation(1350 * kMs, Animation::Ended);
  t.keyboardAnimation(2000 * kMs, Animation::HideBegan);
  t.keyboardAnimation(2100 * kMs, Animation::Ended);
  t.keyboardAnimation(2100 * kMs, Animation::Ended);      // an end with nothing running is ignored
  t.keyboardAnimation(3000 * kMs, Animation::ShowBegan);  // still going when the session ends
  t.sessionEnded(3100 * kMs);
  TimelineLayout l = t.layout();
  expectSpans(l.animations, {{100, 350, "show"},
                             {1000, 1100, "hide", false},
                             {1100, 1350, "show"},
                             {2000, 2100, "hide"},
                             {3000, 3100, "show", false}});
}

// Half a millisecond rounds up: 1,499,999 ns gives 1 and 1,500,000 ns gives 2. The two lines are
// one nanosecond apart and still make two marks, because lines are grouped by the rounded time.
TEST(TimelineLayout, NanosecondsRoundToTheTracesMilliseconds) {
  Timeline t;
  t.scenarioLine(1'499'999, "wait?", "a");
  t.scenarioLine(1'500'000, "b", "b");
  TimelineLayout l = t.layout();
  ASSERT_EQ(lane(l, "scenario")->marks.size(), 2u);
  EXPECT_EQ(lane(l, "scenario")->marks[0].at, 1);
  EXPECT_EQ(lane(l, "scenario")->marks[1].at, 2);
}

// Playing with and without a timeline.

struct Played {
  int status;
  std::string trace, err;
  TimelineLayout layout;
  std::string html;
  size_t charged;  // what the layout charged for the page
};

Played playRecorded(const std::string& scenario, bool traceState = false) {
  std::istringstream in(scenario);
  std::ostringstream trace, err, html;
  Timeline timeline;
  PlayOptions options;
  options.traceState = traceState;
  options.timeline = &timeline;
  int status = play(in, trace, err, options);
  TimelineLayout layout = timeline.layout();
  EXPECT_TRUE(writeTimelineHTML(layout, "session.jsonl", html));
  return {status, trace.str(), err.str(), std::move(layout), html.str(), timeline.charged()};
}

// The same play without a timeline, as the measure for what recording must not change.
std::string playPlain(const std::string& scenario, bool traceState = false) {
  std::istringstream in(scenario);
  std::ostringstream trace, err;
  PlayOptions options;
  options.traceState = traceState;
  play(in, trace, err, options);
  return trace.str();
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search moves on by one byte, so overlapping matches count too: seven bullets are found
  // seven times in a run of thirteen.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const char* const kSession = R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","text":"","configuration":{}}
{"at":1,"do":"type","text":"hi"}
{"at":1.5,"do":"wait"}
{"at":2,"do":"hideKeyboard"}
)";

// A timeline needs the state lines even when the caller did not ask for them. They must reach the
// layout without appearing in the trace, so the trace is compared with a plain play, and the
// states with a play that does print them.
TEST(TimelinePlay, TheTraceIsUnchangedAndTheStatesAreThoseTraceStateWouldPrint) {
  Played p = playRecorded(kSession);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.trace, playPlain(kSession));

  std::vector<std::string> stateLines;
  std::istringstream traced(playPlain(kSession, true));
  for (std::string line; std::getline(traced, line);) {
    if (line.find("\"state\"") != std::string::npos) stateLines.push_back(line);
  }
  ASSERT_EQ(p.layout.states.size(), stateLines.size());
  for (size_t i = 0; i < stateLines.size(); ++i) EXPECT_EQ(p.layout.states[i].line, stateLines[i]);
  EXPECT_EQ(p.layout.states.back().name, "Hidden");
  EXPECT_EQ(p.layout.end, 7000);  // the last line at 2 s and the 5 s tail

  // With --trace-state as well, each state is still one span.
  EXPECT_EQ(playRecorded(kSession, true).layout.states.size(), stateLines.size());
}

TEST(TimelinePlay, TheKeyboardsAnimationsAreTheSystemKeyboardsOwn) {
  Played p = playRecorded(kSession);
  // The step at 0.1 s focuses the view; the keyboard takes its 0.25 s to come and to go.
  ASSERT_EQ(p.layout.animations.size(), 2u);
  EXPECT_EQ(p.layout.animations[0].name, "show");
  EXPECT_EQ(p.layout.animations[0].begin, 100);
  EXPECT_EQ(p.layout.animations[0].end, 350);
  EXPECT_EQ(p.layout.animations[1].name, "hide");
  // Just the length of the hide is fixed here, not the moment it starts.
  EXPECT_EQ(p.layout.animations[1].end - p.layout.animations[1].begin, 250);
  EXPECT_TRUE(p.layout.animations[1].finished);
  // Wait lines are left out; the rest are marks labelled with their "do".
  const TimelineLane* scenario = lane(p.layout, "scenario");
  ASSERT_NE(scenario, nullptr);
  // The first three lines have no time and fall at 0 s, so they are one mark; the type at 1 s and
  // the hide at 2 s are the others. The wait at 1.5 s adds none.
  ASSERT_EQ(scenario->marks.size(), 3u);
  // Three distinct names share this instant: two fit and the third is counted.
  EXPECT_EQ(scenario->marks[0].label, "initialize, enableUpdates +1");
  EXPECT_EQ(scenario->marks[0].lines.size(), 3u);
  EXPECT_EQ(scenario->marks[1].lines[0], R"({"at":1,"do":"type","text":"hi"})");
}

TEST(TimelinePlay, SecretTextIsMaskedAndNeverInThePage) {
  const std::string kStart = "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n";
  const std::string kSecureShow =
      R"({"at":0.5,"do":"showKeyboard","text":"","configuration":"{\"secure\":true}"})"
      "\n";
  struct Row {
    const char* name;
    std::string scenario;  // every secret in it holds "SECRET"
  };
  const Row rows[] = {
      {"a password through each kind of line", kStart + R"(
{"at":0.5,"do":"showKeyboard","text":"Zq9-SECRET-pw","configuration":{"autofillType":2}}
{"do":"updateTextEdit","text":"Zq9-SECRET-pw"}
{"at":1.5,"do":"type","text":"Zq9-SECRET-pw"}
{"at":2,"do":"paste","text":"Zq9-SECRET-pw"}
{"at":2.5,"do":"showKeyboard","text":"","configuration":{"secure":true}}
{"at":3.5,"do":"autofill","text":"Zq9-SECRET-pw"}
)"},
      // The show is taken by the step at 0.6 s: until then the text is bound for it. A lone
      // surrogate's escape is a line the page's parser refuses as written.
      {"typed at the secure show's instant and while it is pending",
       kStart + kSecureShow + R"({"at":0.5,"do":"type","text":"SECRETB"}
{"at":0.55,"do":"type","text":"SECRETL"}
{"at":0.56,"do":"paste","text":"SECRETP"}
{"at":0.57,"do":"autofill","text":"SECRETA"}
{"at":0.58,"do":"updateTextEdit","text":"SECRETU"}
{"at":0.59,"do":"type","text":"SECRETS\ud800"}
)"},
      // A shown secure input takes no marked text; before the show, the player lets it through.
      {"composed while the secure show is pending",
       kStart + kSecureShow + R"({"at":0.5,"do":"compose","text":"SECRETC"}
{"at":0.55,"do":"commit","text":"SECRETD"}
{"at":0.58,"do":"compose","text":"SECRETE"}
)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Played p = playRecorded(row.scenario);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(count(p.trace, "SECRET"), 0u);
    EXPECT_EQ(count(p.html, "SECRET"), 0u);
    EXPECT_GE(count(p.html, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022"), 3u);
  }

  Played p = playRecorded(rows[0].scenario + R"(
{"at":4,"do":"showKeyboard","text":"visible","configuration":{}}
{"at":5,"do":"type","text":"plain"}
)");
  const std::string bullets = [] {
    std::string b;
    for (int i = 0; i < 13; ++i) b += "\u2022";
    return b;
  }();
  const TimelineLane* lines = lane(p.layout, "scenario");
  ASSERT_NE(lines, nullptr);
  EXPECT_THAT(lines->marks[1].lines[0], HasSubstr("\"text\":\"" + bullets + "\""));
  EXPECT_THAT(lines->marks[1].lines[1], HasSubstr("\"text\":\"" + bullets + "\""));
  // Keys stay in the scenario's order when a line is rewritten.
  EXPECT_THAT(lines->marks[1].lines[0], HasSubstr(R"({"at":0.5,"do":"showKeyboard","text")"));
  // Plain text stays readable.
  EXPECT_EQ(count(p.html, R"("do":"type","text":"plain")"), 1u);
  EXPECT_EQ(count(p.html, R"("text":"visible")"), 1u);
}

// The password reaches the page from a line in any order: the store's failure message that
// quotes it, set before or after it is typed; the text sent at the instant of a secure show,
// before the show is taken and so into the user name's input, whose text the bridge reports,
// and which the user name's save and a later show report again.
TEST(TimelinePlay, APasswordIsNeverInThePageWhateverTheOrderOfItsLines) {
  const std::string kPassword = "Zq9-SECRET-pw";
  const std::string kShow =
      R"({"at":1,"do":"showKeyboard","text":"","configuration":{"autofillType":2,"secure":true}})";
  const std::string kFail =
      R"({"at":1,"do":"credentialStore","fail":"the keychain refused )" + kPassword + R"("})";
  const std::vector<std::string> entries = {
      R"({"at":1,"do":"type","text":")" + kPassword + R"("})",
      R"({"at":1,"do":"paste","text":")" + kPassword + R"("})",
      R"({"at":1,"do":"autofill","text":")" + kPassword + R"("})",
      R"({"at":1,"do":"updateTextEdit","text":")" + kPassword + R"("})",
      R"({"at":1,"do":"compose","text":")" + kPassword +
          R"("})"
          "\n"
          R"({"at":1,"do":"commit"})",
  };
  // The password's line comes after the show (before, it is the user name's text); the
  // failure anywhere.
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}};
  for (const std::string& typed : entries) {
    for (const auto& order : orders) {
      std::string lines[3] = {kShow, typed, kFail};
      std::string scenario = R"({"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","text":"","configuration":{"autofillType":1}}
{"at":0.5,"do":"type","text":"ada"}
)";
      for (int i : order) scenario += lines[i] + "\n";
      scenario += R"({"at":2,"do":"saveCredentials","domain":"example.com"}
{"at":2.5,"do":"showKeyboard","text":"ada","configuration":{"autofillType":1}}
{"at":3,"do":"requestTextEditUpdate"}
)";
      SCOPED_TRACE(scenario);
      Played p = playRecorded(scenario);
      ASSERT_EQ(p.status, 0) << p.err;
      EXPECT_EQ(count(p.html, "SECRET"), 0u);
    }
  }
}

TEST(TimelinePlay, TheTailAfterTheLastLineIsQuiet) {
  Played p = playRecorded(kSession);
  EXPECT_EQ(p.layout.end, 7000);
  EXPECT_EQ(p.layout.active, 2400);  // the keyboard has gone, 0.3 s after the hide
  EXPECT_EQ(count(p.html, "data-end=\"7000\" data-active=\"2400\""), 1u);
}

// The typed text tries to close the title and start a script, and also holds an entity. The page
// must show it letter for letter, so its own "&amp;" has to appear as "&amp;amp;".
TEST(TimelineHTML, EveryLineIsEscapedAndEveryMarkAndSpanIsInThePage) {
  Played p = playRecorded(R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","text":"","configuration":{}}
{"at":1,"do":"type","text":"</title><script>alert(1)</script>&amp;"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  // Checked by search, not printed: the page is long.
  EXPECT_EQ(count(p.html, "<script>alert"), 0u);
  EXPECT_EQ(count(p.html, "</title><script>"), 0u);
  // In the scenario's line and the last text update's.
  EXPECT_EQ(count(p.html, "&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;"), 2u);
  EXPECT_EQ(count(p.html, "<script>"), 2u);  // the page's own two

  size_t marks = 0;
  for (const TimelineLane& l : p.layout.lanes) marks += l.marks.size();
  // Marks and spans are counted in the page and in the layout, so an element the writer skips or
  // repeats is noticed.
  EXPECT_EQ(count(p.html, "<g class=\"mark\""), marks);
  // States and animations are drawn with the same class, so the animations are taken off before
  // the comparison with the states.
  EXPECT_EQ(count(p.html, "<g class=\"span\" data-t=") - p.layout.animations.size(),
            p.layout.states.size());
  EXPECT_EQ(count(p.html, "data-state=\""), p.layout.states.size());
  // A burst says how many lines it holds; the 38 characters typed at 1 s are one mark.
  EXPECT_EQ(count(p.html, "data-count=\"38\""), 1u);
  // Nothing is fetched: no source, link or style that points anywhere.
  EXPECT_FALSE(std::regex_search(p.html, std::regex(R"((src|href)\s*=|url\(|@import|fetch\()")));
}

TEST(TimelineHTML, ATextUpdateCarriesItsTextAndACompositionTheUpdateItLiesIn) {
  Played p = playRecorded(R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","text":"","configuration":{}}
{"at":1.5,"do":"compose","text":"ni"}
{"at":1.5,"do":"compose","text":"nih"}
{"at":1.5,"do":"commit","text":"\u4f60\u597d"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(count(p.html, "data-text-of=\"[0,1,2]\""), 1u);
  EXPECT_EQ(count(p.html,
                  "data-i=\"0\" data-texts=\"[[&quot;ni&quot;,0,2,2,2,0,2],"
                  "[&quot;nih&quot;,0,3,3,3,0,3],null]\""),
            1u);
}

TEST(TimelineHTML, AFileNameOfIllFormedUtf8IsWrittenAsValidText) {
  std::ostringstream html;
  Timeline t;
  ASSERT_TRUE(writeTimelineHTML(t.layout(), "s\xFF\xC0<b>.jsonl", html));
  EXPECT_TRUE(isWellFormedUtf8(html.str()));
  EXPECT_EQ(count(html.str(), "s\uFFFD\uFFFD&lt;b&gt;.jsonl"), 2u);  // the title and the heading
}

// Ten minutes of a form filled in again and again, 2,000 keystrokes in all.
std::string longSession() {
  // Each field takes 0.6 s, eight keys at 0.2 s and another 0.2 s after the hide, 2.4 s in all.
  // 250 fields make 600 s and, with the two opening lines, 2 + 250 * 10 = 2,502 lines.
  std::string s = "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n";
  double at = 1;
  const std::string word = "keyboard";
  for (int field = 0; field < 250; ++field) {
    s += "{\"at\":" + std::to_string(at) +
         ",\"do\":\"showKeyboard\",\"text\":\"\",\"configuration\":{}}\n";
    at += 0.6;
    for (char c : word) {
      s += "{\"at\":" + std::to_string(at) + ",\"do\":\"type\",\"text\":\"" + c + "\"}\n";
      at += 0.2;
    }
    s += "{\"at\":" + std::to_string(at) + ",\"do\":\"hideKeyboard\"}\n";
    at += 0.2;
  }
  return s;
}

// Engine calls that do nothing before initialize: a trace of nothing at all.
std::string traceLessSession() {
  std::string s;
  // The lines are 10 ms apart, so no two share an instant and none can be merged into a burst; the
  // last falls at 199.99 s.
  for (int i = 0; i < 20'000; ++i) {
    s += "{\"at\":" + std::to_string(i * 0.01) + ",\"do\":\"requestTextEditUpdate\"}\n";
  }
  return s;
}

// One line of `text`, pasted or typed into a shown keyboard.
std::string oneLine(const char* action, const std::string& text) {
  return "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n"
         "{\"do\":\"showKeyboard\",\"text\":\"\",\"configuration\":{}}\n"
         "{\"at\":1,\"do\":\"" +
         std::string(action) + "\",\"text\":\"" + text + "\"}\n";
}

// Show and hide, again and again: state changes and animations with little trace.
std::string flappingSession() {
  std::string s = "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n";
  for (int i = 0; i < 3'000; ++i) {
    const std::string at = std::to_string(1 + i * 0.2);
    s += "{\"at\":" + at + ",\"do\":\"showKeyboard\",\"text\":\"\",\"configuration\":{}}\n";
    s += "{\"at\":" + at + ",\"do\":\"hideKeyboard\"}\n";
  }
  return s;
}

size_t lines(const std::string& trace) {
  return static_cast<size_t>(std::count(trace.begin(), trace.end(), '\n'));
}

TEST(TimelineHTML, ThePageStaysWithinFourTimesTheTracePlus256KiBAndCountsWhatItLeavesOut) {
  struct Row {
    const char* name;
    std::string scenario;
    size_t scenarioLines;
    bool allShown;
  };
  const Row rows[] = {
      {"ten minutes of 2,000 keystrokes", longSession(), 2 + 250 * 10, true},
      {"20,000 lines that print nothing", traceLessSession(), 20'000, false},
      // Escaped, each & takes five bytes: the page writes a part of the text, and what it
      // writes is what counts.
      {"an 8 MiB paste of &", oneLine("paste", std::string(8 << 20, '&')), 4, true},
      {"5,000 characters typed at one instant", oneLine("type", std::string(5'000, '<')), 4, true},
      {"3,000 shows and hides", flappingSession(), 2 + 6'000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Played p = playRecorded(row.scenario);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_LE(p.html.size(), 4 * p.trace.size() + 256 * 1024)
        << "trace " << p.trace.size() << " bytes, page " << p.html.size();
    // What the layout charged covers all it writes.
    EXPECT_LE(p.html.size(), kPageFrameBytes + p.charged);
    // Every line is in the page or counted by a mark of lines not shown.
    size_t scenario = 0, traced = p.layout.leftOut, hidden = 0;
    for (const TimelineLane& l : p.layout.lanes) {
      for (const TimelineMark& m : l.marks) {
        (l.name == "scenario" ? scenario : traced) += m.lines.size() + m.hidden;
        if (l.name != "traits") hidden += m.hidden;
      }
    }
    const size_t traits = lane(p.layout, "traits") == nullptr ? 0 : [&] {
      size_t n = 0;
      for (const TimelineMark& m : lane(p.layout, "traits")->marks) n += m.lines.size() + m.hidden;
      return n;
    }();
    EXPECT_EQ(scenario, row.scenarioLines);
    EXPECT_EQ(traced - traits, lines(p.trace));
    EXPECT_EQ(hidden == 0, row.allShown);
  }
  Played p = playRecorded(longSession());
  ASSERT_GE(p.layout.end, 600'000);
  EXPECT_EQ(lane(p.layout, "onTextEditUpdate")->marks.size(), 2000u);
}

}  // namespace
}  // namespace zel::sim
