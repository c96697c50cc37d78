/*
 * Runs a table of names through windows_device_name, pairing each with the expected device or with
 * an empty text for an ordinary file.
 */
#include "files/device_name.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WindowsDeviceNameTest, NamesTheDeviceWhateverTheCaseAndExtension) {
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"CON.mp4", "CON"},
      {"nul.mp4", "nul"},
      {"COM1.png", "COM1"},
      {"AUX", "AUX"},
      {"prn.jpg", "prn"},
      {"Com9.mkv", "Com9"},
      {"lpt1.tar.gz", "lpt1"},
      {"LPT9", "LPT9"},
      {"con .mp4", "con"},  // spaces before the dot do not help
      {"nUl.", "nUl"},
      // Names that only look alike are files.
      {"COM0.mp4", ""},
      {"COM10.mp4", ""},
      {"LPT.mp4", ""},
      {"console.mp4", ""},
      {"icon.mp4", ""},
      {"CON_1.mp4", ""},
      {"a.CON", ""},
      {".mp4", ""},
      {"", ""},
      {" CON.mp4", ""},
      {"COM\xC2\xB9.mp4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares characters, not pointers, so the capitals count: "nul.mp4" must give "nul", not
    // "NUL". An empty result equals the "" of the ordinary files.
    EXPECT_EQ(windows_device_name(c.name), c.device);
  }
}

}  // namespace
}  // namespace corvane
