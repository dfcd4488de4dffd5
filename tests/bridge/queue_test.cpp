/*
 * Exercises the event queue directly, without a bridge around it: its order, its counts, the
 * release of what it held and its use from several threads. Events are shared pointers, so the
 * tests compare identity to see which one came out and use weak pointers or use counts to see when
 * the queue let go. The queue's own invariant check runs after changes to the chain, since a
 * broken link may not show in the next value taken. The last test runs producers against a
 * draining thread, and the mark test joins its threads one by one to keep a fixed order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/events.h"
#include "bridge/threadsafe_queue.h"
#include "platform/headless/main_loop.h"

namespace zel {
namespace {

// The selection bounds are free for a test to use as labels: the producer test stores the
// producer's number in `start` and the event's index in `end`.
std::shared_ptr<ZELIUnityEvent> textEdit(std::u16string text, int32_t start = 0, int32_t end = 0) {
  return std::make_shared<ZELTextEditUpdateEvent>(std::move(text), start, end);
}

// Mixes three kinds of event, so that order and type are checked together: types 0, 1 and 2 must
// come out as posted, with the count falling from 3 to 0. An empty queue gives null.
TEST(ThreadsafeQueue, DequeuesInPostingOrderWithMatchingCounts) {
  ZELThreadsafeQueue queue;
  auto a = textEdit(u"a");
  auto b = std::make_shared<ZELKeyboardShowEvent>(u"b", 1, 1, nullptr);
  auto c = std::make_shared<ZELKeyboardHideEvent>();
  queue.enqueue(a);
  queue.enqueue(b);
  queue.enqueue(c);
  EXPECT_TRUE(queue.checkInvariants());

  const std::vector<std::pair<std::shared_ptr<ZELIUnityEvent>, int32_t>> expected = {
      {a, 0}, {b, 1}, {c, 2}};
  uint64_t count = 3;
  for (const auto& [event, type] : expected) {
    EXPECT_EQ(queue.getCount(), count);
    auto out = queue.dequeue();
    EXPECT_EQ(out, event);
    EXPECT_EQ(out->getType(), type);
    EXPECT_EQ(queue.getCount(), --count);
    EXPECT_TRUE(queue.checkInvariants());
  }
  EXPECT_EQ(queue.dequeue(), nullptr);
  EXPECT_EQ(queue.getCount(), 0u);

  // After the last one left, the chain starts afresh.
  auto d = textEdit(u"d");
  // Two events are posted after the queue ran empty, because one alone would not show whether the
  // second is linked behind the first.
  queue.enqueue(d);
  queue.enqueue(a);
  EXPECT_TRUE(queue.checkInvariants());
  EXPECT_EQ(queue.dequeue(), d);
  EXPECT_EQ(queue.dequeue(), a);
  EXPECT_TRUE(queue.checkInvariants());
}

// Posting order is early, late 1, main 1, late 2, main 2, with the mark taken after the first.
// Draining up to the mark yields early, main 1 and main 2, passing over the two that other threads
// posted later. Those stay queued in their order, and a newer mark reaches them.
TEST(ThreadsafeQueue, UpToAMarkTakesOlderValuesThenOnlyTheMainThreads) {
  MainLoop::main().reset();  // this thread is the main thread
  ZELThreadsafeQueue queue;
  auto early = textEdit(u"early");
  queue.enqueue(early);
  const uint64_t mark = queue.enqueuedCount();
  auto late1 = textEdit(u"late 1"), late2 = textEdit(u"late 2");
  auto main1 = textEdit(u"main 1"), main2 = textEdit(u"main 2");
  // Joined at once, so the event is in the queue before the next line posts and the order does not
  // depend on scheduling.
  std::thread([&] { queue.enqueue(late1); }).join();
  queue.enqueue(main1);
  std::thread([&] { queue.enqueue(late2); }).join();
  queue.enqueue(main2);
  EXPECT_EQ(queue.enqueuedCount(), mark + 4);

  for (const auto& expected : {early, main1, main2}) {
    EXPECT_EQ(queue.dequeueUpTo(mark), expected);
    EXPECT_TRUE(queue.checkInvariants());
  }
  EXPECT_EQ(queue.dequeueUpTo(mark), nullptr);
  EXPECT_EQ(queue.getCount(), 2u);
  EXPECT_EQ(queue.dequeueUpTo(queue.enqueuedCount()), late1) << "in their order";
  EXPECT_EQ(queue.dequeue(), late2);
  EXPECT_TRUE(queue.checkInvariants());
}

// Both events carry the same text and selection, so a comparison by content would wrongly find the
// lookalike. A null pointer is not found either, and an event is no longer found once it has left,
// though the test still holds it.
TEST(ThreadsafeQueue, ContainsComparesIdentityNotContent) {
  ZELThreadsafeQueue queue;
  auto queued = textEdit(u"same", 1, 2);
  auto lookalike = textEdit(u"same", 1, 2);
  EXPECT_FALSE(queue.contains(queued.get()));  // empty

  queue.enqueue(textEdit(u"other"));
  queue.enqueue(queued);
  EXPECT_TRUE(queue.contains(queued.get()));
  EXPECT_FALSE(queue.contains(lookalike.get()));
  EXPECT_FALSE(queue.contains(nullptr));

  queue.dequeue();
  queue.dequeue();
  EXPECT_FALSE(queue.contains(queued.get()));
}

TEST(ThreadsafeQueue, LeavingAndClearingReleaseTheEvents) {
  ZELThreadsafeQueue queue;
  auto kept = textEdit(u"kept");
  std::vector<std::weak_ptr<ZELIUnityEvent>> released;
  for (int i = 0; i < 5; ++i) {
    auto event = textEdit(u"x");
    released.push_back(event);
    // Moved in, so the test keeps nothing but the weak pointer, which then expires as soon as the
    // queue lets go.
    queue.enqueue(std::move(event));
  }
  queue.enqueue(kept);

  // A dequeued event is held by nobody but its taker.
  queue.dequeue();
  EXPECT_TRUE(released[0].expired());

  queue.clear();
  EXPECT_EQ(queue.getCount(), 0u);
  EXPECT_TRUE(queue.checkInvariants());
  for (const auto& weak : released) EXPECT_TRUE(weak.expired());
  EXPECT_EQ(kept.use_count(), 1);  // the queue no longer holds it either

  queue.clear();  // empty: nothing changes
  EXPECT_EQ(queue.dequeue(), nullptr);
  queue.enqueue(kept);
  EXPECT_EQ(queue.getCount(), 1u);
  EXPECT_TRUE(queue.checkInvariants());
}

// With a limit of 4, the second hide replaces the first and the second text edit removes the
// first, leaving show1, hide2, text2, hide3. The queue is now full, so show2 pushes out show1, the
// oldest.
TEST(ThreadsafeQueue, AQueueOfRequestsLetsSupersededValuesAndThenTheOldestGo) {
  ZELThreadsafeQueue queue(4);
  auto text1 = textEdit(u"1"), text2 = textEdit(u"2");
  auto show1 = std::make_shared<ZELKeyboardShowEvent>(u"a", 0, 0, nullptr);
  auto show2 = std::make_shared<ZELKeyboardShowEvent>(u"b", 0, 0, nullptr);
  auto hide1 = std::make_shared<ZELKeyboardHideEvent>();
  auto hide2 = std::make_shared<ZELKeyboardHideEvent>();
  auto hide3 = std::make_shared<ZELKeyboardHideEvent>();
  const std::weak_ptr<ZELIUnityEvent> gone[] = {text1, hide1, show1};

  // The exchange nulls the local pointer whatever the queue does with its argument. A strong
  // reference left here would keep the weak pointers in `gone` from expiring.
  queue.enqueue(std::exchange(text1, nullptr));
  queue.enqueue(std::exchange(show1, nullptr));
  queue.enqueue(std::exchange(hide1, nullptr));
  queue.enqueue(hide2);  // a hide right after a hide
  queue.enqueue(text2);  // the newest text edit, wherever the older one stands
  queue.enqueue(hide3);  // not right after the other hide
  EXPECT_EQ(queue.getCount(), 4u);
  queue.enqueue(show2);  // full: the oldest gives way
  EXPECT_EQ(queue.getCount(), 4u);
  EXPECT_TRUE(queue.checkInvariants());
  for (const auto& weak : gone) EXPECT_TRUE(weak.expired()) << "released when let go";

  for (const std::shared_ptr<ZELIUnityEvent>& expected :
       std::vector<std::shared_ptr<ZELIUnityEvent>>{hide2, text2, hide3, show2}) {
    EXPECT_EQ(queue.dequeue(), expected);
  }
  EXPECT_TRUE(queue.checkInvariants());
}

// Releasing a linked chain by recursion would nest one call per node and could exhaust the stack
// at this length. Both ways of emptying are covered, `clear` and the destructor. All nodes share
// one event, so a use count of 1 afterwards shows that each reference was given up.
TEST(ThreadsafeQueue, AMillionEventsAreReleasedWithoutDeepRecursion) {
  auto event = textEdit(u"e");
  {
    ZELThreadsafeQueue queue;
    for (int i = 0; i < 1'000'000; ++i) queue.enqueue(event);
    queue.clear();
    EXPECT_EQ(event.use_count(), 1);
    for (int i = 0; i < 1'000'000; ++i) queue.enqueue(event);
  }  // the destructor frees the second chain
  EXPECT_EQ(event.use_count(), 1);
}

TEST(ThreadsafeQueue, ProducersEnqueueWhileTheMainThreadDrains) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 20'000;
  ZELThreadsafeQueue queue;
  // Holds the producers back until all have been created, so that they post at the same time
  // rather than one after another.
  std::atomic<bool> go{false};
  std::atomic<int> finished{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, &go, &finished, p] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPerProducer; ++i) queue.enqueue(textEdit(u"", p, i));
      finished.fetch_add(1);
    });
  }

  go.store(true);
  std::vector<int> nextExpected(kProducers, 0);
  std::set<std::pair<int, int>> seen;
  int received = 0;
  bool consistent = true;
  // Drains until the queue is found empty after every producer had finished: a lost event is
  // then a count that falls short, not a wait without end.
  for (;;) {
    // Checked now and then during the drain, while producers may be posting, and gathered into one
    // flag that is asserted after the join.
    if (received % 997 == 0) consistent = consistent && queue.checkInvariants();
    // Must be read before the dequeue. Read afterwards, a producer could post its last event and
    // finish between the empty dequeue and the read, and the loop would end with that event still
    // queued.
    const bool allPosted = finished.load() == kProducers;
    auto event = std::dynamic_pointer_cast<ZELTextEditUpdateEvent>(queue.dequeue());
    if (!event) {
      if (allPosted) break;
      std::this_thread::yield();
      continue;
    }
    const auto producer = static_cast<std::size_t>(event->selectionStartPosition());
    const int index = event->selectionEndPosition();
    // A failure stops draining but still joins the producers below.
    if (!seen.insert({producer, index}).second) {
      ADD_FAILURE() << "duplicate " << producer << "/" << index;
      break;
    }
    // Order is promised per producer, not between them, so each has its own next index.
    if (index != nextExpected[producer]) {
      ADD_FAILURE() << "out of order for producer " << producer;
      break;
    }
    ++nextExpected[producer];
    ++received;
  }
  // Needed on every way out of the loop: destroying a thread that is still joinable ends the
  // program, and the producers use the queue by reference.
  for (auto& t : producers) t.join();

  // 4 x 20,000 events, so 80,000 must have arrived. A lost last event of a producer leaves no gap
  // in the order and shows up here alone.
  EXPECT_EQ(received, kProducers * kPerProducer);
  EXPECT_TRUE(consistent);
  EXPECT_EQ(queue.getCount(), 0u);
  EXPECT_EQ(queue.dequeue(), nullptr);
  EXPECT_TRUE(queue.checkInvariants());
}

}  // namespace
}  // namespace zel
