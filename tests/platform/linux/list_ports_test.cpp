#include "platform/posix/list_ports.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace posix {
namespace {

namespace fs = std::filesystem;

// A small /sys with the links of a real one: class/tty/NAME points into devices/, and a
// USB tty's `device` link leads to the interface below the USB device with its ids.
class FakeSysfs {
 public:
  FakeSysfs() : root_(fs::temp_directory_path() / ("linkchk-ports-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "class" / "tty");
  }
  ~FakeSysfs() { fs::remove_all(root_); }

  // A tty at devices/`tty_dir`, linked from class/tty; returns its directory.
  fs::path AddTty(const std::string& tty_dir) {
    const fs::path dir = root_ / "devices" / tty_dir;
    fs::create_directories(dir);
    const fs::path link = root_ / "class" / "tty" / dir.filename();
    fs::create_directory_symlink(fs::relative(dir, link.parent_path()), link);
    return dir;
  }

  void AddOnBoard(const std::string& tty_dir, const std::string& uart_type) {
    std::ofstream(AddTty(tty_dir) / "type") << uart_type << "\n";
  }

  // `usb_dir` is the USB device; `device_dir` (below it) what the tty's device link names.
  void AddUsb(const std::string& usb_dir, const std::string& device_dir, const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& attributes) {
    const fs::path usb = root_ / "devices" / usb_dir;
    fs::create_directories(usb / device_dir);
    for (const auto& [file, value] : attributes) std::ofstream(usb / file) << value << "\n";
    const fs::path tty = AddTty(usb_dir + "/" + device_dir + "/tty/" + name);
    fs::create_directory_symlink(fs::relative(usb / device_dir, tty), tty / "device");
  }

  // sysfs's entry of a character device that is no tty (/dev/null's, say).
  void AddOtherDevice(const std::string& path) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
    const fs::path entry =
        root_ / "dev" / "char" /
        (std::to_string(::major(status.st_rdev)) + ":" + std::to_string(::minor(status.st_rdev)));
    fs::create_directories(entry);
    fs::create_directories(root_ / "class" / "mem");
    fs::create_directory_symlink(root_ / "class" / "mem", entry / "subsystem");
  }

  // A link in the by-id directory.
  std::string AddById(const std::string& name, const fs::path& target) {
    fs::create_directories(by_id());
    fs::create_symlink(target, by_id() / name);
    return (by_id() / name).string();
  }

  std::string root() const { return root_.string(); }
  fs::path by_id() const { return root_ / "by-id"; }

 private:
  fs::path root_;
};

TEST(ListSerialPorts, ReadsAFakeSysfs) {
  FakeSysfs sysfs;
  sysfs.AddOnBoard("pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0", "4");
  sysfs.AddOnBoard("platform/serial8250/tty/ttyS1", "0");
  sysfs.AddOnBoard("platform/serial8250/tty/ttyS2", "2");
  sysfs.AddTty("virtual/tty/tty0");
  sysfs.AddTty("virtual/tty/ptmx");
  const std::string hub = "pci0000:00/0000:00:14.0/usb1/";
  sysfs.AddUsb(hub + "1-2", "1-2:1.0/ttyUSB10", "ttyUSB10",
               {{"idVendor", "0403"},
                {"idProduct", "6001"},
                {"manufacturer", "FTDI"},
                {"product", "FT232R USB UART"}});
  sysfs.AddUsb(hub + "1-4", "1-4:1.0/ttyUSB9", "ttyUSB9",
               {{"idVendor", "067b"},
                {"idProduct", "2303"},
                {"manufacturer", "Prolific Technology Inc."},
                {"product", "USB-Serial Controller"}});
  sysfs.AddUsb(hub + "1-3", "1-3:1.0", "ttyACM0", {{"idVendor", "2341"}, {"idProduct", "0043"}});

  // Names the fake sysfs gives; listing never opens a device.
  const std::vector<PortInfo> expected = {
      {"/dev/ttyS0", 1, "", "on-board serial port (16550A)", {}},  // never opened
      {"/dev/ttyS2", 3, "", "on-board serial port (16450)", {}},   // never opened
      {"/dev/ttyUSB9", 0, "067b:2303", "Prolific Technology Inc. USB-Serial Controller", {}},
      {"/dev/ttyUSB10", 0, "0403:6001", "FTDI FT232R USB UART", {}},
      {"/dev/ttyACM0", 0, "2341:0043", "USB modem", {}},
  };
  const auto ports = ListSerialPorts(sysfs.root(), sysfs.by_id());
  EXPECT_EQ(ports, expected);
  EXPECT_EQ(FormatPortList(ports),
            "/dev/ttyS0     COM1  on-board serial port (16550A)\n"  // never opened
            "/dev/ttyS2     COM3  on-board serial port (16450)\n"   // never opened
            "/dev/ttyUSB9         067b:2303  Prolific Technology Inc. USB-Serial Controller\n"
            "/dev/ttyUSB10        0403:6001  FTDI FT232R USB UART\n"
            "/dev/ttyACM0         2341:0043  USB modem\n"
            "A USB port stands for a COM port with --device, for example: "
            "linkchk --device /dev/ttyUSB9 /1\n");
}

TEST(ListSerialPorts, NothingFound) {
  FakeSysfs sysfs;
  sysfs.AddOnBoard("platform/serial8250/tty/ttyS0", "0");
  EXPECT_TRUE(ListSerialPorts(sysfs.root(), sysfs.by_id()).empty());
  EXPECT_TRUE(ListSerialPorts(sysfs.root() + "/missing", sysfs.by_id()).empty());
  EXPECT_EQ(FormatPortList({}), "no serial ports found\n");
}

// The by-id links udev makes: each port gets those that lead to it, a pty that
// sysfs does not know gets a line of its own, and whatever leads nowhere or to
// no terminal is left out.
TEST(ListSerialPorts, StableNamesFromTheByIdDirectory) {
  FakeSysfs sysfs;
  sysfs.AddOnBoard("platform/serial8250/tty/ttyS0", "4");
  const std::string hub = "pci0000:00/0000:00:14.0/usb1/";
  sysfs.AddUsb(hub + "1-2", "1-2:1.0/ttyUSB10", "ttyUSB10",
               {{"idVendor", "0403"},
                {"idProduct", "6001"},
                {"manufacturer", "FTDI"},
                {"product", "FT232R USB UART"}});
  sysfs.AddOtherDevice("/dev/null");
  int master = -1;
  int slave = -1;
  char pty[256];
  ASSERT_EQ(::openpty(&master, &slave, pty, nullptr, nullptr), 0);
  std::ofstream(sysfs.by_id().parent_path() / "plain") << "no device\n";

  // Not created in the order of their names; the fake sysfs's ttyUSB10 is no
  // device here, so its links are followed by name only.
  const std::string second =
      sysfs.AddById("usb-FTDI_FT232R_USB_UART_B-if00-port0", "/dev/ttyUSB10");
  const std::string first = sysfs.AddById("usb-FTDI_FT232R_USB_UART_A-if00-port0", "/dev/ttyUSB10");
  const std::string bench = sysfs.AddById("usb-KM450_bench-if00", pty);
  sysfs.AddById("usb-unplugged-if00-port0", "/dev/ttyUSB77");
  sysfs.AddById("usb-null", "/dev/null");
  sysfs.AddById("usb-plain-file", "../plain");
  sysfs.AddById("usb-loop", "usb-loop");

  const std::vector<PortInfo> expected = {
      {"/dev/ttyS0", 1, "", "on-board serial port (16550A)", {}},  // never opened
      {"/dev/ttyUSB10", 0, "0403:6001", "FTDI FT232R USB UART", {first, second}},
      {pty, 0, "", "serial device", {bench}},
  };
  const auto ports = ListSerialPorts(sysfs.root(), sysfs.by_id());
  EXPECT_EQ(ports, expected);
  std::string pty_column = pty;  // /dev/pts/N: shorter than the column
  pty_column.resize(15, ' ');
  const std::string lines[] = {
      "/dev/ttyS0     COM1  on-board serial port (16550A)",  // never opened
      "/dev/ttyUSB10        0403:6001  FTDI FT232R USB UART",
      "  also " + first,
      "  also " + second,
      pty_column + "      serial device",
      "  also " + bench,
      "A USB port stands for a COM port with --device, for example: linkchk --device "
      "/dev/ttyUSB10 /1",
      "An \"also\" name stays the same when the adapter is plugged in again; --device takes it "
      "too",
  };
  std::string want;
  for (const std::string& line : lines) want += line + "\n";
  EXPECT_EQ(FormatPortList(ports), want);
  ::close(master);
  ::close(slave);
}

TEST(SerialByIdDirectory, TheEnvironmentNamesAnother) {
  const char* saved = std::getenv("LINKCHK_SERIAL_BY_ID");
  const std::string kept = saved ? saved : "";
  const std::pair<const char*, std::string> kCases[] = {
      {nullptr, "/dev/serial/by-id"},
      {"", "/dev/serial/by-id"},
      {"/tmp/by-id", "/tmp/by-id"},
  };
  for (const auto& [value, want] : kCases) {
    if (value) {
      ::setenv("LINKCHK_SERIAL_BY_ID", value, 1);
    } else {
      ::unsetenv("LINKCHK_SERIAL_BY_ID");
    }
    EXPECT_EQ(SerialByIdDirectory(), want) << (value ? value : "unset");
  }
  if (saved) {
    ::setenv("LINKCHK_SERIAL_BY_ID", kept.c_str(), 1);
  } else {
    ::unsetenv("LINKCHK_SERIAL_BY_ID");
  }
}

}  // namespace
}  // namespace posix
