// The animation slots, the icon store's programs, the drawing codes they share, and the
// animation and icon commands.
#include "graphics/anime.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "base/error.h"
#include "graphics/blit.h"
#include "graphics/commands.h"
#include "graphics/operands.h"
#include "graphics/sprite.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/variables.h"

namespace graphics {
namespace {

constexpr int kCodesPerTick = 4096;  // a slot's budget of codes in one tick
constexpr std::int32_t kEnd = -1, kWait = -2, kGoTo = -3;
constexpr std::int32_t kLowestCode = -52, kLowestIconCode = -42;

struct Slot {
  std::int32_t running = 0;     // the slot runs only when this is exactly 1
  std::int32_t position = 0;    // the next entry to execute
  std::int32_t wait = 0;        // eligible ticks still to skip
  std::int32_t phase_mask = 0;  // bit p: run on the ticks of phase p (0-11)
  std::array<std::int32_t, kAnimeEntries> data{};
};

struct Animes {
  std::array<Slot, kAnimeSlots> slots{};
  std::int32_t enabled = 0;   // slots run only when this is exactly 1
  std::int32_t phase = 11;    // 11, 10, ... 0, 11, ...: moves on every tick
  std::int32_t limit = 31;    // slots 0 to limit run
  std::int32_t icon_reg = 0;  // the icon library's stored number
  std::array<std::int32_t, 1024> icon_table{};  // written by scripts, read by nothing
};
Animes s_anime;

struct Messages {
  std::string slot_anime, slot_value, slot_data, slot_max, data_full, icon_index, icon_alloc;
};
const Messages& Text() {
  static const Messages m{
      platform::Utf8ToSjis("anime 番号が高すぎますす (_anime)"),
      platform::Utf8ToSjis("anime 番号が高すぎますす (_set_anime_value)"),
      platform::Utf8ToSjis("anime 番号が高すぎますす (_set_anime_data)"),
      platform::Utf8ToSjis("anime 番号が高すぎますす (_set_anime_max)"),
      platform::Utf8ToSjis("anime data が多すぎます (_set_anime_dataa)"),
      platform::Utf8ToSjis("_set_icon_data 番号が高すぎますす (_set_icon_data)"),
      platform::Utf8ToSjis("IconAllocに失敗しました"),
  };
  return m;
}

// Entries an instruction takes, code included; 0 for a code outside the set.
int EntriesOf(std::int32_t code) {
  if (code >= 0) return 5;
  switch (code) {
    case kEnd: return 1;
    case kWait:
    case kGoTo: return 2;
    case -4: case -5: case -8: case -9: return 11;
    case -6: case -7: case -10: case -11: return 8;
    case -12: return 3;
    default: break;
  }
  if (code < kLowestCode) return 0;
  // The copy library's members in pairs: their operands and the code.
  constexpr int kPairEntries[20] = {10, 12, 11, 13, 12, 14, 15, 17, 12, 13, 15, 15, 16, 15, 11, 12, 9, 11, 11, 11};
  return kPairEntries[(-code - 13) / 2];
}

// The copy library member of a code -13 .. -52.
int MemberOf(std::int32_t code) {
  const int pair = (-code - 13) / 2, showing = (-code) % 2 == 1 ? 0 : 1;
  constexpr int kFirst[20] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 31, 33, 42, 44, 46};
  return kFirst[pair] + showing;
}

GraphicWindow* ProgramWindow(std::int32_t n) { return FindWindow(n); }

void SwapPictures(std::int32_t a, std::int32_t b) {
  GraphicWindow* wa = ProgramWindow(a);
  GraphicWindow* wb = ProgramWindow(b);
  // Only pictures of one size and depth change places: the records keep describing them.
  if (!wa || !wb || wa == wb || !wa->Exists() || !wb->Exists()) return;
  const Picture& pa = wa->picture;
  const Picture& pb = wb->picture;
  if (pa.width != pb.width || pa.height != pb.height || pa.depth != pb.depth) return;
  std::swap(wa->picture, wb->picture);
  std::swap(wa->bitmap, wb->bitmap);
}

// Performs the instruction whose code and operands are `in` (its entries); the sprite code
// passes its own present operand, the others their code's.
void Perform(const std::int32_t* in) {
  const std::int32_t code = in[0];
  if (code >= 0) {
    if (GraphicWindow* w = ProgramWindow(in[1])) PutSprite08(code, *w, in[2], in[3], in[4] != 0);
    return;
  }
  switch (code) {
    case -4:
    case -5:
    case -8:
    case -9: {
      GraphicWindow* source = ProgramWindow(in[3]);
      GraphicWindow* dest = ProgramWindow(in[8]);
      if (source && dest) {
        CopyRect(0, in[2], code == -5 || code == -9, *source, in[4], in[5], in[6], in[7], *dest, in[9], in[10],
                 code == -4 || code == -5);
      }
      return;
    }
    case -6:
    case -7:
    case -10:
    case -11:
      if (GraphicWindow* w = ProgramWindow(in[3])) {
        FillRect(0, in[2], code == -7 || code == -11, *w, in[4], in[5], in[6], in[7], code == -6 || code == -7);
      }
      return;
    case -12:
      SwapPictures(in[1], in[2]);
      return;
    default:
      break;
  }
  if (script::Handler member = cmd::CopyLibraryMember(MemberOf(code))) {
    FeedOperands(in + 1, static_cast<std::size_t>(EntriesOf(code) - 1));
    member();
    FeedOperands(nullptr, 0);
  }
}

void StepSlot(Slot& slot) {
  for (int budget = kCodesPerTick; budget > 0; --budget) {
    if (slot.position < 0 || slot.position >= kAnimeEntries) {
      slot.running = 0;  // a program that runs off its data stops
      return;
    }
    const std::int32_t* at = slot.data.data() + slot.position;
    const std::int32_t code = at[0];
    const int entries = EntriesOf(code);
    if (entries == 0 || slot.position + entries > kAnimeEntries) {
      slot.running = 0;  // a code outside the set, or operands past the data
      return;
    }
    switch (code) {
      case kEnd:
        slot.running = 0;
        slot.position = 0;
        return;
      case kWait:
        slot.wait = at[1];
        slot.position += 2;
        return;
      case kGoTo:
        slot.position = at[1];
        continue;
      default:
        Perform(at);
        slot.position += entries;
        break;
    }
  }
}

std::int64_t IconCapacity() { return static_cast<std::int64_t>(StoreBlock(Store::Icons).size()) / 4; }

// Icon value i (little-endian in the store's block); false when it lies outside.
bool GetIconValue(std::int64_t i, std::int32_t& out) {
  if (i < 0 || i >= IconCapacity()) return false;
  std::memcpy(&out, StoreBlock(Store::Icons).data() + 4 * i, 4);
  return true;
}
void SetIconValue(std::int64_t i, std::int32_t v) {
  if (i >= 0 && i < IconCapacity()) std::memcpy(StoreBlockForWriting(Store::Icons).data() + 4 * i, &v, 4);
}

}  // namespace

void AnimeStep() {
  if (--s_anime.phase < 0) s_anime.phase = 11;
  if (s_anime.enabled != 1) return;
  for (int n = 0; n <= s_anime.limit && n < kAnimeSlots; ++n) {
    Slot& slot = s_anime.slots[static_cast<std::size_t>(n)];
    if (slot.running != 1 || !((slot.phase_mask >> s_anime.phase) & 1)) continue;
    if (slot.wait > 0) {
      --slot.wait;
      continue;
    }
    StepSlot(slot);
  }
}

void StartAnime(int slot) {
  if (slot < 0 || slot >= kAnimeSlots) return;
  Slot& s = s_anime.slots[static_cast<std::size_t>(slot)];
  s.running = 1;
  s.position = 0;
  s.wait = 0;
}

void StopAnime(int slot) {
  if (slot >= 0 && slot < kAnimeSlots) s_anime.slots[static_cast<std::size_t>(slot)].running = 0;
}

void RewindAnimes() {
  for (Slot& s : s_anime.slots) s.running = s.position = s.wait = 0;
}

void ResetAnimes() {
  s_anime.enabled = 0;
  s_anime.phase = 11;
  s_anime.limit = 31;
  RewindAnimes();
  s_anime.icon_reg = 0;
}

void DrawIcon(std::int32_t index) {
  std::array<std::int32_t, 17> instruction{};  // the longest instruction's entries
  for (std::int64_t i = index;;) {
    std::int32_t code = 0;
    if (!GetIconValue(i, code) || code == kEnd) return;
    const int entries = EntriesOf(code);
    // Waits, jumps and the codes below -42 have no place in an icon; nor operands past the store.
    if (entries == 0 || code == kWait || code == kGoTo || code < kLowestIconCode || i + entries > IconCapacity()) return;
    for (int k = 0; k < entries; ++k) GetIconValue(i + k, instruction[static_cast<std::size_t>(k)]);
    Perform(instruction.data());
    i += entries;
  }
}

namespace {
// Calls visit(x, y, w, h) for each rectangle of the hit list at `index` until it returns true.
template <class Visit>
bool ForEachIconRect(std::int32_t index, Visit visit) {
  std::int32_t r[4];
  for (std::int64_t i = index; GetIconValue(i, r[0]) && r[0] != -1; i += 4) {
    if (!GetIconValue(i + 1, r[1]) || !GetIconValue(i + 2, r[2]) || !GetIconValue(i + 3, r[3])) return false;
    if (visit(r[0], r[1], r[2], r[3])) return true;
  }
  return false;
}
}  // namespace

bool IconHit(std::int32_t index, std::int32_t px, std::int32_t py) {
  return ForEachIconRect(index, [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return px >= x && px < x + w && py >= y && py < y + h;
  });
}

bool IconFirstRect(std::int32_t index, std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h) {
  return ForEachIconRect(index, [&](std::int32_t rx, std::int32_t ry, std::int32_t rw, std::int32_t rh) {
    x = rx, y = ry, w = rw, h = rh;
    return true;
  });
}

AnimeSlotState AnimeSlot(int slot) {
  const Slot& s = s_anime.slots[static_cast<std::size_t>(slot)];
  return {s.running, s.position, s.wait, s.phase_mask};
}
std::int32_t AnimeData(int slot, int entry) {
  return s_anime.slots[static_cast<std::size_t>(slot)].data[static_cast<std::size_t>(entry)];
}

// --- commands ---
namespace cmd {
namespace {

script::Flow Refuse(const std::string& text) {
  base::ErrorBox(text, platform::box::kIconExclamation);
  base::StopProgram();
  return script::Flow::Stop;
}

// The slot operand, read first; nullptr after the message when it is above 31.
Slot* SlotOperand(const std::string& text) {
  const std::int32_t n = script::EvalValue();
  if (n < 0 || n >= kAnimeSlots) {
    Refuse(text);
    return nullptr;
  }
  return &s_anime.slots[static_cast<std::size_t>(n)];
}

// Writes values up to the instruction's end into the icon store from `index`; false (with
// the message) when the index lies outside it. Values beyond its end are dropped.
bool WriteIconValues(std::int64_t index, std::int64_t& written) {
  written = 0;
  if (index < 0 || index >= IconCapacity()) return false;
  while (!script::AtInstructionEnd() && !script::Faulted()) {
    SetIconValue(index + written, script::EvalValue());
    ++written;
  }
  return true;
}

}  // namespace

// 0x0B4 / 0x0B5: animations on, off.
script::Flow _anime_on() {
  s_anime.enabled = 1;
  return script::Flow::Continue;
}
script::Flow _anime_off() {
  s_anime.enabled = 0;
  return script::Flow::Continue;
}

// 0x0B6 slot, running, start, wait: each that is not -1 is set.
script::Flow _anime() {
  Slot* slot = SlotOperand(Text().slot_anime);
  if (!slot) return script::Flow::Stop;
  const std::int32_t running = script::EvalValue(), start = script::EvalValue(), wait = script::EvalValue();
  if (running != -1) slot->running = running;
  if (start != -1) slot->position = start;
  if (wait != -1) slot->wait = wait;
  return script::Flow::Continue;
}

// 0x0B7 slot, then 12 flags: the first lands in bit 11 of the phase mask.
script::Flow _set_anime_value() {
  Slot* slot = SlotOperand(Text().slot_value);
  if (!slot) return script::Flow::Stop;
  std::int32_t mask = 0;
  for (int i = 0; i < 12; ++i) mask = static_cast<std::int32_t>(static_cast<std::uint32_t>(mask) << 1) | script::EvalValue();
  slot->phase_mask = mask;
  return script::Flow::Continue;
}

// 0x0B8 slot, start, values to the end of the instruction; values past entry 2047 are dropped.
script::Flow _set_anime_data() {
  Slot* slot = SlotOperand(Text().slot_data);
  if (!slot) return script::Flow::Stop;
  const std::int32_t start = script::EvalValue();
  if (start < 0 || start >= kAnimeEntries) return Refuse(Text().data_full);
  for (std::int64_t i = start; !script::AtInstructionEnd() && !script::Faulted(); ++i) {
    const std::int32_t v = script::EvalValue();
    if (i < kAnimeEntries) slot->data[static_cast<std::size_t>(i)] = v;
  }
  return script::Flow::Continue;
}

// 0x0B9 n (1-32): slots 0 to n - 1 run.
script::Flow _set_anime_max() {
  const std::int32_t n = script::EvalValue();
  if (n < 1 || n > kAnimeSlots) return Refuse(Text().slot_max);
  s_anime.limit = n - 1;
  return script::Flow::Continue;
}

// icon library 1 size: a new zero-filled icon store.
script::Flow IconAlloc() {
  const std::int64_t size = script::EvalValue();
  if (script::Faulted()) return script::Flow::Continue;
  while (!AllocStore(Store::Icons, size)) {
    if (base::ErrorBox(Text().icon_alloc, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
        platform::box::kAnswerCancel) {
      base::StopProgram();
      return script::Flow::Stop;
    }
  }
  return script::Flow::Continue;
}

// icon library 2 index, values to the end of the instruction.
script::Flow _set_icon_data() {
  const std::int32_t index = script::EvalValue();
  std::int64_t written = 0;
  if (!WriteIconValues(index, written)) return Refuse(Text().icon_index);
  return script::Flow::Continue;
}

// icon library 3 variable, values: written where the variable points, which then points
// behind them.
script::Flow _add_icon_data() {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t index = script::GetVar(var);
  std::int64_t written = 0;
  if (!WriteIconValues(index, written)) return Refuse(Text().icon_index);
  script::SetVar(var, static_cast<std::int32_t>(index + written));
  return script::Flow::Continue;
}

// icon library 18, 19: the stored number.
script::Flow _set_icon_reg() {
  s_anime.icon_reg = script::EvalValue();
  return script::Flow::Continue;
}
script::Flow _get_icon_reg() {
  script::SetVar(script::EvalVarIndex(), s_anime.icon_reg);
  return script::Flow::Continue;
}

// icon library 20 index, values: into the table of 1024 numbers (past its end: dropped).
script::Flow _set_icon_table() {
  const std::int64_t index = script::EvalValue();
  for (std::int64_t i = index; !script::AtInstructionEnd() && !script::Faulted(); ++i) {
    const std::int32_t v = script::EvalValue();
    if (i >= 0 && i < 1024) s_anime.icon_table[static_cast<std::size_t>(i)] = v;
  }
  return script::Flow::Continue;
}

// icon library 26 (one value), 27 (two values): read and ignored.
script::Flow icon_lib_26() {
  script::EvalValue();
  return script::Flow::Continue;
}
script::Flow icon_lib_27() {
  script::EvalValue();
  script::EvalValue();
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace graphics
