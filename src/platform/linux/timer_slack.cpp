#include "platform/posix/timer_slack.h"

#include <sys/prctl.h>

namespace posix {

void LeastTimerSlack() {
  // The default 50 us of slack on every sleep; one is what the kernel allows.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace posix
