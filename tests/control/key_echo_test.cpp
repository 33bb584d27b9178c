// When a typed key reaches the screen: at once, but a paste once at its end.

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace {

using namespace std::chrono_literals;

// The first row of the transmit window, trimmed.
std::string TxRow(const platform::VideoMemory& video) {
  std::string row;
  for (int c = 1; c <= 80; ++c) row += static_cast<char>(platform::CellChar(video.At(15, c)));
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(KeyEcho, AKeyIsDrawnBeforeThePortIsLookedAtAgain) {
  fake::Rig rig;
  rig.Start();
  rig.world.TypeAt(1s, "a");
  rig.world.TypeAt(2s, "b");
  int looks_at_last_paint = 0;
  std::vector<int> looks_before_echo;
  rig.world.presenter.on_present = [&](const platform::VideoMemory& video) {
    const std::string row = TxRow(video);
    if ((row == "a" || row == "ab") && looks_before_echo.size() < row.size()) {
      looks_before_echo.push_back(rig.world.port.looks - looks_at_last_paint);
    }
    looks_at_last_paint = rig.world.port.looks;
  };
  rig.RunUntil(3s);
  // The pass that takes the key looks at the port once, before the keyboard.
  EXPECT_EQ(looks_before_echo, (std::vector<int>{1, 1}));
}

TEST(KeyEcho, KeysTypedAtOnceAreDrawnOnceAtTheirEnd) {
  fake::Rig rig;
  rig.Start();
  rig.world.TypeAt(1s, "abc");
  rig.RunUntil(2s);
  const auto& rows = rig.world.presenter.tx_row_history;
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const std::string& r) { return r.starts_with("a "); }),
            0);
  EXPECT_EQ(rig.RowTrimmed(15), "abc");
}

}  // namespace
