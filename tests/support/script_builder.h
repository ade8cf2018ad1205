// Test support: builds script images in memory and runs them on the headless host.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace test {

using Bytes = std::vector<std::uint8_t>;

// Postfix expression byte code; finish with End() (or use it as an operand, which ends it).
class Expr {
 public:
  Expr& Const(std::int32_t value);
  Expr& Var(std::uint32_t index);
  Expr& Code(std::uint8_t code);  // an operator or any other code byte
  Bytes End() const;              // the code followed by the terminating 0
 private:
  Bytes m_code;
};
Bytes Value(std::int32_t constant);  // a constant expression
Bytes VarRef(std::uint32_t index);   // an expression naming a variable
Bytes Dword(std::uint32_t value);
Bytes Byte(std::uint8_t value);
Bytes Str(std::string_view utf8);    // an inline string, converted to Shift-JIS, with its NUL

// Appends instructions; the length field is computed from the operands.
class ImageBuilder {
 public:
  ImageBuilder& Op(std::uint16_t opcode, std::initializer_list<Bytes> operands = {});
  ImageBuilder& Raw(const Bytes& bytes);
  std::uint32_t Here() const { return static_cast<std::uint32_t>(m_bytes.size()); }
  // Overwrites a dword already written (for forward jump targets).
  void Patch(std::uint32_t offset, std::uint32_t value);
  const Bytes& bytes() const { return m_bytes; }
 private:
  Bytes m_bytes;
};

// A fresh engine on a headless host: every module reset, VariableMemory allocated with the
// default counts, main script name "TEST.SO4".
class Engine {
 public:
  // `slice_instructions` bounds a slice of a script that never yields (fuzzing wants few).
  // `record_audio` keeps what the mixer renders in virtual time (platform::HeadlessRecordedAudio).
  explicit Engine(std::vector<int> answers = {}, std::uint64_t slice_instructions = 1'000'000,
                  bool record_audio = false);
  ~Engine();
  // Loads `image` into level 0 and runs ticks until the program stops or `max_ticks` pass.
  // Returns the number of ticks run.
  int Run(const Bytes& image, int max_ticks = 100);
  // Runs further ticks on what is loaded.
  int Continue(int max_ticks);
  platform::Host& host() { return *m_host; }
  // The boxes shown so far, texts in UTF-8.
  const std::vector<platform::AskedBox>& Boxes();
  std::vector<std::string> BoxTexts();
 private:
  std::unique_ptr<platform::Host> m_host;
};

}  // namespace test
