// Test support: game folders on disk and runs of the kobal binary on them.
#pragma once

#include <string>
#include <vector>

#include "tests/support/script_builder.h"

namespace test {

// A fresh temporary folder, removed with its contents when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  // Writes a file, making the folders on its way.
  void Write(const std::string& name, const Bytes& bytes) const;
  void Write(const std::string& name, const std::string& text) const;
  Bytes Read(const std::string& name) const;
 private:
  std::string m_path;
};

// An LZSS container holding `content` as literals only (every decoder must read it).
Bytes LiteralContainer(const Bytes& content);

struct RunResult {
  int status = -1;                 // the exit status
  std::vector<std::string> boxes;  // the "box <flags>: <text>" lines of standard error
  std::string err;                 // all of standard error
};

// Runs the kobal binary of this build with `args`; `env` holds extra NAME=VALUE settings;
// `folder`, when given, is the folder it starts in.
RunResult RunKobal(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::string& folder = {});

}  // namespace test
