#pragma once
// The modem lines of one pty, shared between the preload library in the program
// under test (libmodem_lines.so) and the controller that plays the modem.
//
// A pty has no modem-control lines; the library gives the one device it is told
// about the lines of a serial port, from this state in a shared file:
//
//   - the program's side: DTR and RTS (TIOCMSET/BIS/BIC; raised on open, as the
//     kernel does; dropped on the last close or at death when HUPCL is set), and
//     the output queue: bytes written minus bytes the modem has taken off the
//     line (TIOCOUTQ, tcdrain, tcflush(TCOFLUSH));
//   - the modem's side: DSR, CTS, CD, each with a change counter that TIOCMIWAIT
//     waits on; whether TIOCMIWAIT is refused (a driver without it); whether the
//     device has gone (every modem call then fails with EIO); whether the
//     transmitter never says it is empty (TIOCSERGETLSR answered without
//     TIOCSER_TEMT, as by an adapter's emulation; else the call is the pty's own).
//
// `sequence` is a futex word: whoever changes anything bumps it and wakes all.
// The program's line changes are kept in a ring with their times, so that the
// modem sees each edge even when it looks late.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace modem_lines {

inline constexpr std::uint32_t kMagic = 0x4d4c4e31;  // "MLN1"
inline constexpr std::size_t kRingSize = 512;
// The variable that names the state file to the library.
inline constexpr const char* kStateVariable = "LINKCHK_MODEM_LINES";

struct LineEdge {
  std::int64_t time_ns = 0;  // CLOCK_MONOTONIC
  std::int32_t lines = 0;    // TIOCM_DTR | TIOCM_RTS after the change
};

struct SharedLines {
  std::uint32_t magic;
  std::atomic<std::uint32_t> sequence;
  // The program's lines (DTR, RTS) and their edges.
  std::atomic<std::int32_t> program_lines;
  std::atomic<std::uint64_t> edges;  // written so far; edge n is ring[n % kRingSize]
  LineEdge ring[kRingSize];
  std::atomic<std::int32_t> ring_lock;
  // The modem's lines (DSR, CTS, CD) and one change counter for each.
  std::atomic<std::int32_t> modem_lines;
  std::atomic<std::uint32_t> dsr_changes;
  std::atomic<std::uint32_t> cts_changes;
  std::atomic<std::uint32_t> cd_changes;
  // The output queue.
  std::atomic<std::uint64_t> written;
  std::atomic<std::int64_t> last_write_ns;
  std::atomic<std::uint64_t> sent;     // taken off the line by the modem
  std::atomic<std::uint64_t> flushed;  // discarded by tcflush up to this count
  // Who holds the device and whether its lines drop when it goes.
  std::atomic<std::int32_t> holder;
  std::atomic<std::int32_t> hupcl;
  // The driver's behaviour.
  std::atomic<std::int32_t> wait_refused;
  std::atomic<std::int32_t> transmitter_silent;
  std::atomic<std::int32_t> gone;
  // How often each way of reading DSR was used, for tests.
  std::atomic<std::uint64_t> waits_entered;
  std::atomic<std::uint64_t> reads;
  char device[256];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

inline std::int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Waits while `sequence` still holds `seen`, at most `timeout_ns`. Returns -1 with
// errno EINTR when a signal handler ran, 0 otherwise.
inline int WaitForChange(SharedLines& s, std::uint32_t seen, std::int64_t timeout_ns) {
  timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                   static_cast<long>(timeout_ns % 1'000'000'000)};
  const long rc = ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&s.sequence), FUTEX_WAIT,
                            seen, &timeout, nullptr, 0);
  if (rc != 0 && errno == EINTR) return -1;
  return 0;
}

inline void Announce(SharedLines& s) {
  s.sequence.fetch_add(1);
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&s.sequence), FUTEX_WAKE, INT32_MAX,
            nullptr, nullptr, 0);
}

// Appends an edge of the program's lines (one writer at a time).
inline void RecordEdge(SharedLines& s, std::int32_t lines) {
  int unlocked = 0;
  while (!s.ring_lock.compare_exchange_weak(unlocked, 1)) unlocked = 0;
  const std::uint64_t n = s.edges.load();
  s.ring[n % kRingSize] = LineEdge{NowNs(), lines};
  s.program_lines = lines;
  s.edges.store(n + 1);
  s.ring_lock = 0;
  Announce(s);
}

}  // namespace modem_lines
