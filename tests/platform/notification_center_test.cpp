/*
 * Exercises the default notification center end to end: recorders subscribe by name, posts run
 * them, and each delivery appends "tag:name" to one journal shared by the whole test. Comparing
 * that single vector therefore checks who was called, how often and in what order. The center
 * outlives each test, so the fixture empties it on both sides. The recorders stay owned by the
 * tests, which lets one test drop an observer and watch the center let go of it.
 */
#include "platform/headless/notification_center.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"

namespace zel {
namespace {

struct Recorder {
  std::string tag;
  std::vector<std::string>* journal;
  // Optional hook that runs after the journal entry is written, so a post made inside it is
  // journaled after the outer one.
  std::function<void(const NSNotification&)> extra;
  void onNotification(const NSNotification& n) {
    journal->push_back(tag + ":" + n.name);
    if (extra) extra(n);
  }
};

class NotificationCenterTest : public testing::Test {
 protected:
  void SetUp() override { HeadlessNotificationCenter::removeAllObservers(center); }
  void TearDown() override { HeadlessNotificationCenter::removeAllObservers(center); }
  std::shared_ptr<Recorder> make(std::string tag) {
    return std::make_shared<Recorder>(Recorder{std::move(tag), &journal, nullptr});
  }
  void observe(const std::shared_ptr<Recorder>& r, const std::string& name) {
    center.addObserver(r, &Recorder::onNotification, name);
  }
  NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
  std::vector<std::string> journal;
};

TEST_F(NotificationCenterTest, DeliversByNameInRegistrationOrderWithUserInfo) {
  auto a = make("a"), b = make("b"), c = make("c");
  observe(b, "Show");
  observe(a, "Show");
  observe(c, "Hide");
  observe(b, "Hide");
  double height = 0;
  // The cast needs the stored type to be exactly double, and at() throws if the key is absent, so
  // a lost or converted value fails the test.
  a->extra = [&](const NSNotification& n) { height = std::any_cast<double>(n.userInfo.at("h")); };

  center.postNotification({"Show", {{"h", 336.0}}});
  center.postNotification({"Hide", {}});
  center.postNotification({"Other", {}});
  EXPECT_EQ(journal, (std::vector<std::string>{"b:Show", "a:Show", "c:Hide", "b:Hide"}));
  EXPECT_EQ(height, 336.0);
}

// Counts the frees of the observer's shared block, which happen only once the last weak
// reference to it (the center's) is gone.
template <class T>
struct CountingAllocator {
  using value_type = T;
  // A pointer, not a count, because allocate_shared works on rebound copies of the allocator and
  // they must all add to the same total.
  int* frees;
  explicit CountingAllocator(int* f) : frees(f) {}
  template <class U>
  CountingAllocator(const CountingAllocator<U>& o) : frees(o.frees) {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    ++*frees;
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const CountingAllocator<U>& o) const {
    return frees == o.frees;
  }
};

TEST_F(NotificationCenterTest, AReleasedObserverIsSkippedAndForgotten) {
  int frees = 0;
  // allocate_shared puts the recorder and its reference counts in one block. The recorder is
  // destroyed with its last owner, but the block is freed only with the last weak reference, which
  // makes the center's bookkeeping visible.
  auto gone = std::allocate_shared<Recorder>(CountingAllocator<Recorder>(&frees),
                                             Recorder{"gone", &journal, nullptr});
  auto kept = make("kept");
  observe(gone, "N");
  observe(kept, "N");
  gone.reset();
  EXPECT_EQ(frees, 0) << "the center still holds a weak reference";

  center.postNotification({"N", {}});
  EXPECT_EQ(journal, (std::vector<std::string>{"kept:N"}));
  EXPECT_EQ(frees, 1) << "the released observer's entry was dropped";
}

TEST_F(NotificationCenterTest, RemoveObserverDropsEveryRegistrationOfThatObserver) {
  auto a = make("a"), b = make("b");
  observe(a, "N");
  observe(b, "N");
  observe(a, "M");
  // Observer a is registered for both N and M; one call must end both, leaving only b:N.
  center.removeObserver(a);
  center.postNotification({"N", {}});
  center.postNotification({"M", {}});
  EXPECT_EQ(journal, (std::vector<std::string>{"b:N"}));
}

TEST_F(NotificationCenterTest, ObserversMayPostAddAndRemoveWhileBeingNotified) {
  auto first = make("first"), second = make("second"), late = make("late");
  first->extra = [&](const NSNotification& n) {
    // The hook also runs for the nested post, since first observes that name too. Without this
    // return it would post Nested again without end.
    if (n.name != "N") return;
    center.removeObserver(second);  // heard nothing more, even from this post
    observe(late, "N");             // heard from the next post on
    center.postNotification({"Nested", {}});
  };
  observe(first, "N");
  observe(second, "N");
  observe(first, "Nested");

  center.postNotification({"N", {}});
  EXPECT_EQ(journal, (std::vector<std::string>{"first:N", "first:Nested"}));
  journal.clear();
  // With the hook gone, the second post shows only what the first one left behind: second stays
  // removed and late is now registered, once.
  first->extra = nullptr;
  center.postNotification({"N", {}});
  EXPECT_EQ(journal, (std::vector<std::string>{"first:N", "late:N"}));
}

}  // namespace
}  // namespace zel
