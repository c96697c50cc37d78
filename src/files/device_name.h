#ifndef CORVANE_FILES_DEVICE_NAME_H_
#define CORVANE_FILES_DEVICE_NAME_H_

#include <string_view>

namespace corvane {

// The Windows device that the file name `name` (its last path component)
// stands for, or empty when it stands for none. Windows opens the device,
// not a file, for CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 in any
// mix of capitals, alone or followed by any extension ("nul.mp4",
// "COM1.tar.gz") and with spaces before the first dot ("CON .mp4"); such a
// file cannot be played there. The answer is a view of `name` (as written)
// and is the same on every system. Never fails.
std::string_view windows_device_name(std::string_view name);

}  // namespace corvane

#endif  // CORVANE_FILES_DEVICE_NAME_H_
