#include <windows.h>

#include <algorithm>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/windows/object_handle.hpp>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "errors/system_error_text.h"
#include "files/wide_text.h"
#include "loop/asio.h"
#include "vlc/process.h"
#include "vlc/windows_command_line.h"

namespace corvane {

namespace {

std::string start_failure(const std::string& path, DWORD error) {
  return "Cannot start " + path + ": " + system_error_text(error) + ".";
}

bool is_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A handle closed on every path.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : _handle(is_handle(handle) ? handle : nullptr) {}
  ~OwnedHandle() {
    if (_handle != nullptr) CloseHandle(_handle);
  }
  OwnedHandle(OwnedHandle&& other) noexcept : _handle(std::exchange(other._handle, nullptr)) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return _handle; }

 private:
  HANDLE _handle;
};

// An inheritable copy of this process's standard stream `which`; none when
// the process has no such stream.
OwnedHandle inheritable_copy(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!is_handle(handle) ||
      !DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return OwnedHandle();
  }
  return OwnedHandle(copy);
}

// The child's standard streams, as handles of their own that it may
// inherit; `owned` holds each of them once.
struct ChildStreams {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  std::vector<OwnedHandle> owned;

  HANDLE keep(OwnedHandle handle) {
    const HANDLE raw = handle.get();
    if (raw != nullptr) owned.push_back(std::move(handle));
    return raw;
  }
};

ChildStreams child_streams(bool inherit_output, const std::string& path) {
  ChildStreams streams;
  streams.input = streams.keep(inheritable_copy(STD_INPUT_HANDLE));
  if (inherit_output) {
    streams.output = streams.keep(inheritable_copy(STD_OUTPUT_HANDLE));
    streams.error = streams.keep(inheritable_copy(STD_ERROR_HANDLE));
    return streams;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle null(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr));
  if (null.get() == nullptr) throw Error(start_failure(path, GetLastError()));
  streams.output = streams.error = streams.keep(std::move(null));
  return streams;
}

// The attribute that lets the child inherit the given handles and no
// other, not even one that another thread made inheritable meanwhile (a
// library's socket, say, that a long-running child would keep open).
class InheritedHandles {
 public:
  InheritedHandles(const std::vector<OwnedHandle>& handles, const std::string& path) {
    for (const OwnedHandle& h : handles) _handles.push_back(h.get());
    if (_handles.empty()) return;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    _buffer.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      throw Error(start_failure(path, GetLastError()));
    }
    _initialised = true;
    if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, _handles.data(),
                                   _handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      throw Error(start_failure(path, GetLastError()));
    }
  }
  ~InheritedHandles() {
    if (_initialised) DeleteProcThreadAttributeList(list());
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  // The attribute list; none when there is nothing to inherit.
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return _buffer.empty() ? nullptr
                           : reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(_buffer.data());
  }

 private:
  std::vector<HANDLE> _handles;
  std::vector<std::byte> _buffer;
  bool _initialised = false;
};

// The name of an environment entry "name=value"; the hidden entries that
// hold each drive's folder ("=C:=C:\Media") begin with '='.
std::wstring_view name_of(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

// Windows compares variable names without regard to case.
int compare_names(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE);
}

std::vector<std::wstring> current_environment() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += entries.back().size() + 1) {
    entries.emplace_back(entry);
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

// This process's environment with the variables of `defaults` that it does
// not set, as the block that CreateProcessW takes: each "name=value" ended
// by a zero, and one more zero at the end. The system keeps the block in
// order of the names, and programs may count on that.
std::wstring environment_block(const ChildProcess::Environment& defaults) {
  std::vector<std::wstring> entries = current_environment();
  for (const auto& [name, value] : defaults) {
    const std::wstring wide_name = wide_text(name);
    const auto same = [&](const std::wstring& e) {
      return compare_names(name_of(e), wide_name) == CSTR_EQUAL;
    };
    if (std::any_of(entries.begin(), entries.end(), same)) continue;
    const auto after = [&](const std::wstring& e) {
      return !e.starts_with(L'=') && compare_names(name_of(e), wide_name) == CSTR_GREATER_THAN;
    };
    entries.insert(std::find_if(entries.begin(), entries.end(), after),
                   wide_name + L"=" + wide_text(value));
  }
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

}  // namespace

class ChildProcess::Impl {
 public:
  Impl(asio::any_io_executor executor, const std::vector<std::string>& arguments,
       bool inherit_output, const Environment& defaults)
      : _process(executor) {
    if (arguments.empty()) throw ValueError("Cannot start a program from an empty argument list.");
    const std::string& path = arguments.front();

    ChildStreams streams = child_streams(inherit_output, path);
    InheritedHandles inherited(streams.owned, path);
    const bool extended = inherited.list() != nullptr;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = extended ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams.input;
    startup.StartupInfo.hStdOutput = streams.output;
    startup.StartupInfo.hStdError = streams.error;
    startup.lpAttributeList = inherited.list();

    // The path is given apart, so that the system neither searches for the
    // program nor reads its name from the command line.
    const std::wstring application = wide_path(path);
    std::wstring command_line = wide_text(windows_command_line(arguments));
    std::wstring environment = environment_block(defaults);
    // Without a console of its own the child also stays out of this one's
    // Ctrl+C: when VLC ends is this program's decision.
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                        (extended ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, extended, flags,
                        environment.data(), nullptr, &startup.StartupInfo, &process)) {
      throw Error(start_failure(path, GetLastError()));
    }
    CloseHandle(process.hThread);
    _pid = static_cast<int>(process.dwProcessId);
    // The process handle becomes signalled when the child ends, which lets
    // the event loop wait for it.
    _process.assign(process.hProcess);
  }

  int pid() const { return _pid; }

  asio::awaitable<void> wait() {
    if (_ended) co_return;
    co_await _process.async_wait(asio::use_awaitable);
    DWORD code = 0;
    if (GetExitCodeProcess(_process.native_handle(), &code)) _code = code;
    _ended = true;
  }

  std::string ended_how() const {
    return _code == 0 ? "" : "it exited with status " + std::to_string(_code);
  }

  void end() {
    if (!_ended) TerminateProcess(_process.native_handle(), 1);
  }

 private:
  asio::windows::object_handle _process;
  int _pid = 0;
  unsigned long _code = 0;
  bool _ended = false;
};

ChildProcess::ChildProcess(asio::any_io_executor executor,
                           const std::vector<std::string>& arguments, bool inherit_output,
                           const Environment& defaults)
    : _impl(std::make_unique<Impl>(std::move(executor), arguments, inherit_output, defaults)) {}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

ChildProcess::~ChildProcess() = default;

int ChildProcess::pid() const { return _impl->pid(); }

asio::awaitable<void> ChildProcess::wait() { return _impl->wait(); }

std::string ChildProcess::ended_how() const { return _impl->ended_how(); }

void ChildProcess::end() { _impl->end(); }

}  // namespace corvane
