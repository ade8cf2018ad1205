// Library 2's copies between VariableMemory and the snapshot slots' images.
//
// The snapshot side is addressed by positions p that VariableMemory's own indices would have:
// p maps to word p - 1000 of the image, so 1000-1999 are the saved copies of variables 0-999
// and p >= 2000 the saved copy of variable p. Reads outside an image (or from an empty slot)
// give 0 and writes there are dropped, as VariableMemory does for indices outside it.
#pragma once

#include "script/machine.h"

namespace script::cmd {

// var source, var destination, count[, source stride = 1][, destination stride = source's]
Flow _vars_from_snapshot();     // VariableMemory <- slot 0
Flow _vars_from_snapshot_at();  // the same, indices given as values
Flow _vars_to_snapshot();       // slot 0 <- VariableMemory
Flow _vars_to_snapshot_at();
Flow _snapshot_copy();          // slot 0 <- slot 0
Flow _snapshot_copy_at();
// slot (the index of the variable it names), then as above
Flow _vars_from_slot();
Flow _vars_from_slot_at();
Flow _vars_to_slot();
Flow _vars_to_slot_at();
// source slot, destination slot, then as above
Flow _slot_copy();
Flow _slot_copy_at();

}  // namespace script::cmd
