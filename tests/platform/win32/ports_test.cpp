// COM port names, the port list and what an unusable port says. Under wine,
// COM1 to COM4 are mapped to links in the test prefix that no pty stands
// behind here, so nothing is ever opened on a device.

#include "platform/win32/ports.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/win32/com_port.h"

namespace {

TEST(ComDevicePath, ReachesEveryComNumber) {
  const struct {
    const char* name;
    const wchar_t* path;
  } cases[] = {
      {"COM1", L"\\\\.\\COM1"},        {"com7", L"\\\\.\\COM7"}, {"COM12", L"\\\\.\\COM12"},
      {"\\\\.\\COM3", L"\\\\.\\COM3"}, {"COMX", L"COMX"},        {"COM", L"COM"},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::ComDevicePath(c.name), c.path) << c.name;
}

TEST(FormatComPortList, OneLineAPortAndHowToUseAHighNumber) {
  EXPECT_EQ(win32::FormatComPortList({}), "no serial ports found\n");
  EXPECT_EQ(win32::FormatComPortList({{"COM1", "\\Device\\Serial0"}}),
            "COM1    \\Device\\Serial0\n");
  EXPECT_EQ(win32::FormatComPortList({{"COM1", "\\Device\\Serial0"}, {"COM12", "\\Device\\VCP0"}}),
            "COM1    \\Device\\Serial0\n"
            "COM12   \\Device\\VCP0\n"
            "A port above COM4 stands for a COM port with --device, for example:"
            " linkchk --device COM7 /1\n");
}

TEST(ComPortPresence, DeviceStandsForTheSelectedPortOnly) {
  win32::ComPortPresence presence(2, std::string("COM7"));
  EXPECT_EQ(presence.PortName(1), "COM1");
  EXPECT_EQ(presence.PortName(2), "COM7");
  win32::ComPortPresence plain(1, std::nullopt);
  EXPECT_EQ(plain.PortName(3), "COM3");
  EXPECT_FALSE(plain.Present(99));
}

TEST(ComPort, AMissingPortSaysWhereToLook) {
  try {
    win32::ComPort port("COM99");
    FAIL() << "COM99 opened";
  } catch (const platform::PlatformError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("COM99"), std::string::npos) << message;
    EXPECT_NE(message.find("--list-ports"), std::string::npos) << message;
    EXPECT_NE(message.find("Device Manager"), std::string::npos) << message;
  }
}

}  // namespace
