#pragma once
// A result file (--json FILE) that a script finds whole or not at all: the
// text goes to a temporary file beside it, in the same directory, which is
// renamed over it once complete. A run that ends without committing leaves
// the file as it was.

#include <fstream>
#include <string>

namespace app {

class ResultFile {
 public:
  // Creates the temporary file now, so that a directory that cannot take it
  // fails before the run does. `unique` tells this process's temporary file
  // from another's (the process id). Throws PlatformError naming the file.
  ResultFile(std::string path, const std::string& unique);
  // Removes the temporary file unless committed.
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  const std::string& path() const { return path_; }

  // Writes `text` and puts it in place. Throws PlatformError naming the file.
  void Commit(const std::string& text);

 private:
  std::string path_;
  std::string temporary_;
  std::ofstream out_;
  bool committed_ = false;
};

}  // namespace app
