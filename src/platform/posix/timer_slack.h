#pragma once
// The least slack the system allows this process on its sleeps, so that a
// wait ends when it was asked to (platform/linux: prctl); where the system has
// no such setting, nothing.

namespace posix {

void LeastTimerSlack();

}  // namespace posix
