#include "platform/win32/log_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/errors.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogFile, AppendsLinesAndKeepsWhatWasThere) {
  const std::string path = testing::TempDir() + "linkchk-log-test.txt";
  std::remove(path.c_str());
  {
    win32::LogFile log(path);
    log.WriteLine("0.000 event start");
  }
  {
    win32::LogFile log(path);
    EXPECT_EQ(Contents(path), "0.000 event start\r\n");  // each line on disk at once
    log.WriteLine("1.500 event end");
  }
  EXPECT_EQ(Contents(path), "0.000 event start\r\n1.500 event end\r\n");
  std::remove(path.c_str());
}

TEST(LogFile, AFileThatCannotBeMadeIsNamed) {
  const std::string path = testing::TempDir() + "no-such-dir\\log.txt";
  try {
    win32::LogFile log(path);
    FAIL() << "opened " << path;
  } catch (const platform::PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open log file " + path), std::string::npos)
        << e.what();
  }
}

}  // namespace
