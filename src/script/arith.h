// Library 2's arithmetic and variable commands: two-operand and in-place arithmetic, block
// operations on runs of variables, byte access to string variables, the random generator.
#pragma once

#include <cstdint>

#include "script/machine.h"

namespace script {

// The random generator: state := state * 214013 + 2531011; a number is bits 16-30 of it.
std::int32_t NextRandom();
void SetRandomState(std::uint32_t state);

// Puts this module's state back to its start values (the generator state 1).
void ResetArith();

namespace cmd {
// var := f(a, b)
Flow _let();
Flow _let_not();
Flow _let_neg();
Flow _shl();
Flow _shr();
Flow _sar();
Flow _rol();
Flow _ror();
Flow _and();
Flow _or();
Flow _xor();
Flow _bit_set();
Flow _bit_clear();
Flow _add();
Flow _sub();
Flow _mul();
Flow _divu();
Flow _div();
Flow _modu();
Flow _mod();
// var := f(var, b)
Flow _inc();
Flow _dec();
Flow _not_in_place();
Flow _neg_in_place();
Flow _shl_in_place();
Flow _shr_in_place();
Flow _sar_in_place();
Flow _rol_in_place();
Flow _ror_in_place();
Flow _and_in_place();
Flow _or_in_place();
Flow _xor_in_place();
Flow _bit_set_in_place();
Flow _bit_clear_in_place();
Flow _add_in_place();
Flow _sub_in_place();
Flow _mul_in_place();
Flow _divu_in_place();
Flow _div_in_place();
Flow _modu_in_place();
Flow _mod_in_place();
// other variable commands
Flow _divmod();
Flow _array_get();
Flow _array_set();
Flow _swap();
Flow _let_const();
Flow _compare_seq();
Flow _eval();
Flow _clear_vars();
Flow _clear_vars_at();
Flow _fill_vars();
Flow _fill_vars_at();
Flow _copy_vars();
Flow _copy_vars_at();
Flow _random();
Flow _randomize();
// string-variable bytes
Flow _set_string_base();
Flow _get_string_base();
Flow _poke8();
Flow _poke16();
Flow _poke24();
Flow _poke32();
Flow _peek8();
Flow _peek16();
Flow _peek24();
Flow _peek32();
Flow _put_text();
Flow _put_text_z();
}  // namespace cmd

}  // namespace script
