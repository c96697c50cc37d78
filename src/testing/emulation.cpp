/*
 * Tells tests whether they run emulated, reading the environment afresh on each call.
 */
#include "testing/emulation.h"

#include <cstdlib>

namespace corvane::testing {

bool under_emulation() {
  const char* emulator = std::getenv("CORVANE_TEST_EMULATOR");
  return emulator != nullptr && *emulator != '\0';
}

}  // namespace corvane::testing
