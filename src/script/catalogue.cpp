// The command catalogue and the tables derived from it.
#include "script/catalogue.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "frame/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/arith.h"
#include "script/core_queries.h"
#include "script/strings.h"

namespace script {
namespace {

// One row per filled opcode, sorted by opcode.
constexpr CommandInfo kCommands[] = {
    {0x000, "_end", "", &cmd::_end},
    {0x001, "_end", "", &cmd::_end},  // same handler; also the end-of-image marker
    {0x03C, "_set_drag_tolerance", "e e", &cmd::_set_drag_tolerance},
    {0x053, "_get_clock", "v", &cmd::_get_clock},
    {0x065, "_get_cursor_pos", "v v", &cmd::_get_cursor_pos},
    {0x067, "_get_key_state", "v e", &cmd::_get_key_state},
    {0x083, "_get_disk_space", "s v v v v", &cmd::_get_disk_space},
    {0x084, "_get_drive_type", "v s", &cmd::_get_drive_type},
    {0x085, "_get_logical_drives", "v", &cmd::_get_logical_drives},
    {0x08E, "_fast_mode_off", "", &cmd::_fast_mode_off},
    {0x08F, "_fast_mode_on", "", &cmd::_fast_mode_on},
    {0x0AF, "_read_image_table", "v l *e", &cmd::_read_image_table},
    {0x0D2, "_get_position", "v", &cmd::_get_position},
    {0x200, "_let", "v e", &cmd::_let},
    {0x201, "_let_not", "v e", &cmd::_let_not},
    {0x202, "_let_neg", "v e", &cmd::_let_neg},
    {0x203, "_shl", "v e e", &cmd::_shl},
    {0x204, "_shr", "v e e", &cmd::_shr},
    {0x205, "_rol", "v e e", &cmd::_rol},
    {0x206, "_ror", "v e e", &cmd::_ror},
    {0x207, "_and", "v e e", &cmd::_and},
    {0x208, "_or", "v e e", &cmd::_or},
    {0x209, "_xor", "v e e", &cmd::_xor},
    {0x20A, "_bit_set", "v e e", &cmd::_bit_set},
    {0x20B, "_bit_clear", "v e e", &cmd::_bit_clear},
    {0x20C, "_add", "v e e", &cmd::_add},
    {0x20D, "_sub", "v e e", &cmd::_sub},
    {0x20E, "_mul", "v e e", &cmd::_mul},
    {0x20F, "_mul", "v e e", &cmd::_mul},  // same handler as 0x20E
    {0x210, "_divu", "v e e", &cmd::_divu},
    {0x211, "_div", "v e e", &cmd::_div},
    {0x212, "_modu", "v e e", &cmd::_modu},
    {0x213, "_mod", "v e e", &cmd::_mod},
    {0x214, "_array_get", "v *e", &cmd::_array_get},
    {0x215, "_array_set", "*e", &cmd::_array_set},
    {0x230, "_set_string_base", "e v", &cmd::_set_string_base},
    {0x231, "_get_string_base", "v e", &cmd::_get_string_base},
    {0x232, "_poke8", "e e e", &cmd::_poke8},
    {0x233, "_poke16", "e e e", &cmd::_poke16},
    {0x234, "_poke24", "e e e", &cmd::_poke24},
    {0x235, "_poke32", "e e e", &cmd::_poke32},
    {0x236, "_put_text", "e e s", &cmd::_put_text},
    {0x237, "_put_text_z", "e e s", &cmd::_put_text_z},
    {0x238, "_peek8", "v e e", &cmd::_peek8},
    {0x239, "_peek16", "v e e", &cmd::_peek16},
    {0x23A, "_peek24", "v e e", &cmd::_peek24},
    {0x23B, "_peek32", "v e e", &cmd::_peek32},
    {0x23C, "_random", "v e e", &cmd::_random},
    {0x23D, "_randomize", "e", &cmd::_randomize},
    {0x23E, "_clear_vars", "v v", &cmd::_clear_vars},
    {0x23F, "_divmod", "v v e e", &cmd::_divmod},
    {0x24B, "_fill_vars", "v e ?e ?e", &cmd::_fill_vars},
    {0x24C, "_copy_vars", "v v e ?e ?e", &cmd::_copy_vars},
    {0x24D, "_eval", "*e", &cmd::_eval},
    {0x250, "_swap", "v v", &cmd::_swap},
    {0x251, "_let_const", "v d", &cmd::_let_const},
    {0x252, "_compare_seq", "v *(e e)", &cmd::_compare_seq},
    {0x253, "_clear_vars_at", "e e", &cmd::_clear_vars_at},
    {0x254, "_fill_vars_at", "e e ?e ?e", &cmd::_fill_vars_at},
    {0x255, "_copy_vars_at", "e e e ?e ?e", &cmd::_copy_vars_at},
    {0x256, "_vars_from_snapshot", "v v e ?e ?e", nullptr},
    {0x257, "_vars_from_snapshot_at", "e e e ?e ?e", nullptr},
    {0x258, "_vars_to_snapshot", "v v e ?e ?e", nullptr},
    {0x259, "_vars_to_snapshot_at", "e e e ?e ?e", nullptr},
    {0x25A, "_snapshot_copy", "v v e ?e ?e", nullptr},
    {0x25B, "_snapshot_copy_at", "e e e ?e ?e", nullptr},
    {0x25C, "_inc", "v", &cmd::_inc},
    {0x25D, "_dec", "v", &cmd::_dec},
    {0x25E, "_not_in_place", "v", &cmd::_not_in_place},
    {0x25F, "_neg_in_place", "v", &cmd::_neg_in_place},
    {0x260, "_shl_in_place", "v e", &cmd::_shl_in_place},
    {0x261, "_shr_in_place", "v e", &cmd::_shr_in_place},
    {0x262, "_rol_in_place", "v e", &cmd::_rol_in_place},
    {0x263, "_ror_in_place", "v e", &cmd::_ror_in_place},
    {0x264, "_and_in_place", "v e", &cmd::_and_in_place},
    {0x265, "_or_in_place", "v e", &cmd::_or_in_place},
    {0x266, "_xor_in_place", "v e", &cmd::_xor_in_place},
    {0x267, "_bit_set_in_place", "v e", &cmd::_bit_set_in_place},
    {0x268, "_bit_clear_in_place", "v e", &cmd::_bit_clear_in_place},
    {0x269, "_add_in_place", "v e", &cmd::_add_in_place},
    {0x26A, "_sub_in_place", "v e", &cmd::_sub_in_place},
    {0x26B, "_mul_in_place", "v e", &cmd::_mul_in_place},
    {0x26C, "_mul_in_place", "v e", &cmd::_mul_in_place},  // same handler as 0x26B
    {0x26D, "_divu_in_place", "v e", &cmd::_divu_in_place},
    {0x26E, "_div_in_place", "v e", &cmd::_div_in_place},
    {0x26F, "_modu_in_place", "v e", &cmd::_modu_in_place},
    {0x270, "_mod_in_place", "v e", &cmd::_mod_in_place},
    {0x271, "_shl", "v e e", &cmd::_shl},  // same handler as 0x203
    {0x272, "_shl_in_place", "v e", &cmd::_shl_in_place},  // same handler as 0x260
    {0x273, "_sar", "v e e", &cmd::_sar},
    {0x274, "_sar_in_place", "v e", &cmd::_sar_in_place},
    {0x275, "_vars_from_slot", "v v v e ?e ?e", nullptr},
    {0x276, "_vars_from_slot_at", "v e e e ?e ?e", nullptr},
    {0x277, "_vars_to_slot", "v v v e ?e ?e", nullptr},
    {0x278, "_vars_to_slot_at", "v e e e ?e ?e", nullptr},
    {0x279, "_slot_copy", "v v v v e ?e ?e", nullptr},
    {0x27A, "_slot_copy_at", "v v e e e ?e ?e", nullptr},
    {0x302, "_var_search", "#", &cmd::_var_search},
    {0x400, "_is_alnum", "v e", &cmd::_is_alnum},
    {0x401, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},  // every odd opcode to 0x41B: byte at (s, o) not 0
    {0x402, "_is_alpha", "v e", &cmd::_is_alpha},
    {0x403, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x404, "_is_ascii", "v e", &cmd::_is_ascii},
    {0x405, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x406, "_is_cntrl", "v e", &cmd::_is_cntrl},
    {0x407, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x408, "_is_csym", "v e", &cmd::_is_csym},
    {0x409, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x40A, "_is_csymf", "v e", &cmd::_is_csymf},
    {0x40B, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x40C, "_is_digit", "v e", &cmd::_is_digit},
    {0x40D, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x40E, "_is_print", "v e", &cmd::_is_print},
    {0x40F, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x410, "_is_graph", "v e", &cmd::_is_graph},
    {0x411, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x412, "_is_punct", "v e", &cmd::_is_punct},
    {0x413, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x414, "_is_space", "v e", &cmd::_is_space},
    {0x415, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x416, "_is_lower", "v e", &cmd::_is_lower},
    {0x417, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x418, "_is_upper", "v e", &cmd::_is_upper},
    {0x419, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x41A, "_is_xdigit", "v e", &cmd::_is_xdigit},
    {0x41B, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x420, "_is_alnum_kana", "v e", &cmd::_is_alnum_kana},
    {0x421, "_is_alnum_kana_at", "v e e", &cmd::_is_alnum_kana_at},
    {0x422, "_is_alpha_kana", "v e", &cmd::_is_alpha_kana},
    {0x423, "_is_alpha_kana_at", "v e e", &cmd::_is_alpha_kana_at},
    {0x424, "_is_graph_kana", "v e", &cmd::_is_graph_kana},
    {0x425, "_is_graph_kana_at", "v e e", &cmd::_is_graph_kana_at},
    {0x426, "_is_kana", "v e", &cmd::_is_kana},
    {0x427, "_is_kana_at", "v e e", &cmd::_is_kana_at},
    {0x428, "_is_kana_letter", "v e", &cmd::_is_kana_letter},
    {0x429, "_is_kana_letter_at", "v e e", &cmd::_is_kana_letter_at},
    {0x42A, "_is_kana_symbol", "v e", &cmd::_is_kana_symbol},
    {0x42B, "_is_kana_symbol_at", "v e e", &cmd::_is_kana_symbol_at},
    {0x42C, "_is_lead_byte", "v e", &cmd::_is_lead_byte},
    {0x42D, "_is_lead_byte_at", "v e e", &cmd::_is_lead_byte_at},
    {0x42E, "_is_punct_kana", "v e", &cmd::_is_punct_kana},
    {0x42F, "_is_punct_kana_at", "v e e", &cmd::_is_punct_kana_at},
    {0x430, "_is_print_kana", "v e", &cmd::_is_print_kana},
    {0x431, "_is_print_kana_at", "v e e", &cmd::_is_print_kana_at},
    {0x432, "_is_trail_byte", "v e", &cmd::_is_trail_byte},
    {0x433, "_is_trail_byte_at", "v e e", &cmd::_is_trail_byte_at},
    {0x440, "_is_mb_alpha", "v e", &cmd::_is_mb_alpha},
    {0x441, "_is_mb_alpha_at", "v e e", &cmd::_is_mb_alpha_at},
    {0x442, "_is_mb_digit", "v e", &cmd::_is_mb_digit},
    {0x443, "_is_mb_digit_at", "v e e", &cmd::_is_mb_digit_at},
    {0x444, "_is_hiragana", "v e", &cmd::_is_hiragana},
    {0x445, "_is_hiragana_at", "v e e", &cmd::_is_hiragana_at},
    {0x446, "_is_katakana", "v e", &cmd::_is_katakana},
    {0x447, "_is_katakana_at", "v e e", &cmd::_is_katakana_at},
    {0x448, "_is_non_kanji", "v e", &cmd::_is_non_kanji},
    {0x449, "_is_non_kanji_at", "v e e", &cmd::_is_non_kanji_at},
    {0x44A, "_is_kanji1", "v e", &cmd::_is_kanji1},
    {0x44B, "_is_kanji1_at", "v e e", &cmd::_is_kanji1_at},
    {0x44C, "_is_kanji2", "v e", &cmd::_is_kanji2},
    {0x44D, "_is_kanji2_at", "v e e", &cmd::_is_kanji2_at},
    {0x44E, "_is_mb_lower", "v e", &cmd::_is_mb_lower},
    {0x44F, "_is_mb_lower_at", "v e e", &cmd::_is_mb_lower_at},
    {0x450, "_is_double_byte", "v e", &cmd::_is_double_byte},
    {0x451, "_is_double_byte_at", "v e e", &cmd::_is_double_byte_at},
    {0x452, "_is_mb_print", "v e", &cmd::_is_mb_print},
    {0x453, "_is_mb_print_at", "v e e", &cmd::_is_mb_print_at},
    {0x454, "_is_mb_space", "v e", &cmd::_is_mb_space},
    {0x455, "_is_mb_space_at", "v e e", &cmd::_is_mb_space_at},
    {0x456, "_is_symbol", "v e", &cmd::_is_symbol},
    {0x457, "_is_symbol_at", "v e e", &cmd::_is_symbol_at},
    {0x458, "_is_mb_upper", "v e", &cmd::_is_mb_upper},
    {0x459, "_is_mb_upper_at", "v e e", &cmd::_is_mb_upper_at},
    {0x45A, "_byte_type", "v v e", &cmd::_byte_type},  // type is a variable index: 1 = after a lead byte
    {0x45B, "_byte_type_at", "v e e e", &cmd::_byte_type_at},
    {0x45C, "_char_bytes", "v e e e", &cmd::_char_bytes},
    {0x45D, "_strcat", "e s", &cmd::_strcat},
    {0x45E, "_strcat_var", "e e e", &cmd::_strcat_var},
    {0x45F, "_strcat", "e s", &cmd::_strcat},
    {0x460, "_strcat_var", "e e e", &cmd::_strcat_var},
    {0x461, "_strncat", "e s e", &cmd::_strncat},
    {0x462, "_strncat_var", "e e e e", &cmd::_strncat_var},
    {0x463, "_mbsncat", "e s e", &cmd::_mbsncat},
    {0x464, "_mbsncat_var", "e e e e", &cmd::_mbsncat_var},
    {0x465, "_strcpy", "e e s", &cmd::_strcpy},
    {0x466, "_strcpy_var", "e e e e", &cmd::_strcpy_var},
    {0x467, "_strcpy", "e e s", &cmd::_strcpy},
    {0x468, "_strcpy_var", "e e e e", &cmd::_strcpy_var},
    {0x469, "_strncpy", "e e s e", &cmd::_strncpy},
    {0x46A, "_strncpy_var", "e e e e e", &cmd::_strncpy_var},
    {0x46B, "_mbsncpy", "e e s e", &cmd::_mbsncpy},
    {0x46C, "_mbsncpy_var", "e e e e e", &cmd::_mbsncpy_var},
    {0x46D, "_atoi", "v s", &cmd::_atoi},
    {0x46E, "_atoi_var", "v e e", &cmd::_atoi_var},
    {0x46F, "_itoa", "v e e e", &cmd::_itoa},  // the string number is read as a variable index
    {0x470, "_strcmp", "v e e s", &cmd::_strcmp},
    {0x471, "_strcmp_var", "v e e e e", &cmd::_strcmp_var},
    {0x472, "_stricmp", "v e e s", &cmd::_stricmp},
    {0x473, "_stricmp_var", "v e e e e", &cmd::_stricmp_var},
    {0x474, "_strncmp", "v e e e s", &cmd::_strncmp},
    {0x475, "_strncmp_var", "v e e e e e", &cmd::_strncmp_var},
    {0x476, "_strnicmp", "v e e e s", &cmd::_strnicmp},
    {0x477, "_strnicmp_var", "v e e e e e", &cmd::_strnicmp_var},
    {0x478, "_mbscmp", "v e e s", &cmd::_mbscmp},
    {0x479, "_mbscmp_var", "v e e e e", &cmd::_mbscmp_var},
    {0x47A, "_mbsicmp", "v e e s", &cmd::_mbsicmp},
    {0x47B, "_mbsicmp_var", "v e e e e", &cmd::_mbsicmp_var},
    {0x47C, "_mbsncmp", "v e e e s", &cmd::_mbsncmp},
    {0x47D, "_mbsncmp_var", "v e e e e e", &cmd::_mbsncmp_var},
    {0x47E, "_mbsnicmp", "v e e e s", &cmd::_mbsnicmp},
    {0x47F, "_mbsnicmp_var", "v e e e e e", &cmd::_mbsnicmp_var},
    {0x480, "_strlen", "v s", &cmd::_strlen},
    {0x481, "_strlen_var", "v e e", &cmd::_strlen_var},
    {0x482, "_mbslen", "v s", &cmd::_mbslen},
    {0x483, "_mbslen_var", "v e e", &cmd::_mbslen_var},
    {0x484, "_strcat_raw", "e s", &cmd::_strcat_raw},
    {0x485, "_strcat_raw", "e s", &cmd::_strcat_raw},
    {0x486, "_strncat_raw", "e s e", &cmd::_strncat_raw},
    {0x487, "_mbsncat_raw", "e s e", &cmd::_mbsncat_raw},
    {0x488, "_strcpy_raw", "e e s", &cmd::_strcpy_raw},
    {0x489, "_strcpy_raw", "e e s", &cmd::_strcpy_raw},
    {0x48A, "_strncpy_raw", "e e s e", &cmd::_strncpy_raw},
    {0x48B, "_mbsncpy_raw", "e e s e", &cmd::_mbsncpy_raw},
    {0x48C, "_atoi_raw", "v s", &cmd::_atoi_raw},
    {0x48D, "_strcmp_raw", "v e e s", &cmd::_strcmp_raw},
    {0x48E, "_stricmp_raw", "v e e s", &cmd::_stricmp_raw},
    {0x48F, "_strncmp_raw", "v e e e s", &cmd::_strncmp_raw},
    {0x490, "_strnicmp_raw", "v e e e s", &cmd::_strnicmp_raw},
    {0x491, "_mbscmp_raw", "v e e s", &cmd::_mbscmp_raw},
    {0x492, "_mbsicmp_raw", "v e e s", &cmd::_mbsicmp_raw},
    {0x493, "_mbsncmp_raw", "v e e e s", &cmd::_mbsncmp_raw},
    {0x494, "_mbsnicmp_raw", "v e e e s", &cmd::_mbsnicmp_raw},
    {0x495, "_strlen_raw", "v s", &cmd::_strlen_raw},
    {0x496, "_mbslen_raw", "v s", &cmd::_mbslen_raw},
    {0x497, "_list_insert", "e e e s s", &cmd::_list_insert},
    {0x498, "_list_insert_raw", "e e e s s", &cmd::_list_insert_raw},
    {0x499, "_list_insert_value", "e e e e s s", &cmd::_list_insert_value},
    {0x49A, "_list_insert_value_raw", "e e e e s s", &cmd::_list_insert_value_raw},
    {0x49B, "_strswap", "e e e e", &cmd::_strswap},
};

// Sub-library members, one array per library, and the libraries themselves.
constexpr SubCommandInfo kVarSearch[] = {
    {0, "", "v e v e", &cmd::_var_search_nth},
    {1, "", "e v v e", &cmd::_var_search_pairs},
};

constexpr SubLibrary kSubLibraries[] = {
    {0x0E3, "file/time lib", "file/time lib:未定義命令です", false, 43, {}},
    {0x302, "_var_search", "未定義命令です", false, 2, kVarSearch},
};

// 0x303-0x31F hold the extension library's own undefined handler; they have no rows.
constexpr std::uint16_t kExtUndefinedFirst = 0x303;
constexpr std::uint16_t kExtUndefinedLast = 0x31F;

constexpr bool SortedWithoutRepeats() {
  for (std::size_t i = 1; i < std::size(kCommands); ++i) {
    if (kCommands[i - 1].opcode >= kCommands[i].opcode) return false;
  }
  return true;
}
static_assert(SortedWithoutRepeats(), "catalogue rows must be sorted with no opcode twice");

constexpr bool RowsInCommandSpace() {
  for (const CommandInfo& c : kCommands) {
    if (c.opcode >= 0x1000) return false;
  }
  return true;
}
static_assert(RowsInCommandSpace());

using Table = std::array<Handler, 0x1000>;

constexpr Table BuildTable() {
  Table table{};
  for (Handler& h : table) h = &UndefinedCommand;
  for (std::uint16_t op = kExtUndefinedFirst; op <= kExtUndefinedLast; ++op) table[op] = &ExtUndefinedCommand;
  for (const CommandInfo& c : kCommands) {
    if (c.fn) table[c.opcode] = c.fn;
  }
  return table;
}

// Constant-initialised in optimised builds; the sanitizer build computes it at start-up.
const Table kCommandTable = BuildTable();

// Unknown-number messages converted to Shift-JIS once, by library.
const std::string& UnknownMessage(const SubLibrary& library) {
  static std::unordered_map<std::uint16_t, std::string> converted;
  auto it = converted.find(library.opcode);
  if (it == converted.end()) {
    it = converted.emplace(library.opcode, platform::Utf8ToSjis(library.unknown_message)).first;
  }
  return it->second;
}

}  // namespace

std::span<const CommandInfo> Commands() { return kCommands; }
std::span<const SubLibrary> SubLibraries() { return kSubLibraries; }

const CommandInfo* FindCommand(std::uint16_t opcode) {
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), opcode,
                             [](const CommandInfo& c, std::uint16_t op) { return c.opcode < op; });
  return (it != std::end(kCommands) && it->opcode == opcode) ? &*it : nullptr;
}

const CommandInfo* FindCommandByName(std::string_view name) {
  for (const CommandInfo& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const SubLibrary* FindSubLibrary(std::uint16_t opcode) {
  for (const SubLibrary& l : kSubLibraries) {
    if (l.opcode == opcode) return &l;
  }
  return nullptr;
}

Handler CommandHandler(std::uint16_t opcode) { return kCommandTable[opcode & 0xFFF]; }

Flow DispatchSub(const SubLibrary& library) {
  const std::uint32_t end = InstructionEnd();
  SetIp(InstructionStart() + 4);
  const std::int32_t number = library.wide_number
                                  ? static_cast<std::int32_t>(ReadInlineDword())
                                  : static_cast<std::int8_t>(ReadInlineByte());
  Handler fn = nullptr;
  if (number >= 0 && number < library.count) {
    for (const SubCommandInfo& m : library.members) {
      if (m.number == number) fn = m.fn;
    }
  }
  if (!fn) {
    if (!library.unknown_message.empty()) {
      frame::ErrorBox(UnknownMessage(library), platform::box::kIconExclamation);
    }
    SetIp(end);
    return Flow::Continue;
  }
  return fn();
}

}  // namespace script
