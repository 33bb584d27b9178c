// Listening to a station and acting on it from outside: every listener hears
// every event in order, none can drop another, and posted work runs on the
// main loop's next pass, never inside a send.

#include <gtest/gtest.h>

#include <variant>

#include "radio/radio.h"
#include "support/fake_platform.h"

namespace {

using namespace std::chrono_literals;
namespace ev = control::event;

std::string NameOf(const control::StationEvent& e) {
  return std::visit(control::Overloaded{
                        [](const ev::MessageQueued&) { return "queued"; },
                        [](const ev::SendBegins&) { return "begins"; },
                        [](const ev::SendEnds&) { return "ends"; },
                        [](const ev::MessageSent& s) {
                          return s.kind == control::SendKind::kFrame ? "frame sent" : "other sent";
                        },
                        [](const ev::TimedOut&) { return "time-out"; },
                        [](const auto&) { return ""; },
                    },
                    e);
}

TEST(StationEvents, EveryListenerHearsEveryEventInOrder) {
  fake::Rig rig{"/1", /*ignore_dsr=*/false};
  rig.Start();
  std::vector<std::string> first, second, late;
  rig.station.Listen([&](const control::StationEvent& e) {
    if (const std::string name = NameOf(e); !name.empty()) first.push_back(name);
  });
  rig.station.Listen([&](const control::StationEvent& e) {
    if (const std::string name = NameOf(e); name.empty()) return;
    second.push_back(NameOf(e));
    // One added while an event is raised hears the ones after it, not it.
    if (second.size() == 1) {
      rig.station.Listen([&](const control::StationEvent& later) {
        if (const std::string later_name = NameOf(later); !later_name.empty()) {
          late.push_back(later_name);
        }
      });
    }
  });
  rig.world.TypeAt(0s, "hi\r");
  rig.RunUntil(40s);  // nobody answers: five sends, then the time-out

  std::vector<std::string> want = {"queued"};
  for (int i = 0; i < 5; ++i) want.insert(want.end(), {"begins", "ends", "frame sent"});
  want.push_back("time-out");
  EXPECT_EQ(first, want);
  EXPECT_EQ(second, want);
  EXPECT_EQ(late, std::vector<std::string>(want.begin() + 1, want.end()));
}

TEST(StationEvents, PostedWorkRunsOnTheNextPassOutsideAnySend) {
  fake::Rig rig;
  rig.Start();
  std::vector<std::string> ran;
  // Posted from inside the send: it waits until the send is over.
  rig.station.Listen(control::On<ev::SendBegins>([&](const auto&) {
    rig.station.Post([&](control::Station& s) {
      ran.push_back("first, sends " + std::to_string(s.sends_in_progress));
    });
    rig.station.Post([&](control::Station& s) {
      ran.push_back("second");
      s.state.TxLine = "posted";
      radio::QueueMessage(s);
    });
  }));
  rig.world.TypeAt(0s, "typed\r");
  rig.RunUntil(3s);
  ASSERT_GE(ran.size(), 2u);
  EXPECT_EQ(ran[0], "first, sends 0");
  EXPECT_EQ(ran[1], "second");
  EXPECT_EQ(rig.station.state.QueueCount, 2) << "the posted message waits behind the typed one";
}

}  // namespace
