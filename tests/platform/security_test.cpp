/*
 * Saves shared web credentials and checks both the store's contents and the completion callbacks.
 * A save returns before its completion runs; the test then drives the main loop by hand, and the
 * callback records its error and whether it ran on the main thread. The loop and the store are
 * process-wide singletons, so the fixture resets both before and after each test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/headless/credential_store.h"
#include "platform/headless/main_loop.h"
#include "platform/security/shared_web_credentials.h"

namespace zel {
namespace {

class SharedWebCredentialsTest : public testing::Test {
 protected:
  void SetUp() override {
    MainLoop::main().reset();
    CredentialStore::shared().reset();
  }
  void TearDown() override {
    MainLoop::main().reset();
    CredentialStore::shared().reset();
  }

  // Saves and records every completion.
  void save(const std::u16string& domain, const std::u16string& account,
            const std::u16string& password) {
    // The callback captures the fixture, so it must not run after the test object is gone.
    SecAddSharedWebCredential(domain, account, password, [this](std::optional<CFError> error) {
      // An empty optional means success. It is stored all the same, so the vector's size counts
      // completions of either kind.
      completions.push_back(std::move(error));
      // Sampled inside the callback, because the thread that called save may be a different one.
      onMainThread.push_back(MainLoop::main().isMainThread());
    });
  }

  std::vector<std::optional<CFError>> completions;
  std::vector<bool> onMainThread;
};

TEST_F(SharedWebCredentialsTest, StoresAndCompletesOnceOnTheMainQueue) {
  std::vector<std::u16string> observed;
  CredentialStore::shared().setObserver(
      [&](const CredentialStore::Credential& c) { observed.push_back(c.account); });

  save(u"example.com", u"alice", u"s3cret");
  EXPECT_TRUE(completions.empty()) << "never inside the call";

  MainLoop::main().runUntilIdle();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0], std::nullopt);
  auto stored = CredentialStore::shared().credentials();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].domain, u"example.com");
  EXPECT_EQ(stored[0].account, u"alice");
  EXPECT_EQ(stored[0].password, u"s3cret");
  EXPECT_EQ(observed, (std::vector<std::u16string>{u"alice"}));

  // Moves the loop ten seconds further so that a delayed second completion would be caught.
  MainLoop::main().runFor(10 * NSEC_PER_SEC);
  EXPECT_EQ(completions.size(), 1u) << "exactly once";
}

TEST_F(SharedWebCredentialsTest, SameDomainAndAccountReplacesThePassword) {
  save(u"example.com", u"alice", u"old");
  save(u"example.com", u"bob", u"other");
  save(u"example.com", u"alice", u"new");
  MainLoop::main().runUntilIdle();
  auto stored = CredentialStore::shared().credentials();
  // Three saves leave two entries: the second alice save overwrites the first in place, keeping
  // index 0, while each save still gets its own completion.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].account, u"alice");
  EXPECT_EQ(stored[0].password, u"new");
  EXPECT_EQ(completions.size(), 3u);
}

TEST_F(SharedWebCredentialsTest, FailuresAnswerAnErrorWithoutThePassword) {
  struct Case {
    const char* name;
    std::optional<std::string> failure;
    std::u16string domain;
    // Text the error description must contain, so that an error stripped of its cause does not
    // pass.
    std::string mentions;
  };
  const Case cases[] = {
      {"a failing store", "The keychain is locked", u"example.com", "The keychain is locked"},
      {"a failure that quotes the password", "bad value hunter2", u"example.com", "bad value"},
      {"an empty domain", std::nullopt, u"", "domain"},
  };
  int observed = 0;
  for (const Case& c : cases) {
    completions.clear();
    // Each case begins with an empty store, and the observer is installed again after the reset.
    CredentialStore::shared().reset();
    observed = 0;
    CredentialStore::shared().setObserver([&](const CredentialStore::Credential&) { ++observed; });
    // The empty-domain case passes nullopt here, so its error has to come from the domain and not
    // from a failing store.
    CredentialStore::shared().setFailure(c.failure);

    save(c.domain, u"alice", u"hunter2");
    MainLoop::main().runUntilIdle();
    ASSERT_EQ(completions.size(), 1u) << c.name;
    ASSERT_TRUE(completions[0].has_value()) << c.name;
    const std::string& description = completions[0]->description;
    EXPECT_NE(description.find(c.mentions), std::string::npos) << c.name << ": " << description;
    // For "bad value hunter2" the description must keep "bad value" and lose "hunter2", so the
    // password has to be cut out of the store's own message.
    EXPECT_EQ(description.find("hunter2"), std::string::npos) << c.name << ": " << description;
    EXPECT_TRUE(CredentialStore::shared().credentials().empty()) << c.name;
    EXPECT_EQ(observed, 0) << c.name;
  }

  // Only the failure is cleared, without a reset, to show that the earlier errors do not stick.
  CredentialStore::shared().setFailure(std::nullopt);
  completions.clear();
  save(u"example.com", u"alice", u"hunter2");
  MainLoop::main().runUntilIdle();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0], std::nullopt) << "writes succeed again";
}

TEST_F(SharedWebCredentialsTest, CalledFromAnotherThreadCompletesOnTheMainThread) {
  std::thread caller([this] { save(u"example.com", u"alice", u"pw"); });
  // Joining first guarantees that the save call has returned before the loop runs, so the
  // completion is not missed and the vectors are not touched by two threads at once.
  caller.join();
  MainLoop::main().runUntilIdle();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(onMainThread, (std::vector<bool>{true}));
  EXPECT_EQ(CredentialStore::shared().credentials().size(), 1u);
}

}  // namespace
}  // namespace zel
