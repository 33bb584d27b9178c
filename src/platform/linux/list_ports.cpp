/*
 * Lists the serial ports by reading sysfs, without opening a device. SysfsPorts takes the tty
 * names it knows, drops on-board ports without a UART and describes the rest; AddByIdNames then
 * attaches the by-id links and appends terminal devices that only a link revealed. Lookups that
 * fail leave a port or a link out instead of ending the listing.
 */
#include "platform/posix/list_ports.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/linux/sysfs_tty.h"

namespace posix {
namespace {
namespace fs = std::filesystem;

// The order of the values is the order of the list: SysfsPorts sorts by kind first.
enum class Kind { kOnBoard, kUsbSerial, kUsbModem };

struct KindEntry {
  std::string_view prefix;
  Kind kind;
};

// No prefix here begins another, so the first match in ParseName decides.
constexpr KindEntry kKinds[] = {
    {"ttyS", Kind::kOnBoard},
    {"ttyUSB", Kind::kUsbSerial},
    {"ttyACM", Kind::kUsbModem},
};

// The serial core's UART types (PORT_8250 ...); 0 means no UART.
constexpr std::string_view kUartNames[] = {
    "", "8250", "16450", "16550", "16550A", "Cirrus", "16650", "16650V2", "16750",
};

struct Name {
  Kind kind;
  int number;
};

// Splits "ttyUSB12" into kUsbSerial and 12. The rest after the prefix must be a number to its last
// character, so "ttyS", "ttyS1x" and "ttySAC0" give nothing, as does a number too large for int.
std::optional<Name> ParseName(std::string_view name) {
  for (const auto& entry : kKinds) {
    if (!name.starts_with(entry.prefix)) continue;
    const std::string_view digits = name.substr(entry.prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return Name{entry.kind, number};
  }
  return std::nullopt;
}

// A sysfs attribute without its trailing newline; empty when absent.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string value;
  std::getline(in, value);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
  return value;
}

// Type 4 gives "16550A"; 9, one past the table, gives "UART type 9". The type must not be
// negative, since it indexes the table; SysfsPorts passes only types above 0.
std::string OnBoardDescription(int uart_type) {
  const auto count = static_cast<int>(std::size(kUartNames));
  const std::string uart = uart_type < count ? std::string(kUartNames[uart_type])
                                             : "UART type " + std::to_string(uart_type);
  return "on-board serial port (" + uart + ")";
}

// Walks up from the tty's device to the USB device, which carries the ids and strings.
std::optional<PortInfo> UsbPort(const fs::path& tty_dir, const fs::path& root, Kind kind) {
  std::error_code error;
  // Resolved first, because parent_path only cuts text: climbing from the link itself would follow
  // the class directory, not the device tree.
  fs::path dir = fs::canonical(tty_dir / "device", error);
  if (error) return std::nullopt;
  for (; dir != root && dir.has_relative_path(); dir = dir.parent_path()) {
    // The nearest directory with idVendor is the device itself; stopping there keeps the hubs
    // above it out.
    if (!fs::exists(dir / "idVendor", error)) continue;
    PortInfo info;
    info.usb_id = ReadAttribute(dir / "idVendor") + ":" + ReadAttribute(dir / "idProduct");
    const std::string manufacturer = ReadAttribute(dir / "manufacturer");
    const std::string product = ReadAttribute(dir / "product");
    // Avoids naming the maker twice: "Acme" and "Acme Serial" give "Acme Serial", while "Acme" and
    // "Serial" give "Acme Serial" too. An empty manufacturer also matches and leaves the product
    // alone.
    if (product.starts_with(manufacturer)) {
      info.description = product;
    } else {
      info.description = manufacturer.empty() || product.empty() ? manufacturer + product
                                                                 : manufacturer + " " + product;
    }
    if (info.description.empty()) {
      info.description = kind == Kind::kUsbModem ? "USB modem" : "USB serial adapter";
    }
    return info;
  }
  return std::nullopt;
}

// On-board ports with a real UART, then USB adapters and modems, in number order.
std::vector<PortInfo> SysfsPorts(const std::string& sysfs_root) {
  std::error_code error;
  // Canonical like the paths in UsbPort, whose climb ends by comparing against this root.
  const fs::path root = fs::canonical(sysfs_root, error);
  if (error) return {};
  std::vector<std::pair<Name, PortInfo>> found;
  for (const auto& entry : fs::directory_iterator(root / "class" / "tty", error)) {
    const std::string name = entry.path().filename().string();
    const auto parsed = ParseName(name);
    if (!parsed) continue;
    std::optional<PortInfo> info;
    if (parsed->kind == Kind::kOnBoard) {
      int uart_type = 0;
      const std::string type = ReadAttribute(entry.path() / "type");
      std::from_chars(type.data(), type.data() + type.size(), uart_type);
      // A missing or unreadable type leaves 0 and is skipped like a port without a UART.
      if (uart_type <= 0) continue;
      info = PortInfo{};
      info->description = OnBoardDescription(uart_type);
      // ttyS0 to ttyS3 become COM1 to COM4; higher numbers get no COM port.
      if (parsed->number < 4) info->com_port = parsed->number + 1;
    } else {
      info = UsbPort(entry.path(), root, parsed->kind);
      if (!info) continue;
    }
    info->device = "/dev/" + name;
    found.emplace_back(*parsed, std::move(*info));
  }
  // Compares numbers, not names, so ttyUSB2 comes before ttyUSB10.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.kind, a.first.number) < std::tie(b.first.kind, b.first.number);
  });
  std::vector<PortInfo> ports;
  for (auto& [name, info] : found) ports.push_back(std::move(info));
  return ports;
}

struct ByIdLink {
  std::string device;  // where it leads
  std::string link;
};

// Where each link of `dir` leads: the device it resolves to, or, when that is
// not there to resolve, the path it names.
std::vector<ByIdLink> ByIdLinks(const fs::path& dir) {
  std::vector<ByIdLink> links;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (!entry.is_symlink(error)) continue;
    fs::path device = fs::canonical(entry.path(), error);
    if (error) {
      const fs::path named = fs::read_symlink(entry.path(), error);
      if (error) continue;
      // A relative target counts from the link's directory: "../../ttyUSB0" in /dev/serial/by-id
      // becomes /dev/ttyUSB0.
      device = (entry.path().parent_path() / named).lexically_normal();
    }
    links.push_back({device.string(), entry.path().string()});
  }
  // Directory order is unspecified; sorting gives each port its links in the same order every
  // time.
  std::sort(links.begin(), links.end(),
            [](const ByIdLink& a, const ByIdLink& b) { return a.link < b.link; });
  return links;
}

// A terminal device as far as sysfs tells without opening it: ptys it does not know.
bool MayBeSerial(const std::string& path, const std::string& sysfs_root) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  const SysfsTty tty = LookUpTty(sysfs_root, ::major(status.st_rdev), ::minor(status.st_rdev));
  // A device without a sysfs entry is let through, as nothing speaks against it; a port known to
  // have no UART is not.
  return tty == SysfsTty::kTty || tty == SysfsTty::kNoEntry;
}

// Gives each port its links; a link to a terminal device not among them adds it.
void AddByIdNames(std::vector<PortInfo>& ports, const std::string& by_id_dir,
                  const std::string& sysfs_root) {
  // Ports before this index keep their order by kind and number; only those added below are sorted
  // by path.
  const std::size_t listed = ports.size();
  for (const ByIdLink& link : ByIdLinks(by_id_dir)) {
    // Also searches the ports added in this loop, so two links to one unlisted device give one
    // entry with two names.
    const auto port = std::find_if(ports.begin(), ports.end(),
                                   [&](const PortInfo& p) { return p.device == link.device; });
    if (port != ports.end()) {
      port->by_id.push_back(link.link);
    } else if (MayBeSerial(link.device, sysfs_root)) {
      PortInfo extra;
      extra.device = link.device;
      extra.description = "serial device";
      extra.by_id.push_back(link.link);
      ports.push_back(std::move(extra));
    }
  }
  std::sort(ports.begin() + static_cast<std::ptrdiff_t>(listed), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return a.device < b.device; });
}

}  // namespace

std::string SerialByIdDirectory() {
  const char* dir = std::getenv("LINKCHK_SERIAL_BY_ID");
  // A variable set to nothing counts as not set.
  return dir != nullptr && *dir != '\0' ? dir : "/dev/serial/by-id";
}

std::vector<PortInfo> ListSerialPorts(const std::string& sysfs_root, const std::string& by_id_dir) {
  std::vector<PortInfo> ports = SysfsPorts(sysfs_root);
  AddByIdNames(ports, by_id_dir, sysfs_root);
  return ports;
}

}  // namespace posix
