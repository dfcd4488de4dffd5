// The C ABI when memory runs out for what the engine sends: no call ends the process. A request
// whose text or event does not fit is dropped, a configuration that does not read for want of
// memory gives the defaults, and the update loop goes on past a request it cannot carry out; the
// log says which, in lines of the bridge's own.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/memory/memory_budget.h"

namespace zel::testing {
namespace {

const std::string kConfigurationLine =
    "Out of memory: keyboard configuration not read, defaults used";

class BridgeOutOfMemoryTest : public BridgeTest {
 protected:
  uint64_t queued() const { return bridge().unityEventQueue()->getCount(); }
  // The lines logged since `from` lines were.
  std::vector<std::string> linesSince(std::size_t from) const {
    const std::vector<std::string> all = log.lines();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }
};

// A configuration asking for a number pad and secure entry, and a bulk that needs memory to read.
std::string numberPadSecureAnd(const std::string& bulk) {
  return R"({"keyboardType":4,"secure":true,)" + bulk + "}";
}

std::string manyKeys(int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + "0";
  return keys;
}

std::string validatorOfRules(int count) {
  std::string rules;
  for (int i = 0; i < count; ++i) {
    rules += std::string(i ? "," : "") +
             R"({\"action\":1,\"conditions\":[{\"conditionOperator\":0,\"conditionIntValue1\":)" +
             std::to_string(i % 65536) + "}]}";
  }
  return R"("characterValidation":8,"characterValidatorJSON":"{\"rules\":[)" + rules + R"(]}")";
}

TEST_F(BridgeOutOfMemoryTest, AShowRequestIsDroppedOrShownWithTheDefaultsWhereverMemoryRunsOut) {
  struct Row {
    const char* name;
    std::string configuration;
  };
  const Row rows[] = {
      {"100,000 keys at the top level", numberPadSecureAnd(manyKeys(100'000))},
      {"a character validator of 20,000 rules", numberPadSecureAnd(validatorOfRules(20'000))},
  };
  for (const Row& row : rows) {
    int dropped = 0, defaults = 0, read = 0;
    // From too little for the request itself to enough for all of it.
    for (std::size_t room = std::size_t{1} << 10; room <= std::size_t{256} << 20; room *= 2) {
      SCOPED_TRACE(std::string(row.name) + ", room " + std::to_string(room));
      SetUp();
      bridge().enableUpdates();
      seconds(0);
      const std::size_t logged = log.lines().size();
      {
        MemoryRoom limit(room);
        ZELNativeKeyboard_showKeyboard("abc", 3, 3, row.configuration.c_str());
      }
      const std::vector<std::string> lines = linesSince(logged);
      if (queued() == 0) {
        ++dropped;
        EXPECT_EQ(lines, std::vector<std::string>{
                             "Out of memory: ZELNativeKeyboard_showKeyboard dropped"});
        continue;
      }
      // Taken: shown with what the configuration asked for, or with the defaults.
      seconds(0.5);
      ASSERT_EQ(bridge().keyboardState(), KeyboardState::Shown);
      EXPECT_EQ(textOf(singleLineView()), u"abc");
      const bool asked = singleLineView().keyboardType() == int64_t(UIKeyboardType::NumberPad);
      EXPECT_EQ(singleLineView().isSecureTextEntry(), asked);
      if (asked) {
        ++read;
        EXPECT_TRUE(lines.empty());
      } else {
        ++defaults;
        EXPECT_EQ(lines, std::vector<std::string>{kConfigurationLine});
        EXPECT_EQ(singleLineView().keyboardType(), int64_t(UIKeyboardType::Default));
      }
    }
    SCOPED_TRACE(row.name);
    EXPECT_GT(dropped, 0);
    EXPECT_GT(defaults, 0) << "some room took the request but not its configuration";
    EXPECT_GT(read, 0);
  }
}

TEST_F(BridgeOutOfMemoryTest, AnEngineTextThatDoesNotFitDropsItsRequest) {
  showAndWait(u"kept", 4, 4);
  const std::string text(std::size_t{1} << 20, 'x');
  const std::size_t logged = log.lines().size();
  {
    MemoryRoom limit(std::size_t{256} << 10);
    ZELNativeKeyboard_updateTextEdit(text.c_str(), 0, 0);
    ZELNativeKeyboard_showKeyboard(text.c_str(), 0, 0, "{}");
    ZELNativeKeyboard_saveCredentials(text.c_str());
  }
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(linesSince(logged),
            (std::vector<std::string>{"Out of memory: ZELNativeKeyboard_updateTextEdit dropped",
                                      "Out of memory: ZELNativeKeyboard_showKeyboard dropped",
                                      "Out of memory: ZELNativeKeyboard_saveCredentials dropped"}));
  seconds(0.5);
  EXPECT_EQ(textOf(singleLineView()), u"kept");
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);
}

TEST_F(BridgeOutOfMemoryTest, TheUpdateLoopGoesOnPastARequestItCannotCarryOut) {
  showAndWait(u"", 0, 0);
  // Taken while there was memory; applying it takes as much again.
  ZELNativeKeyboard_updateTextEdit(std::string(std::size_t{1} << 20, 'x').c_str(), 0, 0);
  const std::size_t logged = log.lines().size();
  {
    MemoryRoom limit(std::size_t{256} << 10);
    seconds(0.1);
  }
  EXPECT_EQ(linesSince(logged), std::vector<std::string>{"Out of memory: engine request dropped"});
  EXPECT_EQ(queued(), 0u);

  ZELNativeKeyboard_updateTextEdit("after", 5, 5);
  seconds(0.1);
  EXPECT_EQ(textOf(singleLineView()), u"after");
  keyboard().type(u"!");
  ASSERT_FALSE(callsNamed("textEditUpdate").empty());
  EXPECT_EQ(callsNamed("textEditUpdate").back().text, "after!");
}

}  // namespace
}  // namespace zel::testing
