// Copies between VariableMemory and the snapshot images, in increasing k with no overlap
// handling, like the block copies of VariableMemory.
#include "script/snapshots.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "archive/save_data.h"
#include "script/variables.h"

namespace script::cmd {
namespace {

constexpr std::int64_t kSnapshotBase = 1000;  // position of the image's first word

// One side of a copy: VariableMemory, or a slot's image.
struct Side {
  bool snapshot = false;
  std::span<std::uint8_t> image;  // the slot's image; empty: an empty slot

  // Positions that exist on this side, [lo, hi].
  std::int64_t Lo() const { return snapshot ? kSnapshotBase : 0; }
  std::int64_t Hi() const {
    return snapshot ? kSnapshotBase + static_cast<std::int64_t>(image.size() / 4) - 1 : VariableCount() - 1;
  }
  std::int32_t Get(std::int64_t p) const {
    if (!snapshot) return GetVar(p);
    if (p < Lo() || p > Hi()) return 0;
    std::int32_t v = 0;
    std::memcpy(&v, image.data() + 4 * (p - kSnapshotBase), 4);
    return v;
  }
  void Set(std::int64_t p, std::int32_t v) const {
    if (!snapshot) return SetVar(p, v);
    if (p >= Lo() && p <= Hi()) std::memcpy(image.data() + 4 * (p - kSnapshotBase), &v, 4);
  }
};

Side Memory() { return {}; }
Side Slot(std::int32_t slot) { return {true, archive::SnapshotImage(slot)}; }

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Visits only the k whose destination exists (the others would write nowhere), so a long run
// over missing memory costs nothing.
void Copy(const Side& from, const Side& to, std::int64_t source, std::int64_t destination, std::int64_t count,
          std::int64_t source_stride, std::int64_t destination_stride) {
  if (count < 1) return;
  std::int64_t first = 0, last = count - 1;
  const std::int64_t lo = to.Lo(), hi = to.Hi();
  if (hi < lo) return;
  if (destination_stride == 0) {
    if (destination < lo || destination > hi) return;
  } else if (destination_stride > 0) {
    first = std::max(first, CeilDiv(lo - destination, destination_stride));
    last = std::min(last, FloorDiv(hi - destination, destination_stride));
  } else {
    first = std::max(first, CeilDiv(hi - destination, destination_stride));
    last = std::min(last, FloorDiv(lo - destination, destination_stride));
  }
  for (std::int64_t k = first; k <= last; ++k) {
    to.Set(destination + k * destination_stride, from.Get(source + k * source_stride));
  }
}

std::int32_t OptionalValue(std::int32_t absent) { return AtInstructionEnd() ? absent : EvalValue(); }

// source, destination (read by `read_index`), count[, strides], after the slot operands.
Flow CopyOperands(const Side& from, const Side& to, std::int32_t (*read_index)()) {
  const std::int32_t source = read_index();
  const std::int32_t destination = read_index();
  const std::int32_t count = EvalValue();
  const std::int32_t source_stride = OptionalValue(1);
  const std::int32_t destination_stride = OptionalValue(source_stride);
  Copy(from, to, source, destination, count, source_stride, destination_stride);
  return Flow::Continue;
}

Flow FromSlot0(std::int32_t (*read_index)()) {
  return CopyOperands(Slot(0), Memory(), read_index);
}
Flow ToSlot0(std::int32_t (*read_index)()) {
  return CopyOperands(Memory(), Slot(0), read_index);
}
Flow Slot0ToSlot0(std::int32_t (*read_index)()) {
  return CopyOperands(Slot(0), Slot(0), read_index);
}
Flow FromSlot(std::int32_t (*read_index)()) {
  const Side slot = Slot(EvalVarIndex());
  return CopyOperands(slot, Memory(), read_index);
}
Flow ToSlot(std::int32_t (*read_index)()) {
  const Side slot = Slot(EvalVarIndex());
  return CopyOperands(Memory(), slot, read_index);
}
Flow SlotToSlot(std::int32_t (*read_index)()) {
  const Side from = Slot(EvalVarIndex());
  const Side to = Slot(EvalVarIndex());
  return CopyOperands(from, to, read_index);
}

}  // namespace

Flow _vars_from_snapshot() { return FromSlot0(&EvalVarIndex); }
Flow _vars_from_snapshot_at() { return FromSlot0(&EvalValue); }
Flow _vars_to_snapshot() { return ToSlot0(&EvalVarIndex); }
Flow _vars_to_snapshot_at() { return ToSlot0(&EvalValue); }
Flow _snapshot_copy() { return Slot0ToSlot0(&EvalVarIndex); }
Flow _snapshot_copy_at() { return Slot0ToSlot0(&EvalValue); }
Flow _vars_from_slot() { return FromSlot(&EvalVarIndex); }
Flow _vars_from_slot_at() { return FromSlot(&EvalValue); }
Flow _vars_to_slot() { return ToSlot(&EvalVarIndex); }
Flow _vars_to_slot_at() { return ToSlot(&EvalValue); }
Flow _slot_copy() { return SlotToSlot(&EvalVarIndex); }
Flow _slot_copy_at() { return SlotToSlot(&EvalValue); }

}  // namespace script::cmd
