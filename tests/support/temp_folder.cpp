#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace test {
namespace {
std::atomic<int> s_serial{0};  // folders made by this process so far
}  // namespace

TempFolder::TempFolder() {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  for (;;) {
    const std::filesystem::path p =
        base / ("kobal-test-" + std::to_string(getpid()) + "-" + std::to_string(s_serial++));
    if (std::filesystem::create_directory(p, ec)) {
      m_path = p.string();
      return;
    }
    if (ec) std::abort();
  }
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string TempFolder::File(std::string_view relative) const {
  return m_path + "/" + std::string(relative);
}

void TempFolder::Write(std::string_view relative, const std::vector<std::uint8_t>& bytes) const {
  const std::filesystem::path p = File(relative);
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::Write(std::string_view relative, std::string_view text) const {
  Write(relative, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> TempFolder::Read(std::string_view relative) const {
  std::ifstream in(File(relative), std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::Exists(std::string_view relative) const {
  std::error_code ec;
  return std::filesystem::exists(File(relative), ec);
}

}  // namespace test
