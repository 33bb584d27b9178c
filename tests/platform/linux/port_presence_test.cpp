#include "platform/posix/port_presence.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace posix {
namespace {

namespace fs = std::filesystem;

// A fake /sys in which /dev/null's numbers stand for an on-board port, a USB adapter or
// another device, as the case needs. No real serial port is touched.
class FakeSysfs {
 public:
  FakeSysfs() : root_(fs::temp_directory_path() / ("linkchk-sysfs-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "class" / "tty");
    fs::create_directories(root_ / "class" / "mem");
    fs::create_directories(root_ / "dev" / "char");
  }
  ~FakeSysfs() { fs::remove_all(root_); }

  // Registers character device major:minor at `device_dir` (under devices/) in `subsystem`.
  void AddDevice(const std::string& numbers, const std::string& device_dir,
                 const std::string& subsystem, std::optional<std::string> uart_type) {
    const fs::path dir = root_ / "devices" / device_dir;
    fs::create_directories(dir);
    fs::create_directory_symlink(fs::relative(root_ / "class" / subsystem, dir), dir / "subsystem");
    std::ofstream(dir / "dev") << numbers << "\n";
    if (uart_type) std::ofstream(dir / "type") << *uart_type << "\n";
    fs::create_directory_symlink(fs::relative(dir, root_ / "dev" / "char"),
                                 root_ / "dev" / "char" / numbers);
  }

  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

std::string NumbersOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return std::to_string(::major(status.st_rdev)) + ":" + std::to_string(::minor(status.st_rdev));
}

TEST(PortPresent, FollowsSysfs) {
  struct Case {
    const char* what;
    const char* device_dir;  // nullptr: sysfs knows no such device
    const char* subsystem;
    std::optional<std::string> uart_type;
    bool present;
    Presence unopened;  // what is told before the lock and the open
  };
  const Case cases[] = {
      {"on-board port with a 16550A", "pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0", "tty", "4", true,
       Presence::kPresent},
      {"on-board port without a UART", "platform/serial8250/tty/ttyS3", "tty", "0", false,
       Presence::kAbsent},
      {"USB adapter", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", "tty",
       std::nullopt, true, Presence::kPresent},
      {"not a terminal device", "virtual/mem/null", "mem", std::nullopt, false, Presence::kAbsent},
      {"unknown to sysfs and not a terminal", nullptr, nullptr, std::nullopt, false,
       Presence::kOpenTells},
  };
  const std::string numbers = NumbersOf("/dev/null");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSysfs sysfs;
    if (c.device_dir) sysfs.AddDevice(numbers, c.device_dir, c.subsystem, c.uart_type);
    EXPECT_EQ(PortPresent("/dev/null", sysfs.root()), c.present);
    EXPECT_EQ(LookWithoutOpening("/dev/null", sysfs.root()), c.unopened);
    DevicePortPresence presence(2, "/dev/null", sysfs.root());
    EXPECT_EQ(presence.Present(2), c.present);
  }
}

// A pty pair, closed at the end of its scope.
struct Pty {
  Pty() { EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0); }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  int master = -1;
  int slave = -1;
  char name[256] = {};
};

TEST(PortPresent, PtyAndMissingPaths) {
  FakeSysfs sysfs;
  {
    const Pty pty;
    EXPECT_TRUE(PortPresent(pty.name, sysfs.root()));
    EXPECT_EQ(LookWithoutOpening(pty.name, sysfs.root()), Presence::kOpenTells);
  }
  EXPECT_FALSE(PortPresent("/dev/no-such-tty", sysfs.root()));
  EXPECT_FALSE(PortPresent(sysfs.root(), sysfs.root()));  // a directory
  EXPECT_EQ(LookWithoutOpening("/dev/no-such-tty", sysfs.root()), Presence::kAbsent);
  EXPECT_EQ(LookWithoutOpening(sysfs.root(), sysfs.root()), Presence::kAbsent);
}

// Main's look takes the port as found unless it is absent: the engine's look
// at its start does not open the device either, whatever happened to the path.
TEST(DevicePortPresence, MainsLookBeforeOpeningCountsAsFound) {
  FakeSysfs sysfs;
  const std::string link = sysfs.root() + "/com2";
  DevicePortPresence presence(2, link, sysfs.root());
  EXPECT_EQ(presence.LookBeforeOpening(2), Presence::kAbsent);
  {
    const Pty pty;
    ASSERT_EQ(::symlink(pty.name, link.c_str()), 0);
    EXPECT_EQ(presence.LookBeforeOpening(2), Presence::kOpenTells);
  }
  ::unlink(link.c_str());
  EXPECT_TRUE(presence.Present(2));
}

// The engine asks again at its start what main found just before: the answer
// stands, with no second look at the device; a port not found is looked for.
TEST(DevicePortPresence, APortFoundIsNotLookedForAgain) {
  FakeSysfs sysfs;
  const Pty pty;
  const std::string link = sysfs.root() + "/com2";
  DevicePortPresence presence(2, link, sysfs.root());
  EXPECT_FALSE(presence.Present(2));
  ASSERT_EQ(::symlink(pty.name, link.c_str()), 0);
  EXPECT_TRUE(presence.Present(2));
  ::unlink(link.c_str());
  EXPECT_TRUE(presence.Present(2));
}

TEST(DevicePortPresence, MapsPortsToDevices) {
  const DevicePortPresence plain(0, std::nullopt);
  EXPECT_EQ(plain.DevicePath(1), "/dev/ttyS0");  // only the name; never opened
  EXPECT_EQ(plain.DevicePath(4), "/dev/ttyS3");  // never opened
  const DevicePortPresence adapter(2, "/dev/ttyUSB0");
  EXPECT_EQ(adapter.DevicePath(2), "/dev/ttyUSB0");
  EXPECT_EQ(adapter.DevicePath(1), "/dev/ttyS0");  // never opened
}

}  // namespace
}  // namespace posix
