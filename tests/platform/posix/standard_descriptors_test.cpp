// Closed standard descriptors come back on /dev/null, in a child process so the
// test's own stay as they are; open ones are left alone.

#include "platform/posix/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace posix {
namespace {

bool IsDevNull(int fd) {
  struct stat info {};
  struct stat null {};
  return ::fstat(fd, &info) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == null.st_rdev;
}

// In a child: closes `closed`, puts a pipe on the others, runs the function and
// then opens a file, which must not take a standard number. Its exit status
// says which check failed (0 when none).
int Child(const std::vector<int>& closed) {
  int fds[2];
  if (::pipe(fds) != 0) return 10;
  for (int fd = 0; fd <= 2; ++fd) ::dup2(fds[1], fd);
  ::close(fds[0]);
  ::close(fds[1]);
  for (int fd : closed) ::close(fd);
  if (!OpenClosedStandardDescriptors()) return 11;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    if (IsDevNull(fd) != was_closed) return 20 + fd;
  }
  const int next = ::open("/dev/null", O_RDONLY);
  return next > 2 ? 0 : 30;
}

TEST(StandardDescriptors, ClosedOnesOpenOnDevNullOpenOnesStay) {
  const std::vector<std::vector<int>> kClosed = {{}, {0}, {1}, {2}, {0, 2}, {1, 2}, {0, 1, 2}};
  for (const auto& closed : kClosed) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(Child(closed));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed " << closed.size() << " starting with "
                                      << (closed.empty() ? -1 : closed.front());
  }
}

}  // namespace
}  // namespace posix
