/*
 * Gathers serial ports from the registry first, then adds the DOS device names the registry did
 * not give, and sorts the result into one list without repeats. That list is formatted as text for
 * the user and is also the fallback when a single port is looked up. ComNumber() decides which DOS
 * names count as ports, the sort order and whether the --device hint is shown.
 */
#include "platform/win32/ports.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cwctype>

#include "os/win32/system_text.h"
#include "platform/win32/com_port.h"

namespace win32 {

namespace {

// Gives 12 for "COM12" and 0 for a name that is not upper-case "COM" followed by digits alone, so
// callers take 0 as "not a COM port".
int ComNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

void FromRegistry(std::vector<ComPortInfo>& ports) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t value_name[256];
    DWORD name_length = 256;
    wchar_t data[256];
    // Holds back one character of the buffer for the terminator set below, since registry strings
    // need not be stored with one.
    DWORD data_bytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegEnumValueW(key, index, value_name, &name_length, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &data_bytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    data[data_bytes / sizeof(wchar_t)] = L'\0';
    ports.push_back({Narrow(data), Narrow(std::wstring_view(value_name, name_length))});
  }
  RegCloseKey(key);
}

// The target of a DOS device name, or "" when there is none.
std::string DosDevice(const std::string& name) {
  wchar_t target[1024];
  if (QueryDosDeviceW(Widen(name).c_str(), target, 1024) == 0) return "";
  return Narrow(target);
}

// The names arrive as one block, each ended by a null and the last followed by an empty one. A
// failed query returns length 0, so nothing is added.
void FromDosDevices(std::vector<ComPortInfo>& ports) {
  std::vector<wchar_t> names(65536);
  const DWORD length = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
  for (DWORD i = 0; i < length && names[i] != L'\0';) {
    const std::wstring name(&names[i]);
    i += static_cast<DWORD>(name.size()) + 1;
    std::string upper = Narrow(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ComNumber(upper) == 0) continue;
    const bool known = std::any_of(ports.begin(), ports.end(),
                                   [&](const ComPortInfo& p) { return p.name == upper; });
    if (!known) ports.push_back({upper, DosDevice(upper)});
  }
}

}  // namespace

std::vector<ComPortInfo> ListComPorts() {
  std::vector<ComPortInfo> ports;
  FromRegistry(ports);
  FromDosDevices(ports);
  std::sort(ports.begin(), ports.end(), [](const ComPortInfo& a, const ComPortInfo& b) {
    return ComNumber(a.name) != ComNumber(b.name) ? ComNumber(a.name) < ComNumber(b.name)
                                                  : a.name < b.name;
  });
  // unique() drops only neighbours, so this relies on the sort having put equal names side by
  // side.
  ports.erase(
      std::unique(ports.begin(), ports.end(),
                  [](const ComPortInfo& a, const ComPortInfo& b) { return a.name == b.name; }),
      ports.end());
  return ports;
}

std::string FormatComPortList(const std::vector<ComPortInfo>& ports) {
  if (ports.empty()) return "no serial ports found\n";
  std::string text;
  bool beyond_four = false;
  for (const ComPortInfo& port : ports) {
    std::string line = port.name;
    // Pads the name to 8 columns, but keeps at least one space before the device when the name is
    // longer.
    line.resize(std::max<std::size_t>(line.size() + 1, 8), ' ');
    text += line + port.device + "\n";
    const int number = ComNumber(port.name);
    beyond_four = beyond_four || number > 4;
  }
  if (beyond_four) {
    text +=
        "A port above COM4 stands for a COM port with --device, for example:"
        " linkchk --device COM7 /1\n";
  }
  return text;
}

std::string ComPortPresence::PortName(int port_number) const {
  if (device_ && port_number == device_port_) return *device_;
  return "COM" + std::to_string(port_number);
}

bool ComPortPresence::Present(int port_number) {
  std::string name = PortName(port_number);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
  if (!DosDevice(name).empty()) return true;
  const auto ports = ListComPorts();
  return std::any_of(ports.begin(), ports.end(),
                     [&](const ComPortInfo& p) { return p.name == name; });
}

}  // namespace win32
