#include "app/interrupt_request.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace kelbrix {
namespace {

// Each case runs in a child process (a death test), since the handlers and the
// request are process-wide.

TEST(InterruptRequestDeathTest, FirstSignalIsARequestTheSecondEndsTheProcess) {
  EXPECT_EXIT(
      {
        const InterruptRequest interrupt;
        if (interrupt.signal() != 0) std::_Exit(1);
        std::raise(SIGTERM);
        std::_Exit(interrupt.signal() == SIGTERM ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "stop requested");
  EXPECT_EXIT(
      {
        const InterruptRequest interrupt;
        std::raise(SIGINT);
        std::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(InterruptRequestDeathTest, PreviousHandlersReturnAfterwards) {
  EXPECT_EXIT(
      {
        { const InterruptRequest interrupt; }
        std::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace kelbrix
