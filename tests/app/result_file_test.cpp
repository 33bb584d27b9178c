/*
 * Checks that a result file is replaced whole or left as it was: new text reaches the target only
 * through Commit, with a temporary file beside it until then. Each test starts with an old r.json
 * alone in its directory, so counting the entries tells whether the temporary file is there or
 * gone.
 */
#include "app/result_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/errors.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ResultFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("linkchk-result-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The unnamed stream closes at the end of this statement, so the text is in the file before a
    // test looks.
    std::ofstream(dir_ / "r.json") << "old";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t Files() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(ResultFileTest, WholeOrNotAtAll) {
  {
    ResultFile file((dir_ / "r.json").string(), "1");
    EXPECT_EQ(Files(), 2u);  // the temporary one beside it, from the start
    EXPECT_EQ(Read(dir_ / "r.json"), "old");
    file.Commit("{\"new\": 1}\n");
  }
  EXPECT_EQ(Read(dir_ / "r.json"), "{\"new\": 1}\n");
  EXPECT_EQ(Files(), 1u);
  // A run that never commits (a failure) leaves what was there.
  { ResultFile file((dir_ / "r.json").string(), "2"); }
  EXPECT_EQ(Read(dir_ / "r.json"), "{\"new\": 1}\n");
  EXPECT_EQ(Files(), 1u);
}

TEST_F(ResultFileTest, ADirectoryThatCannotTakeItFailsAtOnce) {
  const std::string path = (dir_ / "no-such" / "r.json").string();
  try {
    ResultFile file(path, "1");
    FAIL() << "no error";
  } catch (const platform::PlatformError& e) {
    // The message must name the path that was asked for, not only the temporary file's.
    EXPECT_NE(std::string(e.what()).find("cannot write the results to " + path), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace app
