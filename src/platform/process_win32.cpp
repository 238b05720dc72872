// Windows processes: CreateProcessW with a quoted command line, anonymous
// pipes, and an explicit list of the handles the child may inherit (the
// Windows counterpart of close-on-exec), so that concurrent children never
// keep each other's pipes open.
//
// Every child runs in a job object of its own, assigned while the child is
// still suspended, so that nothing it starts can escape before: terminating
// the job ends the child with everything it started, which ending the child
// alone would not. A child that ends with the program has a job that kills
// its processes when its last handle closes; the program holds that handle,
// and the system closes it however the program ends.
#include <windows.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/detached_thread.h"
#include "platform/process.h"
#include "platform/win32_text.h"

namespace vidora {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Quotes one argument the way CommandLineToArgvW and the C runtime read it
// back: backslashes are literal unless they precede a quotation mark.
void append_quoted(std::wstring& command_line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    command_line += arg;
    return;
  }
  command_line += L'"';
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      command_line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      command_line.append(backslashes * 2 + 1, L'\\');
    } else {
      command_line.append(backslashes, L'\\');
    }
    command_line += *it;
  }
  command_line += L'"';
}

std::expected<UniqueHandle, SystemError> open_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE handle = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_system_error());
  return UniqueHandle(handle);
}

struct PipeEnds {
  UniqueHandle parent_read;
  UniqueHandle child_write;
};

std::expected<PipeEnds, SystemError> make_output_pipe() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) {
    return std::unexpected(last_system_error());
  }
  PipeEnds ends{UniqueHandle(read_end), UniqueHandle(write_end)};
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  return ends;
}

}  // namespace

struct PipeReader::Impl {
  UniqueHandle handle;
};

PipeReader::PipeReader() = default;
PipeReader::PipeReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeReader::PipeReader(PipeReader&&) noexcept = default;
PipeReader& PipeReader::operator=(PipeReader&&) noexcept = default;
PipeReader::~PipeReader() = default;

bool PipeReader::is_open() const { return impl_ && impl_->handle; }

std::expected<std::size_t, SystemError> PipeReader::read(char* buffer, std::size_t size) {
  if (!is_open()) return 0;
  DWORD count = 0;
  if (!::ReadFile(impl_->handle.get(), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE) return 0;  // the child closed its end
    return std::unexpected(SystemError{static_cast<int>(error)});
  }
  return static_cast<std::size_t>(count);
}

struct Process::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  UniqueHandle process;
  UniqueHandle job;
  bool job_kills_on_close = false;
  UniqueHandle output;
  UniqueHandle error;
};

Process::Impl::~Impl() {
  if (!job_kills_on_close || ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return;
  // Closing a kill-on-close job would end the child now. A Process dropped
  // unwaited leaves its child running instead, so the job is held until the
  // child ends: detached, it lives as long as the child.
  // Without a thread the job goes now, and the child with it.
  static_cast<void>(start_detached_thread([process = std::move(process), job = std::move(job)] {
    ::WaitForSingleObject(process.get(), INFINITE);
  }));
}

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

namespace {

// A job for one child. With kEndsWithProgram its processes die when the
// job's last handle closes. Children of the child stay in it: our jobs do
// not let them break away, so that terminating the job ends them too.
std::expected<UniqueHandle, SystemError> make_job(ChildLifetime lifetime) {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return std::unexpected(last_system_error());
  if (lifetime != ChildLifetime::kOutlivesProgram) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
      return std::unexpected(last_system_error());
    }
  }
  return job;
}

// An inheritable copy of the program's own standard handle `standard`: the
// handle list takes only inheritable handles. A windowed program may have
// no such handle at all; its children then get the null device.
std::expected<UniqueHandle, SystemError> inheritable_standard(DWORD standard, DWORD access) {
  HANDLE own = ::GetStdHandle(standard);
  HANDLE copy = nullptr;
  if (own != nullptr && own != INVALID_HANDLE_VALUE &&
      ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
    return UniqueHandle(copy);
  }
  return open_null(access);
}

}  // namespace

std::expected<Process, SystemError> Process::start(const std::string& program,
                                                   std::span<const std::string> args,
                                                   const ProcessOptions& options) {
  std::wstring command_line;
  append_quoted(command_line, win32::widen(program));
  for (const std::string& arg : args) {
    command_line += L' ';
    append_quoted(command_line, win32::widen(arg));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  std::vector<HANDLE> inherited;
  UniqueHandle input_handle, output_held, error_held;
  PipeEnds output_pipe, error_pipe;

  switch (options.input) {
    case InputMode::kEmpty: {
      auto null = open_null(GENERIC_READ);
      if (!null) return std::unexpected(null.error());
      input_handle = std::move(*null);
      startup.StartupInfo.hStdInput = input_handle.get();
      break;
    }
    case InputMode::kInherit:
    case InputMode::kInvalid: {
      auto own = inheritable_standard(STD_INPUT_HANDLE, GENERIC_READ);
      if (!own) return std::unexpected(own.error());
      input_handle = std::move(*own);
      startup.StartupInfo.hStdInput = input_handle.get();
      break;
    }
    case InputMode::kClosed:
      // Not a null handle: a console program given one may be handed the
      // console's input in its place, and then waits for keys forever.
      startup.StartupInfo.hStdInput = INVALID_HANDLE_VALUE;
      break;
  }
  auto route = [&](OutputMode mode, DWORD standard, PipeEnds& pipe, UniqueHandle& held,
                   HANDLE& target) -> std::expected<void, SystemError> {
    switch (mode) {
      case OutputMode::kPipe: {
        auto made = make_output_pipe();
        if (!made) return std::unexpected(made.error());
        pipe = std::move(*made);
        target = pipe.child_write.get();
        break;
      }
      case OutputMode::kDiscard: {
        auto null = open_null(GENERIC_WRITE);
        if (!null) return std::unexpected(null.error());
        held = std::move(*null);
        target = held.get();
        break;
      }
      case OutputMode::kInherit:
      case OutputMode::kInvalid: {
        auto own = inheritable_standard(standard, GENERIC_WRITE);
        if (!own) return std::unexpected(own.error());
        held = std::move(*own);
        target = held.get();
        break;
      }
    }
    return {};
  };
  if (auto routed = route(options.output, STD_OUTPUT_HANDLE, output_pipe, output_held,
                          startup.StartupInfo.hStdOutput);
      !routed) {
    return std::unexpected(routed.error());
  }
  if (auto routed = route(options.error, STD_ERROR_HANDLE, error_pipe, error_held,
                          startup.StartupInfo.hStdError);
      !routed) {
    return std::unexpected(routed.error());
  }
  for (HANDLE handle : {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput,
                        startup.StartupInfo.hStdError}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) inherited.push_back(handle);
  }

  SIZE_T attribute_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
  std::vector<char> attribute_storage(attribute_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size)) {
    return std::unexpected(last_system_error());
  }
  struct AttributeListDeleter {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~AttributeListDeleter() { ::DeleteProcThreadAttributeList(list); }
  } attribute_guard{attributes};
  if (!inherited.empty() && !::UpdateProcThreadAttribute(
                                attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return std::unexpected(last_system_error());
  }
  startup.lpAttributeList = attributes;

  auto job = make_job(options.lifetime);
  if (!job) return std::unexpected(job.error());

  // Suspended until it is in its job, so that it starts nothing outside it.
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
  if (options.console == ConsoleWindow::kHidden) flags |= CREATE_NO_WINDOW;
  PROCESS_INFORMATION info{};
  auto create = [&](DWORD extra_flags) {
    return ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, !inherited.empty(),
                            flags | extra_flags, nullptr, nullptr, &startup.StartupInfo, &info);
  };
  bool created = false;
  if (options.lifetime == ChildLifetime::kOutlivesProgram) {
    // A child meant to outlive the program leaves the job the program runs
    // in, if any, where that job allows it: a launcher's kill-on-close job
    // would otherwise end it with the program. Where it does not, the
    // attempt is refused and the child stays in that job.
    created = create(CREATE_BREAKAWAY_FROM_JOB);
    if (!created && ::GetLastError() == ERROR_ACCESS_DENIED) created = create(0);
  } else {
    created = create(0);
  }
  if (!created) return std::unexpected(last_system_error());
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  if (!::AssignProcessToJobObject(job->get(), process.get())) {
    SystemError error = last_system_error();
    ::TerminateProcess(process.get(), 1);
    return std::unexpected(error);
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    SystemError error = last_system_error();
    ::TerminateJobObject(job->get(), 1);
    return std::unexpected(error);
  }

  auto impl = std::make_unique<Impl>();
  impl->process = std::move(process);
  impl->job = std::move(*job);
  impl->job_kills_on_close = options.lifetime != ChildLifetime::kOutlivesProgram;
  impl->output = std::move(output_pipe.parent_read);
  impl->error = std::move(error_pipe.parent_read);
  return Process(std::move(impl));
}

PipeReader Process::take_output() {
  auto reader = std::make_unique<PipeReader::Impl>();
  reader->handle = std::move(impl_->output);
  return PipeReader(std::move(reader));
}

PipeReader Process::take_error() {
  auto reader = std::make_unique<PipeReader::Impl>();
  reader->handle = std::move(impl_->error);
  return PipeReader(std::move(reader));
}

std::expected<void, SystemError> Process::collect_output(std::string& output, std::string& error) {
  // Anonymous pipes cannot be polled: the error pipe is drained on a thread
  // of its own while this thread drains the output pipe.
  auto drain = [](PipeReader pipe, std::string& text) -> std::expected<void, SystemError> {
    char buffer[65536];
    while (true) {
      auto count = pipe.read(buffer, sizeof buffer);
      if (!count) return std::unexpected(count.error());
      if (*count == 0) return {};
      text.append(buffer, *count);
    }
  };
  std::expected<void, SystemError> error_result;
  std::thread error_thread(
      [&, pipe = take_error()]() mutable { error_result = drain(std::move(pipe), error); });
  auto output_result = drain(take_output(), output);
  error_thread.join();
  if (!output_result) return output_result;
  return error_result;
}

std::expected<int, SystemError> Process::wait() {
  if (::WaitForSingleObject(impl_->process.get(), INFINITE) == WAIT_FAILED) {
    return std::unexpected(last_system_error());
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(impl_->process.get(), &code)) {
    return std::unexpected(last_system_error());
  }
  return static_cast<int>(code);
}

// The whole job: the child's own children end with it.
void Process::terminate() { ::TerminateJobObject(impl_->job.get(), 1); }

}  // namespace vidora
