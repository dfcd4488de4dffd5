// Engine threads that post requests without pause: what they queue stays bounded, so the update
// step's work does too, and the engine's last request still has the last word.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/repeating_step.h"
#include "bridge/zelkeyboard.h"
#include "platform/foundation/process_info.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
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

TEST(RepeatingStepRequests, ARunOfRequestsDoesWhatTheCallsInTurnWould) {
  // Each sequence of enables (E) and disables (D), from each state, applied as one run of
  // requests and as calls: the same flags and as many steps scheduled.
  struct Outcome {
    bool enabled, cancelWhenDone;
    std::size_t scheduled;
    bool operator==(const Outcome&) const = default;
  };
  for (const std::string start : {"stopped", "running", "stopping"}) {
    for (const std::string sequence : {"E", "D", "ED", "DE", "EDE", "DED", "EDD", "DDE", "EEDD"}) {
      SCOPED_TRACE(start + ", " + sequence);
      const auto run = [&](bool asRequests) {
        MainLoop::main().reset();
        mainThread.assertHeld();
        ZELRepeatingStep loop(
            +[] {}, 0.1f);
        if (start != "stopped") loop.enable();
        if (start == "stopping") loop.disable();
        const std::size_t before = MainLoop::main().pendingCount();
        bool first = true;
        for (const char c : sequence) {
          if (asRequests) {
            EXPECT_EQ(loop.request(c == 'E'), std::exchange(first, false))
                << "one application for the run";
          } else {
            c == 'E' ? loop.enable() : loop.disable();
          }
        }
        if (asRequests) loop.applyRequests();
        return Outcome{loop.enabled(), loop.cancelWhenDone(),
                       MainLoop::main().pendingCount() - before};
      };
      EXPECT_EQ(run(true), run(false));
    }
  }
}

TEST_F(RequestFloodTest, FlagChangesAndScheduledRequestsFromAFloodQueueABoundedNumberOfTasks) {
  struct Case {
    const char* name;
    std::function<void()> post;
    std::size_t mostTasks;  // on the main queue, beyond those there before
  };
  const Case cases[] = {
      {"enabling and disabling updates",
       [] {
         ZELNativeKeyboard_disableUpdates();
         ZELNativeKeyboard_enableUpdates();
       },
       1},
      {"enabling and disabling the hardware keyboard check",
       [] {
         ZELNativeKeyboard_enableHardwareKeyboardUpdates();
         ZELNativeKeyboard_disableHardwareKeyboardUpdates();
       },
       1},
      {"restoring", [] { ZELNativeKeyboard_restoreKeyboard(); }, 1},
      {"lending the focus", [] { ZELNativeKeyboard_requestTextEditUpdate(); }, 1},
      {"saving credentials", [] { ZELNativeKeyboard_saveCredentials("example.com"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    showAndWait(u"", 0, 0);
    const std::size_t tasks = MainLoop::main().pendingCount();
    flood([&c](int, int) { c.post(); });
    EXPECT_EQ(MainLoop::main().pendingCount(), tasks + c.mostTasks);
    // Once what waited has run, requests are taken again.
    seconds(0.2);
    const std::size_t after = MainLoop::main().pendingCount();  // a lent focus's releases too
    std::thread(c.post).join();
    EXPECT_EQ(MainLoop::main().pendingCount(), after + 1) << "a request after the flood is taken";
  }
}

TEST_F(RequestFloodTest, AFloodOfOneKindOfRequestGivesUpNoneOfAnother) {
  // The keyboard is hidden; an engine thread floods one kind of request, then asks for another
  // before the main thread takes a turn: the other is carried out.
  const auto store = [] { ZELNativeKeyboard_saveCredentials("example.com"); };
  const auto stored = [] { return CredentialStore::shared().credentials().size() == 1; };
  const auto restored = [] { return bridge().keyboardState() != KeyboardState::Hidden; };
  const auto lent = [] {
    return bridge().keyboardState() == KeyboardState::Hidden &&
           SystemKeyboard::shared().focusedInput() != nullptr;
  };
  const struct {
    const char* name;
    void (*flood)();
    void (*other)();
    bool (*done)();
  } cases[] = {
      {"restores, then a save", ZELNativeKeyboard_restoreKeyboard, store, stored},
      {"lent focuses, then a save", ZELNativeKeyboard_requestTextEditUpdate, store, stored},
      {"saves, then a restore", store, ZELNativeKeyboard_restoreKeyboard, restored},
      {"saves, then a lent focus", store, ZELNativeKeyboard_requestTextEditUpdate, lent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fill(1, u"anne");
    fill(2, u"secret");
    std::thread([&c] {
      for (int i = 0; i < kPostsPerThread; ++i) c.flood();
      c.other();
    }).join();
    seconds(0.3);
    EXPECT_TRUE(c.done());
  }
}

TEST_F(RequestFloodTest, ARunOfRestoresOrLentFocusesCarriesOutTheFirstAndTheNewestAtTheirTimes) {
  // Asked at 0, 0.03 and 0.06 s, each would act 0.1 s later: the first and the newest do, at
  // 0.1 and 0.16 s; the one between, which would have done what the newest does, is given up.
  const double start = now();
  const double begun = NSProcessInfo::processInfo().systemUptime();
  for (int i = 0; i < 3; ++i) {
    bridge().restoreKeyboard();
    seconds(0.03);
  }
  const auto pendingSince = [begun] { return internals().pendingStartTime() - begun; };
  seconds(start + 0.1 - now());
  EXPECT_NEAR(pendingSince(), 0.1, 1e-9);
  seconds(0.035);
  EXPECT_NEAR(pendingSince(), 0.1, 1e-9) << "nothing at 0.13 s";
  seconds(0.025);
  EXPECT_NEAR(pendingSince(), 0.16, 1e-9);

  // Lent focuses alike: the view gives the focus up in between, and takes it at 0.16 s only.
  seconds(5);
  const double lent = now();
  for (int i = 0; i < 3; ++i) {
    bridge().requestTextEditUpdate();
    seconds(0.03);
  }
  UIResponder& input = HeadlessTextInput::responder(currentInput());
  seconds(lent + 0.1 - now());
  ASSERT_TRUE(input.isFirstResponder());
  input.resignFirstResponder();
  seconds(0.035);
  EXPECT_FALSE(input.isFirstResponder()) << "nothing at 0.13 s";
  seconds(0.025);
  EXPECT_TRUE(input.isFirstResponder());
}

TEST_F(RequestFloodTest, AFloodOfSavesStoresEachDomainOnceUpToABound) {
  fill(1, u"anne");
  fill(2, u"secret");
  // Ten domains, asked again and again: each is saved once, with what the views hold.
  flood([](int t, int i) {
    ZELNativeKeyboard_saveCredentials(("d" + std::to_string((t + i) % 10) + ".example").c_str());
  });
  seconds(0.3);
  EXPECT_EQ(CredentialStore::shared().credentials().size(), 10u);
  EXPECT_EQ(log.lines(), std::vector<std::string>(10, "Saved credentials successfully"));

  // A thousand distinct domains before the main thread takes a turn: the first 64 are saved.
  CredentialStore::shared().reset();
  std::thread([] {
    for (int i = 0; i < 1000; ++i)
      ZELNativeKeyboard_saveCredentials(("e" + std::to_string(i) + ".example").c_str());
  }).join();
  seconds(0.3);
  const std::vector<CredentialStore::Credential> saved = CredentialStore::shared().credentials();
  ASSERT_EQ(saved.size(), 64u);
  EXPECT_EQ(saved.front().domain, u"e0.example");
  EXPECT_EQ(saved.back().domain, u"e63.example");
}

TEST_F(RequestFloodTest, EnablingAndDisablingFromAThreadStillSeesThroughWhatWasQueued) {
  // The engine starts the loop, posts a show and asks the loop to stop once done, all from its
  // thread before the main thread takes a turn: the show is still carried out.
  std::thread([] {
    ZELNativeKeyboard_enableUpdates();
    ZELNativeKeyboard_showKeyboard("abc", 3, 3, "{}");
    ZELNativeKeyboard_disableUpdates();
  }).join();
  seconds(2);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  EXPECT_EQ(textOf(singleLineView()), u"abc");
  EXPECT_FALSE(internals().updatesEnabled());
}

}  // namespace
}  // namespace zel::testing
