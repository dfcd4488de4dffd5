// Engine threads that post requests without pause: what they queue stays bounded, so the update
// step's work does too, and the engine's last request still has the last word.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

constexpr int kThreads = 4;
constexpr int kPostsPerThread = 5'000;

class RequestFloodTest : public BridgeTest {
 protected:
  // Each thread posts kPostsPerThread requests; joined before this returns, so that the counts
  // read afterwards are final.
  static void flood(const std::function<void(int thread, int post)>& post) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&post, t] {
        for (int i = 0; i < kPostsPerThread; ++i) post(t, i);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  static uint64_t queued() { return bridge().unityEventQueue()->getCount(); }
};

TEST_F(RequestFloodTest, AFloodQueuesABoundedNumberOfRequestsAndTheLastOneWins) {
  struct Case {
    const char* name;
    std::function<void(int, int)> post;
    uint64_t mostQueued;
  };
  const Case cases[] = {
      {"text edits: only the newest is kept",
       [](int t, int i) { ZELNativeKeyboard_updateTextEdit(std::to_string(t * i).c_str(), 0, 0); },
       1},
      {"hides: one in a row is kept", [](int, int) { ZELNativeKeyboard_hideKeyboard(); }, 1},
      {"shows, hides and text edits: the newest 64",
       [](int t, int i) {
         const std::string text = std::to_string(t * i);
         if (i % 3 == 0) ZELNativeKeyboard_hideKeyboard();
         if (i % 3 == 1) ZELNativeKeyboard_showKeyboard(text.c_str(), 0, 0, R"({"lineType":2})");
         if (i % 3 == 2) ZELNativeKeyboard_updateTextEdit(text.c_str(), 0, 0);
       },
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    showAndWait(u"", 0, 0);
    const std::size_t tasks = MainLoop::main().pendingCount();
    flood(c.post);
    EXPECT_EQ(queued(), c.mostQueued);
    EXPECT_TRUE(bridge().unityEventQueue()->checkInvariants());
    EXPECT_EQ(MainLoop::main().pendingCount(), tasks) << "posting hops to no task";

    // The engine's last word, posted after the flood, is what one step leaves.
    ZELNativeKeyboard_showKeyboard("last", 4, 4, "{}");
    ZELNativeKeyboard_updateTextEdit("last word", 9, 9);
    seconds(0.1);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(textOf(singleLineView()), u"last word");
  }
}

TEST_F(RequestFloodTest, RequestsBetweenTwoStepsKeepTheirOrder) {
  // A text edit before a show and one after it: the show, then the newest, as without the
  // bound; a hide between two shows is not one in a row.
  showAndWait(u"", 0, 0);
  ZELNativeKeyboard_updateTextEdit("before", 6, 6);
  ZELNativeKeyboard_showKeyboard("shown", 5, 5, "{}");
  ZELNativeKeyboard_hideKeyboard();
  ZELNativeKeyboard_showKeyboard("shown again", 11, 11, "{}");
  ZELNativeKeyboard_hideKeyboard();
  ZELNativeKeyboard_updateTextEdit("after", 5, 5);
  EXPECT_EQ(queued(), 5u) << "the first text edit let go for the newest";
  seconds(0.1);
  EXPECT_EQ(textOf(singleLineView()), u"after");
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingHide);
}

}  // namespace
}  // namespace zel::testing
