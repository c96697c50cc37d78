// A stand-in for VLC in the Windows tests of starting a program.
//
// It writes its arguments, as the system's own rule splits its command line
// (CommandLineToArgvW), one per line in UTF-8, to the file named by
// FAKE_VLC_ARGS_FILE; the file appears whole, once written. It writes the
// line "stdout" to its standard output and "stderr" to its standard error,
// then ends with status 0 after FAKE_VLC_STAY_SECONDS seconds (default 0),
// unless it is ended before.

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

std::string utf8_text(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), length, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

std::wstring variable(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length == 0 || length >= 32768 ? std::wstring() : std::wstring(value, length);
}

void write_all(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool write_arguments(const std::wstring& path) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  std::string text;
  for (int i = 0; i < count; ++i) text += utf8_text(arguments[i]) + "\n";
  LocalFree(arguments);
  // Written under another name first, so that a reader never sees half of it.
  const std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  write_all(file, text);
  CloseHandle(file);
  return MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

int main() {
  const std::wstring path = variable(L"FAKE_VLC_ARGS_FILE");
  if (!path.empty() && !write_arguments(path)) return 2;
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), "stdout\n");
  write_all(GetStdHandle(STD_ERROR_HANDLE), "stderr\n");
  const std::wstring stay = variable(L"FAKE_VLC_STAY_SECONDS");
  if (!stay.empty()) Sleep(static_cast<DWORD>(std::wcstoul(stay.c_str(), nullptr, 10)) * 1000);
  return 0;
}
