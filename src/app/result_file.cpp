/*
 * Stages a result in a hidden sibling file. The constructor opens it, Commit fills it and renames
 * it, and the destructor deletes it unless committed_ was set, so a Commit that throws leaves the
 * cleanup to the destructor.
 */
#include "app/result_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/errors.h"

namespace app {

namespace {

std::string Reason() {
  return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
}

}  // namespace

ResultFile::ResultFile(std::string path, const std::string& unique) : path_(std::move(path)) {
  const std::filesystem::path target(path_);
  std::string name(1, '.');
  // For the path out/run.json and a unique part of 42 this gives out/.run.json.42.tmp.
  name.append(target.filename().string()).append(1, '.').append(unique).append(".tmp");
  temporary_ = (target.parent_path() / name).string();
  errno = 0;
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    throw platform::PlatformError("cannot write the results to " + path_ + Reason() +
                                  "; choose a directory you may write in with --json");
  }
}

ResultFile::~ResultFile() {
  if (committed_) return;
  out_.close();
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void ResultFile::Commit(const std::string& text) {
  errno = 0;
  out_ << text;
  // Closing flushes the buffer, so a full disk shows in the stream state tested next, before the
  // rename can replace the old file.
  out_.close();
  if (!out_) throw platform::PlatformError("cannot write the results to " + path_ + Reason());
  std::error_code error;
  std::filesystem::rename(temporary_, path_, error);
  if (error) {
    throw platform::PlatformError("cannot put the results in place as " + path_ + ": " +
                                  error.message());
  }
  committed_ = true;
}

}  // namespace app
