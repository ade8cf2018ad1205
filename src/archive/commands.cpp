// Script commands of the file layer. Text operands are expanded in plain mode; variable
// files are bounded by VariableMemory's end.
#include "archive/commands.h"

#include <optional>
#include <span>
#include <string>

#include "archive/datafile.h"
#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/messages.h"
#include "base/error.h"
#include "platform/host.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace archive::cmd {
namespace {

using script::Flow;

constexpr int kRetryCancel = platform::box::kIconExclamation | platform::box::kRetryCancel;

std::string Text() { return script::ReadExpandedName(); }

Flow Stop() {
  base::StopProgram();
  return Flow::Stop;
}

// Data, list and an optional tag name, as _open_vrx and _open_vrx_multi read them.
struct Trio {
  std::string data, list;
  std::optional<std::string> tag;
  std::optional<std::string_view> TagView() const {
    return tag ? std::optional<std::string_view>(*tag) : std::nullopt;
  }
};
Trio ReadTrio() {
  Trio t;
  t.data = Text();
  t.list = Text();
  if (!script::AtInstructionEnd()) t.tag = Text();
  return t;
}

}  // namespace

std::span<std::uint8_t> VariableBytes(std::int64_t first) {
  const std::span<std::int32_t> all = script::Variables();
  if (first < 0 || first >= static_cast<std::int64_t>(all.size())) return {};
  const std::span<std::int32_t> tail = all.subspan(static_cast<std::size_t>(first));
  return {reinterpret_cast<std::uint8_t*>(tail.data()), tail.size_bytes()};
}

// _exist var, name: 1 when a plain file or a member of that name exists.
Flow _exist() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, FileExists(Text()) ? 1 : 0);
  return Flow::Continue;
}

// _write_vars var, count, name, [status]: count variables from var into a file.
Flow _write_vars() {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t count = script::EvalValue();
  const std::string name = Text();
  const std::optional<std::int32_t> status =
      script::AtInstructionEnd() ? std::nullopt : std::optional<std::int32_t>(script::EvalVarIndex());
  std::span<std::uint8_t> bytes = VariableBytes(var);
  bytes = bytes.first(std::min<std::size_t>(bytes.size(), count > 0 ? std::size_t(count) * 4 : 0));
  const bool ok = FileSave(name, bytes, !status);
  if (status) {
    script::SetVar(*status, ok ? 0 : 1);
    return Flow::Continue;
  }
  return ok ? Flow::Continue : Stop();
}

// _read_vars var, name: the file's bytes into VariableMemory from var on.
Flow _read_vars() {
  const std::int32_t var = script::EvalVarIndex();
  return FileLoadPart(Text(), VariableBytes(var), 0, 0) ? Flow::Continue : Stop();
}

// _open_vrx data, list, [tag]: the archive into slot 7.
Flow _open_vrx() {
  const Trio t = ReadTrio();
  return ArchiveOpen(kDefaultSlot, t.data, t.list, t.TagView(), true) ? Flow::Continue : Stop();
}

// _close_vrx: slot 7 closes.
Flow _close_vrx() {
  ArchiveClose(kDefaultSlot);
  return Flow::Continue;
}

// _exist_vrx var, name: 1 when a member of that name is in any slot.
Flow _exist_vrx() {
  const std::int32_t var = script::EvalVarIndex();
  MemberInfo m;
  script::SetVar(var, FindMember(Text(), m) ? 1 : 0);
  return Flow::Continue;
}

// _exist_file var, name: 1 when the data-file search finds a plain file.
Flow _exist_file() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, OpenDataFile(Text(), Access::Read, false) ? 1 : 0);
  return Flow::Continue;
}

// _open_vrx_exe: slot 7 from the archive appended to the executable.
Flow _open_vrx_exe() {
  while (!ArchiveOpenAppended(GetFolders().exe_path)) {
    if (base::ErrorBox(Messages().open_vrx_exe_failed, kRetryCancel) != platform::box::kAnswerRetry) return Stop();
  }
  return Flow::Continue;
}

// _get_vrx_offset var, name: the first member's offset field, or -1.
Flow _get_vrx_offset() {
  const std::int32_t var = script::EvalVarIndex();
  MemberInfo m;
  script::SetVar(var, FindMember(Text(), m) ? static_cast<std::int32_t>(m.offset) : -1);
  return Flow::Continue;
}

// _get_vrx_size var, name: the first member's size field, or -1.
Flow _get_vrx_size() {
  const std::int32_t var = script::EvalVarIndex();
  MemberInfo m;
  script::SetVar(var, FindMember(Text(), m) ? static_cast<std::int32_t>(m.size) : -1);
  return Flow::Continue;
}

// _merge_vrx first, second, output, var: var <- 0 merged, 1 failed.
Flow _merge_vrx() {
  const std::string first = Text(), second = Text(), output = Text();
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, ArchiveMerge(first, second, output));
  return Flow::Continue;
}

// _open_vrx_multi slot, data, list, [tag]: an archive into any slot; a slot outside 0-15
// fails like an archive that cannot be opened.
Flow _open_vrx_multi() {
  const std::int32_t slot = script::EvalValue();
  const Trio t = ReadTrio();
  while (!ArchiveOpen(slot, t.data, t.list, t.TagView(), true)) {
    if (base::ErrorBox(Messages().open_vrx_multi_failed, kRetryCancel) != platform::box::kAnswerRetry) return Stop();
  }
  return Flow::Continue;
}

// _close_vrx_multi slot: a slot outside 0-15 is left alone.
Flow _close_vrx_multi() {
  ArchiveClose(script::EvalValue());
  return Flow::Continue;
}

}  // namespace archive::cmd
