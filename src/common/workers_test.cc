#include "common/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace zelk {
namespace {

TEST(WorkersTest, EveryCallIsMadeOnceAndAThrownErrorReachesTheCallerAfterAll) {
  for (size_t threads : {size_t{1}, size_t{4}}) {
    SCOPED_TRACE(threads);
    Workers workers(threads);
    std::vector<std::atomic<int>> calls(100);
    workers.runAll(calls.size(), [&](size_t i) { ++calls[i]; });
    for (const std::atomic<int>& n : calls) EXPECT_EQ(1, n.load());

    std::atomic<int> returned{0};
    EXPECT_THROW(workers.runAll(50,
                                [&](size_t i) {
                                  if (i == 3) throw std::runtime_error("call 3");
                                  ++returned;
                                }),
                 std::runtime_error);
    EXPECT_EQ(49, returned.load());
    // Waiting with no job started returns at once.
    workers.wait();
    // The threads take the next job as before; the caller may work
    // between the start and the wait.
    workers.start(calls.size(), [&](size_t i) { ++calls[i]; });
    workers.wait();
    for (const std::atomic<int>& n : calls) EXPECT_EQ(2, n.load());
  }
}

}  // namespace
}  // namespace zelk
