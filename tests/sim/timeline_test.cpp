/*
 * Checks how a recorded session becomes a layout and then an HTML page. The first tests feed a
 * Timeline by hand with trace lines, scenario lines and keyboard animations, then compare the
 * states, lanes, marks, heights and spans that layout() returns. The later ones play whole
 * scenarios through play() with a Timeline attached, and look at the trace, the layout and the
 * page together. Times go in as nanoseconds, or as seconds within a trace line, and come out as
 * whole milliseconds. A layout is taken after the last line has been fed, and the page is written
 * from a layout.
 */
#include "sim/timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/system_keyboard.h"
#include "sim/player.h"
#include "sim/timeline_html.h"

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

// A composition callback gives just a range, and the text it refers to comes with the next update.
// Each range therefore takes the first update after it, not the last one of the instant; otherwise
// "ni" and "nih" would both show the committed text.
TEST(TimelineLayout, ACompositionCarriesTheTextOfTheUpdateThatFollowsIt) {
  Timeline t;
  // compose "ni", compose "nih" and commit at one instant: each range lies in its own text.
  t.traceLine(R"({"at":1.500,"callback":"onCompositionChanged","start":0,"end":2})");
  t.traceLine(R"({"at":1.500,"callback":"onTextEditUpdate","text":"ni"})");
  t.traceLine(R"({"at":1.500,"callback":"onCompositionChanged","start":0,"end":3})");
  t.traceLine(R"({"at":1.500,"callback":"onTextEditUpdate","text":"nih"})");
  t.traceLine(R"({"at":1.500,"callback":"onCompositionChanged","start":-1,"end":-1})");
  t.traceLine(R"({"at":1.500,"callback":"onTextEditUpdate","text":"\u4f60\u597d"})");
  // A range reported before its text's instant still pairs with it; the last has none.
  t.traceLine(R"({"at":2.000,"callback":"onCompositionChanged","start":2,"end":3})");
  t.traceLine(R"({"at":2.001,"callback":"onTextEditUpdate","text":"\u4f60\u597dm"})");
  t.traceLine(R"({"at":3.000,"callback":"onCompositionChanged","start":0,"end":1})");
  const TimelineLayout l = t.layout();
  const TimelineLane* compositions = lane(l, "onCompositionChanged");
  ASSERT_NE(compositions, nullptr);
  ASSERT_EQ(compositions->marks.size(), 3u);
  // One entry per composition line of the mark, in the same order. The range of -1 to -1, which
  // closes the composition, also takes the update after it.
  EXPECT_THAT(compositions->marks[0].texts, ElementsAre("ni", "nih", "\u4f60\u597d"));
  EXPECT_THAT(compositions->marks[1].texts, ElementsAre("\u4f60\u597dm"));
  // The entry is kept but empty when no update follows, so the entries still line up with the
  // lines.
  EXPECT_THAT(compositions->marks[2].texts, ElementsAre(std::nullopt));
  // Only the composition's marks carry texts; an update's own line already holds its text.
  EXPECT_TRUE(lane(l, "onTextEditUpdate")->marks[0].texts.empty());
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
};

Played playRecorded(const std::string& scenario, bool traceState = false) {
  std::istringstream in(scenario);
  std::ostringstream trace, err, html;
  Timeline timeline;
  PlayOptions options;
  options.traceState = traceState;
  // The options hold a bare pointer, so the timeline must live until play() has returned.
  options.timeline = &timeline;
  int status = play(in, trace, err, options);
  TimelineLayout layout = timeline.layout();
  // Written before the return statement moves the layout away.
  writeTimelineHTML(layout, "session.jsonl", html);
  return {status, trace.str(), err.str(), std::move(layout), html.str()};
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

// Whether a text is secret depends on the input it is bound for, not on the line that carries it.
// The rows cover a view that is already shown, a secure show that is still pending, and composed
// text sent before that show is taken.
TEST(TimelinePlay, SecretTextIsMaskedAndNeverInThePage) {
  const std::string kStart = "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n";
  // The configuration is given as a string holding JSON and not as an object, so the masking has
  // to read that form as well.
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
      // The show is taken by the step at 0.6 s: until then the text is bound for it.
      {"typed at the secure show's instant and while it is pending",
       kStart + kSecureShow + R"({"at":0.5,"do":"type","text":"SECRETB"}
{"at":0.55,"do":"type","text":"SECRETL"}
{"at":0.56,"do":"paste","text":"SECRETP"}
{"at":0.57,"do":"autofill","text":"SECRETA"}
{"at":0.58,"do":"updateTextEdit","text":"SECRETU"}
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
    // Shows that the secrets were masked and not just dropped. A seven-letter secret gives one
    // match of seven bullets, and a password of thirteen characters gives seven, as the matches
    // overlap.
    EXPECT_GE(count(p.html, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022"), 3u);
  }

  // After the secure input an ordinary one is shown, to check that masking stops once text is no
  // longer bound for a password view.
  Played p = playRecorded(rows[0].scenario + R"(
{"at":4,"do":"showKeyboard","text":"visible","configuration":{}}
{"at":5,"do":"type","text":"plain"}
)");
  // One bullet for each of the thirteen characters of Zq9-SECRET-pw.
  const std::string bullets = [] {
    std::string b;
    for (int i = 0; i < 13; ++i) b += "\u2022";
    return b;
  }();
  const TimelineLane* lines = lane(p.layout, "scenario");
  ASSERT_NE(lines, nullptr);
  // The mark at index 1 is the instant 0.5 s. It holds two lines, because the updateTextEdit has
  // no time of its own and takes that of the show before it.
  EXPECT_THAT(lines->marks[1].lines[0], HasSubstr("\"text\":\"" + bullets + "\""));
  EXPECT_THAT(lines->marks[1].lines[1], HasSubstr("\"text\":\"" + bullets + "\""));
  // Keys stay in the scenario's order when a line is rewritten.
  EXPECT_THAT(lines->marks[1].lines[0], HasSubstr(R"({"at":0.5,"do":"showKeyboard","text")"));
  // Plain text stays readable.
  EXPECT_EQ(count(p.html, R"("do":"type","text":"plain")"), 1u);
  EXPECT_EQ(count(p.html, R"("text":"visible")"), 1u);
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
  // Once in the scenario line and once in the last update: the text is typed character by
  // character, so earlier updates hold just a part of it.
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

// The texts of a mark are one JSON array inside an attribute, with its quotes written as entities.
// The order is that of the ranges, with the committed text last.
TEST(TimelineHTML, ACompositionsTextIsInItsMark) {
  Played p = playRecorded(R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","text":"","configuration":{}}
{"at":1.5,"do":"compose","text":"ni"}
{"at":1.5,"do":"compose","text":"nih"}
{"at":1.5,"do":"commit","text":"\u4f60\u597d"}
)");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(
      count(p.html, "data-texts=\"[&quot;ni&quot;,&quot;nih&quot;,&quot;\u4f60\u597d&quot;]\""),
      1u);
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

// The page may grow with the trace but not with the scenario alone. With next to no trace, 20,000
// lines would have to fit into 262,144 bytes, about 13 bytes each, so the second row forces lines
// to be left out, while the first must keep them all.
TEST(TimelineHTML, ThePageStaysWithinFourTimesTheTracePlus256KiBAndCountsWhatItLeavesOut) {
  struct Row {
    const char* name;
    std::string scenario;
    size_t lines;
    bool allShown;
  };
  const Row rows[] = {
      {"ten minutes of 2,000 keystrokes", longSession(), 2 + 250 * 10, true},
      {"20,000 lines that print nothing", traceLessSession(), 20'000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Played p = playRecorded(row.scenario);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_LE(p.html.size(), 4 * p.trace.size() + 256 * 1024)
        << "trace " << p.trace.size() << " bytes, page " << p.html.size();
    // Every line is in the page or counted by a mark of lines not shown.
    size_t shown = 0, hidden = 0;
    // The layout itself decides what to leave out: a mark either holds its lines or carries a
    // number of hidden ones. The sum must match the scenario, so that no line vanishes uncounted.
    for (const TimelineMark& m : lane(p.layout, "scenario")->marks) {
      shown += m.lines.size();
      hidden += m.hidden;
    }
    EXPECT_EQ(shown + hidden, row.lines);
    EXPECT_EQ(hidden == 0, row.allShown);
    // All lines left out are gathered in a single mark, so its caption appears once.
    EXPECT_EQ(count(p.html, " lines not shown\""), row.allShown ? 0u : 1u);
  }
  Played p = playRecorded(longSession());
  ASSERT_GE(p.layout.end, 600'000);
  // Keystrokes are 0.2 s apart and each causes one update, so 250 fields of eight letters give
  // 2,000 separate marks; fewer would mean that updates were merged or dropped.
  EXPECT_EQ(lane(p.layout, "onTextEditUpdate")->marks.size(), 2000u);
}

}  // namespace
}  // namespace zel::sim
