#include "tests/support/game_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test {

TempFolder::TempFolder() {
  char pattern[] = "/tmp/kobal-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  // Without a folder of its own a test could only write (and remove) elsewhere: stop instead.
  if (!made) {
    std::perror("mkdtemp");
    std::abort();
  }
  m_path = made;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(m_path, ignored);
}

void TempFolder::Write(const std::string& name, const Bytes& bytes) const {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path(), ignored);
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::Write(const std::string& name, const std::string& text) const {
  Write(name, Bytes(text.begin(), text.end()));
}

Bytes TempFolder::Read(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes LiteralContainer(const Bytes& content) {
  Bytes stream;
  for (std::size_t i = 0; i < content.size(); i += 8) {
    const std::size_t n = std::min<std::size_t>(8, content.size() - i);
    stream.push_back(static_cast<std::uint8_t>((1u << n) - 1));
    stream.insert(stream.end(), content.begin() + static_cast<std::ptrdiff_t>(i),
                  content.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  Bytes out = Dword(static_cast<std::uint32_t>(8 + stream.size()));
  const Bytes length = Dword(static_cast<std::uint32_t>(content.size()));
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

namespace {
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}
}  // namespace

RunResult RunKobal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& folder) {
  TempFolder scratch;
  std::string command = "env";
  auto add = [&command](const std::string& word) {
    command += ' ';
    command += Quote(word);
  };
  if (!folder.empty()) {
    command += " -C";
    add(folder);
  }
  // Each run has per-user folders of its own, so runs in parallel never share the instance
  // lock (without a configuration every game has the same one) and never touch the real home.
  // The caller's own settings come later and win.
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    mkdir((scratch / name).c_str(), 0700);
    add(std::string(name) + "=" + (scratch / name));
  }
  for (const std::string& e : env) add(e);
  add(std::string(KOBAL_BUILD_DIR) + "/kobal");
  for (const std::string& a : args) add(a);
  command += " </dev/null >/dev/null 2>";
  command += Quote(scratch / "err");
  const int raw = std::system(command.c_str());
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const Bytes err = scratch.Read("err");
  result.err.assign(err.begin(), err.end());
  std::istringstream lines(result.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("box ", 0) == 0) result.boxes.push_back(line);
  }
  return result;
}

}  // namespace test
