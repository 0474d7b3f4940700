/*
 * Checks that a serial queue keeps order, excludes overlapping work, returns values from `sync`
 * and ends the process on re-entry. Asynchronous work runs on pool threads, so the tests wait on a
 * promise fulfilled by the last submitted item before they read what the work wrote.
 */
#include "platform/dispatch/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace dispatch {
namespace {

TEST(Queue, AsyncWorkRunsInOrderOneAtATime) {
  Queue queue("test.serial");
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::promise<void> done;
  for (int i = 0; i < 200; ++i) {
    queue.async([&, i] {
      // fetch_add returns the count before the addition, so anything but 0 means another item was
      // still inside.
      if (inside.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      inside.fetch_sub(1);
      if (i == 199) done.set_value();
    });
  }
  done.get_future().wait();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(Queue, SyncExcludesAsyncWorkAndReturnsItsValue) {
  Queue queue("test.sync");
  int counter = 0;  // guarded by the queue only
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        queue.sync([&] { ++counter; });
        queue.async([&] { ++counter; });
      }
    });
  }
  for (auto& t : threads) t.join();
  // Drain: a sync after all async work was posted runs after... not necessarily; wait instead.
  std::promise<void> drained;
  // All threads have joined, so this is the last submission; in submission order it runs after
  // every earlier async increment.
  queue.async([&] { drained.set_value(); });
  drained.get_future().wait();
  // 4 threads × 1000 rounds × 2 increments = 8000; a lost update would give less.
  EXPECT_EQ(queue.sync([&] { return counter; }), 8000);
  EXPECT_FALSE(queue.isCurrent());
  EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
}

TEST(QueueDeathTest, SyncFromOwnWorkEndsTheProcess) {
  Queue queue("test.reentry");
  // The statement runs in a child process, so the abort ends that child and not the test run; the
  // text is matched against its stderr.
  EXPECT_DEATH(queue.sync([&] { queue.sync([] {}); }), "entered synchronously from its own work");
}

}  // namespace
}  // namespace dispatch
