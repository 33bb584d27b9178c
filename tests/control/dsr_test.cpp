// Data Set Ready steers reception: nothing is read while it is on, and what
// waited is read in the first pass after it goes off, whether or not the port
// can report the change.

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace {

using namespace std::chrono_literals;

TEST(Dsr, BytesWaitWhileItIsOnAndAreReadOnceItGoesOff) {
  for (const bool needs_polling : {false, true}) {
    for (const auto until : {990ms, 1010ms}) {
      SCOPED_TRACE(testing::Message()
                   << "polling " << needs_polling << ", until " << until.count() << " ms");
      fake::Rig rig("/1", /*ignore_dsr=*/false);
      rig.Start();
      rig.world.port.dsr_needs_polling = needs_polling;
      rig.world.port.dsr = [](platform::TimePoint t) { return t < 1s; };
      rig.world.KeyAt(0ms, fake::F(4));
      rig.world.ReceiveAt(300ms, "waited");
      rig.RunUntil(until);
      EXPECT_EQ(rig.RowTrimmed(2), until < 1s ? "" : "waited");
    }
  }
}

}  // namespace
