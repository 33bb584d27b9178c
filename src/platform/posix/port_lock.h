#pragma once
// What keeps two programs off one serial device: UUCP lock files, as minicom
// and other serial programs write and read them, and an flock(2) on the open
// descriptor.
//
//   PortLock(path, lock_dir)  before the device is opened (opening raises RTS,
//                             and the holder of a lock may be sending). The
//                             lock files are LCK..NAME in `lock_dir`, NAME
//                             formed as those programs form it: below /dev/
//                             the rest of the path with '/' as '_' (pts_3 for
//                             /dev/pts/3), elsewhere the base name; for a
//                             symlink both the link's and the device's name.
//                             One of them naming a live process, or a regular
//                             file that names no pid (lock_pid.h says how
//                             pids are read), refuses the port ("in use by
//                             process N"; "names no process"). Then each is
//                             taken atomically: one file holding our pid (ten
//                             ASCII digits and a newline), written whole
//                             under a temporary name, is linked to each name
//                             and the temporary removed; a lock of a process
//                             that has ended is replaced. Where the directory
//                             cannot be written, the flock alone keeps others
//                             off, silently.
//   Hold(fd)                  flock(LOCK_EX | LOCK_NB) on the device's
//                             descriptor; held by another program: "in use".
//   ~PortLock()               removes the lock files it wrote.
// Lock files are only ever opened with O_NOFOLLOW | O_NONBLOCK, and only a
// regular file is read, a few bytes of it: a FIFO, a symlink or a directory
// placed under a lock name (the directory is usually world-writable) is no lock
// and can neither hang the program nor make it read another device. Errors
// throw platform::PlatformError naming the device and what to do. The flock
// goes with the descriptor's close.

#include <string>
#include <vector>

namespace posix {

// The lock directory: $LINKCHK_LOCK_DIR when set and not empty, else the one
// the program was built with (/var/lock unless configured otherwise).
std::string LockDirectory();

// The UUCP lock names of `path`, as described above.
std::vector<std::string> UucpLockNames(const std::string& path);

class PortLock {
 public:
  PortLock(std::string path, std::string lock_dir);
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  void Hold(int fd) const;

 private:
  void Release() noexcept;

  std::string path_;
  std::string lock_dir_;
  std::vector<std::string> written_;  // lock files of ours, to remove at the end
};

}  // namespace posix
