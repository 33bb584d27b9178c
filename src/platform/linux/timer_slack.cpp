#include "platform/posix/timer_slack.h"

#include <sys/prctl.h>

namespace posix {

void LeastTimerSlack() {
  // The least slack the kernel allows instead of its default on every sleep.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace posix
