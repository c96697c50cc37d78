#ifndef CORVANE_TESTING_EMULATION_H_
#define CORVANE_TESTING_EMULATION_H_

namespace corvane::testing {

// True when the tests run under an emulator of another processor, as the
// cross builds' tests do (the arm64 build's under qemu-user): the test
// runner then sets CORVANE_TEST_EMULATOR to the emulator's path. False when
// the variable is unset or empty, as on the target machine itself.
bool under_emulation();

// Why a start that fails in the exec of the new program cannot be seen as
// failed under qemu-user, for the tests that check it to skip with.
inline constexpr const char* kExecErrorsUnderEmulation =
    "under qemu-user the CLONE_VFORK child of posix_spawn runs as a plain fork, so the "
    "exec's error never reaches the parent";

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_EMULATION_H_
