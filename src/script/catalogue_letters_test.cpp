// Every handler of the catalogue against its operand letters: run on an instruction built from
// them, a handler that does not jump ends at start + length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/host_names.h"
#include "base/config.h"
#include "platform/text_codec.h"
#include "script/catalogue.h"
#include "script/syntax.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

using test::Bytes;

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The operands of one letter: values 0, variables 10, texts "a", areas 0, arguments by value.
Bytes OneOperand(char letter) {
  switch (letter) {
    case 'e': return test::Value(0);
    case 'v': return test::VarRef(10);
    case 'd': case 'l': case 'D': return test::Dword(0);
    case 'b': case 'B': return test::Byte(0);
    case 's': return test::Str("a");
    case 'a': {
      Bytes out = test::Byte(0);
      Append(out, test::Value(0));
      return out;
    }
  }
  ADD_FAILURE() << "letter " << letter;
  return {};
}

// Operands built from a signature: each optional place present, each repeated place once.
Bytes OperandsOf(std::string_view letters) {
  const Signature sig = ParseSignature(letters);
  Bytes out;
  if (sig.embedded) {
    const CommandInfo* inner = EmbeddedRow();
    if (!inner) {
      ADD_FAILURE() << "no embedded row";
      return out;
    }
    test::ImageBuilder b;
    b.Op(inner->opcode, {OperandsOf(inner->operands)});
    return b.bytes();
  }
  for (const OperandPlace& place : sig.places) {
    for (char c : place.letters) Append(out, OneOperand(c));
  }
  return out;
}

// Runs a sub-library member the way its dispatcher does: the sub-command number read first.
const SubLibrary* s_library = nullptr;
Handler s_member = nullptr;
Flow RunMember() {
  if (s_library->wide_number) {
    ReadInlineDword();
  } else {
    ReadInlineByte();
  }
  return s_member();
}

class HandlerEndsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Handlers write and look for files: all of it happens in a folder of the test's own.
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    const std::string folder = platform::Utf8ToSjis(m_dir.path()) + "/";
    archive::SetProgramFolder(folder);
    archive::SetInstallFolder(folder);
    archive::SetDiscFolder(folder);
    archive::SetDriveRoot(m_dir.path());
  }
  void TearDown() override {
    archive::ResetFileLayer();
    archive::ResetHostNames();
    archive::ResetFolders();
    std::filesystem::current_path(m_previous);
  }

  // Runs `handler` on `opcode` with `operands` in a fresh engine; false when the handler
  // jumped, stopped or faulted, so that its end says nothing.
  bool EndsAtLength(std::uint16_t opcode, const Bytes& operands, Handler handler, std::string_view name) {
    test::Engine engine;
    test::ImageBuilder b;
    b.Op(opcode, {operands});
    const std::uint32_t length = b.Here();
    b.Op(0x000);
    SetLevelImage(0, MakeImage(b.bytes().data(), b.bytes().size()));
    SetCurrentLevel(0);
    SetIp(0);
    const Flow result = RunInstruction(handler);
    if (result == Flow::Stop || InstructionMoved()) return false;
    EXPECT_EQ(Ip(), length) << name << " (" << std::hex << opcode << ")";
    return true;
  }

  test::TempFolder m_dir;
  std::filesystem::path m_previous;
};

TEST_F(HandlerEndsTest, EveryHandlerReadsExactlyItsLetters) {
  int checked = 0, rows = 0;
  for (const CommandInfo& row : Commands()) {
    if (row.fn == nullptr || row.operands == "#") continue;
    ++rows;
    if (EndsAtLength(row.opcode, OperandsOf(row.operands), row.fn, row.name)) ++checked;
  }
  for (const SubLibrary& library : SubLibraries()) {
    for (const SubCommandInfo& m : library.members) {
      if (m.fn == nullptr) continue;
      ++rows;
      s_library = &library;
      s_member = m.fn;
      Bytes operands = library.wide_number ? test::Dword(static_cast<std::uint32_t>(m.number))
                                           : test::Byte(static_cast<std::uint8_t>(m.number));
      Append(operands, OperandsOf(m.operands));
      if (EndsAtLength(library.opcode, operands, &RunMember, m.name)) ++checked;
    }
  }
  // Jumps, stops and faults say nothing about the end; they are the few.
  EXPECT_GT(checked, rows * 3 / 4) << checked << " of " << rows; 
}

}  // namespace
}  // namespace script
