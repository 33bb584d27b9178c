#pragma once
// What keeps two programs off one serial device: a UUCP lock file, as older
// programs read it, and an flock(2) on the open descriptor.
//
//   PortLock(path, lock_dir)  before the device is opened (opening raises RTS,
//                             and the holder of a lock file may be sending): a
//                             lock file LCK..NAME in `lock_dir` naming a live
//                             process refuses the port ("in use by process N").
//   Hold(fd)                  flock(LOCK_EX | LOCK_NB) on the device's descriptor;
//                             held by another program: "in use".
// Both throw platform::PlatformError naming the device and what to do. The flock
// goes with the descriptor's close.

#include <string>

namespace posix {

class PortLock {
 public:
  PortLock(std::string path, std::string lock_dir);
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  void Hold(int fd) const;

 private:
  std::string path_;
  std::string lock_dir_;
};

}  // namespace posix
