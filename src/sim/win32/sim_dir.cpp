/*
 * Settles where channel directories live, creates them and checks that they belong to the current
 * user. PrepareChannelDir checks the name before it becomes part of a path, then puts the base and
 * the channel directory through the same create-and-inspect step. The base goes first because
 * CreateDirectoryW makes only the last component of a path.
 */
#include "sim/win32/sim_dir.h"

#include <aclapi.h>
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "os/win32/system_text.h"
#include "platform/errors.h"
#include "sim/names.h"

namespace sim {

namespace {

// Whether `path` is owned by the user this program runs as.
bool OwnedByMe(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // owner points into this block, so it must not be freed before the last comparison below.
  std::unique_ptr<void, decltype(&LocalFree)> hold(descriptor, &LocalFree);
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  std::unique_ptr<void, decltype(&CloseHandle)> hold_token(token, &CloseHandle);
  // The SID is stored behind the TOKEN_USER that points to it; a SID takes at most 68 bytes, so
  // both fit.
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return false;
  PSID me = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  if (EqualSid(owner, me)) return true;
  // Files an administrator makes are owned by the Administrators group.
  BOOL member = FALSE;
  // The null token means the caller's own, and only an enabled group counts: an administrator
  // running without elevation does not pass here.
  return IsWellKnownSid(owner, WinBuiltinAdministratorsSid) &&
         CheckTokenMembership(nullptr, owner, &member) && member;
}

void EnsurePrivateDir(const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  // An existing name is accepted for now; it may be a file, a link or another user's directory, so
  // the checks below run in either case.
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    throw platform::PlatformError("cannot create the simulator directory " + path + ": " +
                                  win32::SystemMessage(GetLastError()) +
                                  "; set LINKCHK_SIM_DIR to a directory you can write");
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  std::string problem;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    problem = "cannot be read (" + win32::SystemMessage(GetLastError()) + ")";
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    problem = "is not a directory";
  } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A junction has the directory attribute too and would pass the test above, so it needs its
    // own.
    problem = "is a link or junction";
  } else if (!OwnedByMe(wide)) {
    problem = "belongs to another user";
  }
  if (!problem.empty()) {
    throw platform::PlatformError("the simulator directory " + path + " " + problem +
                                  "; remove it, or set LINKCHK_SIM_DIR to a private directory");
  }
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

// LINKCHK_SIM_DIR is used as it stands, while the other two get a subdirectory:
// LOCALAPPDATA=D:\data gives D:\data\linkchk. An empty variable counts as unset.
std::string SimBaseDir() {
  if (std::string dir = Environment("LINKCHK_SIM_DIR"); !dir.empty()) return dir;
  if (std::string local = Environment("LOCALAPPDATA"); !local.empty()) return local + "\\linkchk";
  return Environment("TEMP") + "\\linkchk";
}

std::string PrepareChannelDir(const std::string& channel) {
  CheckName("channel", channel);
  const std::string base = SimBaseDir();
  EnsurePrivateDir(base);
  const std::string path = base + "\\" + channel;
  EnsurePrivateDir(path);
  return path;
}

}  // namespace sim
