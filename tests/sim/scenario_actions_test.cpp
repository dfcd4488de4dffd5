// The table of scenario actions against the line reader, ZELSim_perform and the engine page.

#include "sim/scenario_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/zelsim.h"
#include "tests/support/source_docs.h"

namespace zel::sim {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A value each kind takes, and one it refuses.
Json validValue(const Field& field) {
  // Each value is meant to pass, so the test can tell a good line from one spoilt on purpose. The
  // switch has no default label, so a compiler that warns about unhandled enumerators can point at
  // a kind added later.
  switch (field.kind) {
    case FieldKind::String:
      return "a";
    case FieldKind::Integer:
      // The largest allowed value shows that the bound is inclusive; the table test then adds 1 to
      // show where refusal starts. Without bounds, 0 will do.
      return field.bounds ? field.bounds->max : 0;
    case FieldKind::Measure:
      return 1.5;
    case FieldKind::Boolean:
      return false;
    case FieldKind::Choice:
      // back() needs a non-empty list, so a Choice field must come with its choices.
      return field.choices.back().name;
    case FieldKind::IntegerOrChoice:
      return 7;
    case FieldKind::Configuration:
      return Json::object();
    case FieldKind::MessageOrNull:
      return "disk full";
    case FieldKind::CallbackNames:
      return Json::array({"onKeyboardShow"});
  }
  return nullptr;
}
// The values are wrong by JSON type, not by range. "1" holds a digit but is still a string, so the
// reader must not convert it. IntegerOrChoice takes numbers and strings alike, hence a boolean
// there.
Json wrongValue(FieldKind kind) {
  switch (kind) {
    case FieldKind::Boolean:
    case FieldKind::Integer:
    case FieldKind::Measure:
      return "1";
    case FieldKind::IntegerOrChoice:
      return true;
    default:
      return 1;
  }
}

// A line of the action with each of its required fields.
Json lineOf(const ScenarioAction& action) {
  Json line = {{"do", action.name}};
  for (const Field& field : action.fields) {
    if (field.required) line[field.name] = validValue(field);
  }
  return line;
}

// An empty result means the line was accepted. An exception other than ScenarioError is not caught
// here and fails the test.
std::string messageOf(const Json& line, const ScenarioAction& action) {
  try {
    (void)prepareLine(line, action);
  } catch (const ScenarioError& e) {
    return e.what();
  }
  return "";
}

// Every check starts from the smallest valid line and changes one thing, so the message can be
// pinned to that change. The expected wording is built from the table itself, so a new action is
// covered without an edit here.
TEST(ScenarioActions, EachFieldIsCheckedAsTheTableSays) {
  for (const ScenarioAction& action : scenarioActions()) {
    SCOPED_TRACE(action.name);
    EXPECT_EQ(messageOf(lineOf(action), action), "");
    Json unknown = lineOf(action);
    unknown["zzz"] = 1;
    EXPECT_EQ(messageOf(unknown, action), "unknown field: \"zzz\"");
    for (const Field& field : action.fields) {
      SCOPED_TRACE(field.name);
      const std::string name = quote(field.name);
      Json line = lineOf(action);
      // Sets an optional field as well, which lineOf leaves out.
      line[field.name] = validValue(field);
      EXPECT_EQ(messageOf(line, action), "");
      line[field.name] = wrongValue(field.kind);
      EXPECT_THAT(messageOf(line, action), StartsWith(name + " must be "));
      if (field.bounds) {
        // Widened before the addition, so a bound at the top of a 32-bit type does not overflow:
        // 2147483647 becomes 2147483648.
        line[field.name] = int64_t{field.bounds->max} + 1;
        EXPECT_THAT(messageOf(line, action), StartsWith(name + " must be from "));
      }
      if (!field.choices.empty()) {
        // A string has the right type for a choice, so this line gets as far as the comparison of
        // names and must fail there.
        line[field.name] = "nothing";
        EXPECT_THAT(messageOf(line, action), StartsWith(name + " must be "));
      }
      if (field.required) {
        // The field still holds the last bad value; erasing it leaves the other required fields
        // valid, so its absence is the one thing left to report.
        line.erase(field.name);
        EXPECT_EQ(messageOf(line, action), quote(action.name) + " needs " + name);
      }
    }
  }
}

// The reset before each action keeps one line's effect from reaching the next. A world line may
// still fail for want of a keyboard or the like; it must then give a reason other than being
// unknown or an engine call.
TEST(ScenarioActions, SimPerformsTheWorldLinesAndRefusesTheEngineLines) {
  for (const ScenarioAction& action : scenarioActions()) {
    SCOPED_TRACE(action.name);
    ZELSim_reset();
    const int32_t status = ZELSim_perform(lineOf(action).dump().c_str());
    if (action.kind == LineKind::Engine) {
      EXPECT_NE(status, 0);
      EXPECT_THAT(ZELSim_lastError(), HasSubstr("is an engine call"));
    } else if (status != 0) {
      EXPECT_THAT(ZELSim_lastError(), Not(HasSubstr("engine call")));
      EXPECT_THAT(ZELSim_lastError(), Not(HasSubstr("unknown")));
    }
  }
}

// --- The engine page --------------------------------------------------------------------------

std::string enginePage() { return zel::test::sourceFile("docs/engine.md"); }

// Each match of `pattern`'s first group in `text`, the first time it appears.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    // The linear search keeps the order of first appearance, which the page test compares with the
    // order of the table.
    if (std::find(found.begin(), found.end(), (*it)[1]) == found.end()) found.push_back((*it)[1]);
  }
  return found;
}

const char* kindName(LineKind kind) {
  switch (kind) {
    case LineKind::Engine:
      return "engine";
    case LineKind::User:
      return "user";
    case LineKind::Device:
      return "device";
    case LineKind::Wait:
      return "wait";
  }
  return "";
}

// One iterator walks the table in step with the page's rows, so a missing, extra or misplaced name
// shows up as a mismatch.
TEST(ScenarioActions, TheEnginePageListsEachActionWithItsFields) {
  const std::string page = enginePage();
  const auto rows = zel::test::tableAfter(page, "## Scenario format");
  // The first pattern wants letters directly after the backtick, so it passes over names in
  // quotes, which the second one picks up.
  const std::regex actionName("`([A-Za-z]+)`"), quotedName("`\"([A-Za-z]+)\"`");
  auto action = scenarioActions().begin();
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    // One row may name several actions; each is held against the same kind and field cells and
    // moves the iterator on by one.
    for (const std::string& name : matches(row[0], actionName)) {
      ASSERT_NE(action, scenarioActions().end()) << name << ": not in the table";
      SCOPED_TRACE(action->name);
      EXPECT_EQ(name, action->name) << "in the table's order";
      EXPECT_EQ(row[1], kindName(action->kind));
      // The fields the row names, leaving out their choices' names; "thread" is told of below.
      std::vector<std::string> expected, named;
      std::vector<std::string> choices;
      for (const Field& field : action->fields) {
        if (field.name != std::string_view("thread")) expected.push_back(field.name);
        for (const Choice& c : field.choices) choices.push_back(c.name);
        const std::string shown = zel::test::code(quote(field.name));
        if (field.required) {
          EXPECT_THAT(row[2], HasSubstr(shown + " (required)"));
        }
        if (field.fallback) {
          // The search text stops after the number, so the page may add words before the closing
          // parenthesis.
          EXPECT_THAT(row[2], HasSubstr(shown + " (default " + std::to_string(*field.fallback)));
        }
        if (field.bounds) {
          // The sentence is looked for in the whole page, since a limit may be told outside the
          // table's row.
          std::string bound = "a ";
          bound.append(zel::test::code(action->name)).append(" ").append(field.name);
          bound.append(" is at most ").append(std::to_string(field.bounds->max));
          EXPECT_THAT(page, HasSubstr(bound));
        }
      }
      for (const std::string& n : matches(row[2], quotedName)) {
        if (std::find(choices.begin(), choices.end(), n) == choices.end()) named.push_back(n);
      }
      EXPECT_EQ(named, expected);
      if (expected.empty()) {
        EXPECT_THAT(row[2], StartsWith("none"));
      }
      ++action;
    }
  }
  EXPECT_EQ(action, scenarioActions().end()) << "an action the page leaves out";

  // Engine lines, and only they, take "thread"; the paragraph about it names those that do not.
  const size_t at = page.find("Engine lines may add `\"thread\": \"engine\"`");
  ASSERT_NE(at, std::string::npos);
  // The paragraph ends at the next blank line. If there is none, the count is larger than what
  // remains and substr stops at the end of the page.
  const std::string paragraph = page.substr(at, page.find("\n\n", at) - at);
  for (const ScenarioAction& a : scenarioActions()) {
    SCOPED_TRACE(a.name);
    if (a.kind != LineKind::Engine) {
      EXPECT_EQ(a.field("thread"), nullptr);
    } else if (a.field("thread") == nullptr) {
      EXPECT_THAT(paragraph, HasSubstr(zel::test::code(a.name)));
    }
  }
}

}  // namespace
}  // namespace zel::sim
