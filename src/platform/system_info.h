// Facts about the machine and the running program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vidora {

/// Logical processors available to this process, when the system tells.
[[nodiscard]] std::optional<unsigned> logical_processor_count();
/// Total physical memory in bytes, when the system tells.
[[nodiscard]] std::optional<std::uint64_t> total_physical_memory();
/// The system's folder for temporary files.
[[nodiscard]] std::filesystem::path temp_directory();
/// The full path of the running executable, when the system tells; after
/// its file was replaced by another of the same name, the new file's.
[[nodiscard]] std::optional<std::filesystem::path> executable_path();
/// An environment variable, or nothing when it is unset.
[[nodiscard]] std::optional<std::string> environment_variable(const std::string& name);
/// ".exe" on Windows, empty elsewhere.
[[nodiscard]] std::string_view executable_suffix();

}  // namespace vidora
