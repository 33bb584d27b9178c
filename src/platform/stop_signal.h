#pragma once

namespace platform {

// Whether someone outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT) asked the program to end.
class StopSignal {
 public:
  virtual ~StopSignal() = default;
  virtual bool Requested() = 0;
};

}  // namespace platform
