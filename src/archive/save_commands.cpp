// Script commands of the save data: state files, data files, the snapshot slots and the
// restart after a load. A command with its optional status variable shows no box and gives
// 0 or 1; without it the file layer prompts and a failure stops the program.
#include <optional>
#include <string>

#include "archive/commands.h"
#include "archive/messages.h"
#include "archive/save_data.h"
#include "base/error.h"
#include "frame/lifecycle.h"
#include "platform/host.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace archive::cmd {
namespace {

using script::Flow;

constexpr int kRetryCancel = platform::box::kIconExclamation | platform::box::kRetryCancel;

std::string Name() { return script::ReadExpandedName(); }

std::optional<std::int32_t> ReadStatus() {
  if (script::AtInstructionEnd()) return std::nullopt;
  return script::EvalVarIndex();
}

Flow Stop() {
  base::StopProgram();
  return Flow::Stop;
}

// The end of a command with an optional status variable.
Flow Finish(bool ok, const std::optional<std::int32_t>& status) {
  if (status) {
    script::SetVar(*status, ok ? 0 : 1);
    return Flow::Continue;
  }
  return ok ? Flow::Continue : Stop();
}

// After a load: the runtime is reset (which empties every snapshot slot) and the main script
// that the loaded state names starts from its first instruction.
Flow Restart() {
  frame::RuntimeReset();
  return script::RestartMainScript();
}

// A slot's image written as a raw state file, or as a data file (compress: 0 or not), with
// the status convention. An empty slot fails like a write; interactive, it asks Retry/Cancel.
bool WriteSlot(int slot, const std::string& name, std::optional<bool> compress, bool interactive) {
  for (;;) {
    const std::span<const std::uint8_t> image = SnapshotImage(slot);
    if (!image.empty()) {
      return compress ? DataFileWriteImage(name, image, *compress, interactive)
                      : StateFileWrite(name, image, interactive);
    }
    if (!interactive || base::ErrorBox2(name, Messages().cannot_write, kRetryCancel) != platform::box::kAnswerRetry) {
      return false;
    }
  }
}

// SetGame2 and SetGame3: Retry stores again, Cancel stops.
Flow Store(int slot, const std::string& failure) {
  while (!SnapshotStore(slot)) {
    if (base::ErrorBox(failure, kRetryCancel) != platform::box::kAnswerRetry) return Stop();
  }
  return Flow::Continue;
}

}  // namespace

// _save_vars name, [status]: the running state as a raw state file.
Flow _save_vars() {
  const std::string name = Name();
  const std::optional<std::int32_t> status = ReadStatus();
  return Finish(StateFileWrite(name, StateImageBuild(), !status), status);
}

// _load_vars name: a raw state file over the running state, then the restart.
Flow _load_vars() {
  return StateFileLoad(Name()) ? Restart() : Stop();
}

// SetGame2: the running state into slot 0.
Flow SetGame2() {
  return Store(0, Messages().set_game2_failed);
}

// _save_game2 name, [status]: slot 0 as a raw state file.
Flow _save_game2() {
  const std::string name = Name();
  const std::optional<std::int32_t> status = ReadStatus();
  return Finish(WriteSlot(0, name, std::nullopt, !status), status);
}

// _save_vars_ex name, compress, [status]: the running state as a data file.
Flow _save_vars_ex() {
  const std::string name = Name();
  const bool compress = script::EvalValue() != 0;
  const std::optional<std::int32_t> status = ReadStatus();
  return Finish(DataFileWriteImage(name, StateImageBuild(), compress, !status), status);
}

// _save_game2_ex name, compress, [status]: slot 0 as a data file.
Flow _save_game2_ex() {
  const std::string name = Name();
  const bool compress = script::EvalValue() != 0;
  const std::optional<std::int32_t> status = ReadStatus();
  return Finish(WriteSlot(0, name, compress, !status), status);
}

// _load_vars_ex name: a data file holding a state, then the restart.
Flow _load_vars_ex() { return DataFileLoadState(Name()) ? Restart() : Stop(); }

// _load_data_ex var, offset, limit, name: a data file's body into VariableMemory from var on,
// no further than its end.
Flow _load_data_ex() {
  const std::int32_t var = script::EvalVarIndex();
  const auto offset = static_cast<std::uint32_t>(script::EvalValue());
  const auto limit = static_cast<std::uint32_t>(script::EvalValue());
  const std::string name = Name();
  return DataFileLoadPart(name, VariableBytes(var), offset, limit) ? Flow::Continue : Stop();
}

// SetGame3 slot: the running state into the slot.
Flow SetGame3() { return Store(script::EvalValue(), Messages().set_game3_failed); }

// _restore_game3 slot: an empty slot (or one outside 0-254) changes nothing; otherwise its
// state comes back and its main script starts again.
Flow _restore_game3() { return SnapshotRestore(script::EvalValue()) ? Restart() : Flow::Continue; }

// _save_game3 slot, name, [status]: the slot as a raw state file.
Flow _save_game3() {
  const std::int32_t slot = script::EvalValue();
  const std::string name = Name();
  const std::optional<std::int32_t> status = ReadStatus();
  return Finish(WriteSlot(slot, name, std::nullopt, !status), status);
}

// _save_game3_ex slot, name, compress, [status]: the slot as a data file.
Flow _save_game3_ex() {
  const std::int32_t slot = script::EvalValue();
  const std::string name = Name();
  const bool compress = script::EvalValue() != 0;
  const std::optional<std::int32_t> status = ReadStatus();
  return Finish(WriteSlot(slot, name, compress, !status), status);
}

}  // namespace archive::cmd
