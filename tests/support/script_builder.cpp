#include "tests/support/script_builder.h"

#include <cassert>

#include "base/error.h"
#include "frame/input.h"
#include "frame/lifecycle.h"
#include "frame/tick.h"
#include "platform/text_codec.h"
#include "script/arith.h"
#include "script/machine.h"
#include "script/variables.h"
#include "sound/cdda.h"
#include "sound/families.h"
#include "sound/midi.h"
#include "sound/movie.h"
#include "text/choice.h"
#include "text/message.h"
#include "sound/pcm.h"
#include "system/debug_log.h"
#include "system/dialogs.h"
#include "system/menus.h"
#include "system/status.h"

namespace test {
namespace {
void PutLe32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

Expr& Expr::Const(std::int32_t value) {
  m_code.push_back(1);
  PutLe32(m_code, static_cast<std::uint32_t>(value));
  return *this;
}
Expr& Expr::Var(std::uint32_t index) {
  m_code.push_back(2);
  PutLe32(m_code, index);
  return *this;
}
Expr& Expr::Code(std::uint8_t code) {
  m_code.push_back(code);
  return *this;
}
Bytes Expr::End() const {
  Bytes out = m_code;
  out.push_back(0);
  return out;
}

Bytes Value(std::int32_t constant) { return Expr().Const(constant).End(); }
Bytes VarRef(std::uint32_t index) { return Expr().Var(index).End(); }
Bytes Dword(std::uint32_t value) {
  Bytes out;
  PutLe32(out, value);
  return out;
}
Bytes Byte(std::uint8_t value) { return {value}; }
Bytes Str(std::string_view utf8) {
  const std::string sjis = platform::Utf8ToSjis(utf8);
  Bytes out(sjis.begin(), sjis.end());
  out.push_back(0);
  return out;
}

ImageBuilder& ImageBuilder::Op(std::uint16_t opcode, std::initializer_list<Bytes> operands) {
  std::size_t length = 4;
  for (const Bytes& o : operands) length += o.size();
  assert(length <= 0xFFFF);
  m_bytes.push_back(static_cast<std::uint8_t>(opcode));
  m_bytes.push_back(static_cast<std::uint8_t>(opcode >> 8));
  m_bytes.push_back(static_cast<std::uint8_t>(length));
  m_bytes.push_back(static_cast<std::uint8_t>(length >> 8));
  for (const Bytes& o : operands) m_bytes.insert(m_bytes.end(), o.begin(), o.end());
  return *this;
}

ImageBuilder& ImageBuilder::Raw(const Bytes& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

void ImageBuilder::Patch(std::uint32_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) m_bytes[offset + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

Engine::Engine(std::vector<int> answers, std::uint64_t slice_instructions, bool record_audio) {
  platform::HostOptions options;
  options.record_audio = record_audio;
  options.answers = std::move(answers);
  options.slice_instructions = slice_instructions;
  m_host = platform::CreateHeadlessHost(options);
  platform::SetActive(m_host.get());
  base::ResetErrors();
  frame::ResetTick();
  frame::ResetInput();
  text::ResetMessages();
  text::ResetChoices();
  script::ResetMachine();
  script::ResetArith();
  sys::ResetStatus();
  sys::ResetDialogs();
  sys::ResetDebugLog();
  sys::ResetMenus();
  script::SetMainScriptName("TEST.SO4");
  script::AllocateVariables(42000, 30096);
  frame::RuntimeReset();
  sound::ResetSound(false);
  sound::ResetCd();
  sound::ResetMidi();
  sound::ResetFamilies();
  sound::ResetMovies();
  sound::OpenSoundOutput();
}

Engine::~Engine() {
  frame::CleanUp();
  platform::SetActive(nullptr);
}

int Engine::Run(const Bytes& image, int max_ticks) {
  script::SetLevelImage(0, script::MakeImage(image.data(), image.size()));
  script::SetCurrentLevel(0);
  script::SetIp(0);
  return Continue(max_ticks);
}

int Engine::Continue(int max_ticks) {
  int ticks = 0;
  while (ticks < max_ticks && !base::StopRequested()) {
    m_host->WaitUntil(m_host->Millis() + frame::kTickMs);
    frame::TimerTick();
    ++ticks;
  }
  return ticks;
}

const std::vector<platform::AskedBox>& Engine::Boxes() { return platform::HeadlessBoxes(*m_host); }

std::vector<std::string> Engine::BoxTexts() {
  std::vector<std::string> texts;
  for (const platform::AskedBox& b : Boxes()) texts.push_back(b.text);
  return texts;
}

}  // namespace test
