/*
 * Connects stations in separate processes on one machine through UDP on the loopback address. Each
 * station binds a port and writes its number to a file named after itself in the channel's
 * directory, which senders list again for every datagram. The station keeps that file open without
 * sharing deletion, so whether the file can be deleted tells whether its owner still runs, and
 * files left behind are cleared by the same test. Every packet starts with the channel's key, and
 * Receive drops those that do not.
 */
#include "sim/win32/channel_socket.h"

// winsock2.h before windows.h, and mstcpip.h after both.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
// clang-format on

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

#include <random>

#include "os/win32/system_text.h"
#include "platform/errors.h"
#include "sim/names.h"
#include "sim/win32/sim_dir.h"
#include "sim/wire.h"

namespace sim {

namespace {

constexpr std::size_t kKeyBytes = 16;

// Call it straight after the call that failed, before another Winsock call replaces the error.
std::string WinsockMessage(const std::string& what) {
  return what + ": " + win32::SystemMessage(static_cast<unsigned long>(WSAGetLastError()));
}

// Winsock for as long as any channel socket lives.
class Winsock {
 public:
  Winsock() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
      throw platform::PlatformError("cannot start Windows sockets for the simulator");
    }
  }
  ~Winsock() { WSACleanup(); }
};

std::string RandomKey() {
  std::random_device device;
  std::string key;
  for (std::size_t i = 0; i < kKeyBytes; ++i) key += "0123456789abcdef"[device() % 16];
  return key;
}

// Reads at most 64 bytes. A failed read looks like an empty file, which both callers turn down:
// the key by its length, the port because it comes out as 0.
std::string ReadSmallFile(HANDLE file) {
  char buffer[64];
  DWORD read = 0;
  if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return "";
  return std::string(buffer, read);
}

// The channel's key: made by the first station, read by every later one.
std::string ChannelKey(const std::string& dir) {
  const std::wstring path = win32::Widen(dir + "\\.key");
  // 50 attempts with 10 ms between them give the station that makes the key about half a second to
  // finish.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // CREATE_NEW succeeds for only one of several stations starting together, and sharing nothing
    // keeps the others from opening the file until the key is written and the handle closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const std::string key = RandomKey();
      DWORD written = 0;
      WriteFile(file, key.data(), static_cast<DWORD>(key.size()), &written, nullptr);
      CloseHandle(file);
      return key;
    }
    file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const std::string key = ReadSmallFile(file);
      CloseHandle(file);
      // A key of another length is not used; the loop tries again and in the end reports the file.
      if (key.size() == kKeyBytes) return key;
    }
    Sleep(10);  // another station is writing it
  }
  throw platform::PlatformError("cannot read the channel key " + dir +
                                "\\.key; remove it and start again");
}

// A station file that can be deleted belongs to nobody.
bool RemoveIfDead(const std::wstring& path) {
  // Also false when there is no such file, so a caller that needs to tell the two apart must look
  // for the file first.
  return DeleteFileW(path.c_str()) != 0;
}

}  // namespace

ChannelSocket::ChannelSocket(const std::string& channel, const std::string& station)
    : station_(station) {
  // Made by the first socket and kept until the program ends. If starting it throws, the next
  // socket tries again.
  static Winsock winsock;
  CheckName("station", station);
  dir_ = PrepareChannelDir(channel);
  key_ = ChannelKey(dir_);
  const std::wstring path = win32::Widen(dir_ + "\\" + station);
  // Clears the file of an earlier station of this name that ended without removing it. If that
  // station still runs, the deletion fails and so does CREATE_NEW below.
  RemoveIfDead(path);
  // Held open until the destructor. Others may read the port from it but cannot delete it, and
  // Windows closes the handle even if the process dies.
  file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    file_ = nullptr;
    if (error == ERROR_FILE_EXISTS || error == ERROR_SHARING_VIOLATION ||
        error == ERROR_ACCESS_DENIED) {
      throw platform::PlatformError("station name " + station + " is in use on channel " + channel +
                                    "; choose another with --station");
    }
    throw platform::PlatformError("cannot join channel " + channel + " at " + dir_ + ": " +
                                  win32::SystemMessage(error));
  }
  // The destructor does not run for a constructor that throws, so the handler below has to release
  // whatever was made so far.
  try {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) throw platform::PlatformError(WinsockMessage("cannot make a socket"));
    socket_ = s;
    // A datagram to a station that just left must not fail the next receive.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    // UDP drops what does not fit, without telling the sender: room for a
    // burst of every station's events while this one's thread is not running.
    // What is dropped all the same shows in the senders' sequence numbers.
    int room = 1 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // The port was left at 0, which lets the system choose a free one; getsockname then tells
    // which.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw platform::PlatformError(WinsockMessage("cannot bind a loopback port"));
    }
    port_ = ntohs(address.sin_port);
    event_ = WSACreateEvent();
    // This also makes the socket non-blocking, which Receive relies on to return when nothing is
    // waiting.
    if (event_ == WSA_INVALID_EVENT || WSAEventSelect(s, event_, FD_READ) != 0) {
      throw platform::PlatformError(WinsockMessage("cannot wait on the channel socket"));
    }
    const std::string text = std::to_string(port_);
    DWORD written = 0;
    // The port is published last, when the socket can already receive. Until then the file is
    // empty and senders pass this station over.
    if (!WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
      throw platform::PlatformError("cannot write the station file of " + station + ": " +
                                    win32::SystemMessage(GetLastError()));
    }
  } catch (...) {
    if (event_ != nullptr && event_ != WSA_INVALID_EVENT) WSACloseEvent(event_);
    if (socket_ != ~0ULL) closesocket(static_cast<SOCKET>(socket_));
    // Closed before the deletion, which this station's own handle would otherwise prevent.
    CloseHandle(file_);
    DeleteFileW(path.c_str());
    throw;
  }
}

ChannelSocket::~ChannelSocket() {
  closesocket(static_cast<SOCKET>(socket_));
  WSACloseEvent(event_);
  CloseHandle(file_);
  DeleteFileW(win32::Widen(dir_ + "\\" + station_).c_str());
}

void ChannelSocket::SendToOthers(std::string_view datagram) {
  const std::string packet = key_ + std::string(datagram);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(win32::Widen(dir_ + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string name = win32::Narrow(found.cFileName);
    // Leaves out this station itself and files whose names no station could have.
    if (name == station_ || !IsValidName(name)) continue;
    const std::wstring path = win32::Widen(dir_ + "\\" + name);
    // For a running station this fails and changes nothing; for a dead one it removes the file, so
    // later sends no longer meet it.
    if (RemoveIfDead(path)) continue;
    // Sharing writes is required, because the owner still has the file open for writing and the
    // open would fail without it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    const std::string text = ReadSmallFile(file);
    CloseHandle(file);
    const unsigned long port = std::strtoul(text.c_str(), nullptr, 10);
    // 0 stands for an empty or unreadable file, such as that of a station still starting.
    if (port == 0 || port > 65535) continue;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    sendto(static_cast<SOCKET>(socket_), packet.data(), static_cast<int>(packet.size()), 0,
           reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Gives one datagram per call. Nullopt mostly means that nothing is waiting, but any other socket
// error except an oversized packet ends the same way.
std::optional<std::string> ChannelSocket::Receive() {
  // The extra room is for the key, which comes on top of the datagram itself.
  char buffer[kMaxDatagramBytes + 256];
  // Reset before reading: a datagram that comes after the last read signals it again.
  WSAResetEvent(event_);
  for (;;) {
    const int n = recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
    if (n == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEMSGSIZE) continue;  // too large for a channel: not ours
      return std::nullopt;
    }
    const std::string_view packet(buffer, static_cast<std::size_t>(n));
    // Anything without the channel's key came from outside the channel.
    if (packet.substr(0, key_.size()) != key_) continue;
    // A packet shorter than the key has already failed the comparison, so this start lies within
    // the packet. One holding just the key gives an empty string.
    return std::string(packet.substr(key_.size()));
  }
}

bool ChannelSocket::StationPresent(const std::string& station) {
  if (!IsValidName(station)) return false;
  const std::wstring path = win32::Widen(dir_ + "\\" + station);
  // Needed first, since RemoveIfDead returns false for a missing file too, and the station would
  // then count as present.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  // Asking has an effect: the file of a station that has died is removed here.
  return !RemoveIfDead(path);
}

}  // namespace sim
