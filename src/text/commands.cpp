// Text command handlers: fonts, glyphs, user and registered characters, the backup kanji
// window and the face list. Every handler starts at its first operand: the loop has stepped
// over the head, and for the sub-library members the dispatcher over the sub-command number.
#include "text/commands.h"

#include <cstring>
#include <string>

#include "base/error.h"
#include "graphics/operands.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/text_expand.h"
#include "script/variables.h"
#include "text/glyphs.h"

namespace text::cmd {
namespace {

struct CommandTexts {
  std::string backup_failed = platform::Utf8ToSjis("初期化に失敗しました(create_backup_kanji_window)");
  std::string backup_8bit = platform::Utf8ToSjis("8 bit window へ gradationt copy を実行しようとしました。");
  std::string def_moji_retry =
      platform::Utf8ToSjis("_set_def_moji 再度登録しますか(x:%d / y:%d / fontsize:%d / ybase:%d )");
};
const CommandTexts& Texts() {
  static const CommandTexts texts;
  return texts;
}

void SetVarChecked(std::int32_t index, std::int32_t value) { script::SetVar(index, value); }

// Faces by number: 0 gothic, 1 mincho; other numbers make no font.
const std::string* FaceOfChoice(std::int32_t choice) {
  if (choice == 0) return &GothicFace();
  if (choice == 1) return &MinchoFace();
  return nullptr;
}

script::Flow PutBackup(bool present) {
  const std::int32_t sx = script::EvalValue(), sy = script::EvalValue();
  const std::int32_t w = script::EvalValue(), h = script::EvalValue();
  graphics::GraphicWindow* window = graphics::WindowOperand(script::EvalValue());
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  if (window && !PutBackupKanji(sx, sy, w, h, *window, x, y, present)) base::ErrorBox(Texts().backup_8bit, 0);
  return script::Flow::Continue;
}

script::Flow SubText(bool present) {
  graphics::GraphicWindow* window = graphics::WindowOperand(script::EvalValue());
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const auto rgb = static_cast<std::uint32_t>(script::EvalValue());
  const std::int32_t width_var = script::EvalVarIndex(), height_var = script::EvalVarIndex();
  const char* text = script::ReadExpandedText(0, script::ExpandMode::Plain);
  if (!window) return script::Flow::Continue;
  const Extent e = DrawSubText(*window, x, y, rgb, text, present);
  SetVarChecked(width_var, e.w);
  SetVarChecked(height_var, e.h);
  return script::Flow::Continue;
}

}  // namespace

// 0x0AE size, choice (absent after the size: 0). 0/1 gothic/mincho, 2/3 the same supersampled.
script::Flow _set_font() {
  const std::int32_t size = script::EvalValue();
  const std::int32_t choice = script::AtInstructionEnd() ? 0 : script::EvalValue();
  if (choice >= 0 && choice <= 3) FontSelect(size, choice >= 2, *FaceOfChoice(choice & 1));
  ClearKanjiWindow();
  return script::Flow::Continue;
}

// 0x064 window: the user-character strip from the window's 16 x 16 squares.
script::Flow _set_user_chars() {
  if (graphics::GraphicWindow* window = graphics::WindowOperand(script::EvalValue())) SetUserChars(*window);
  return script::Flow::Continue;
}

// 0x0D1 48 number, type, window, x, y, size, baseline offset; refused: Yes retries, No goes
// on, Cancel stops.
script::Flow _set_def_moji() {
  const std::int32_t number = script::EvalValue(), type = script::EvalValue();
  graphics::GraphicWindow* window = graphics::WindowOperand(script::EvalValue());
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t size = script::EvalValue(), baseline = script::EvalValue();
  if (!window) return script::Flow::Continue;
  while (!RegisterChar(number, type, *window, x, y, size, baseline)) {
    char text[256];
    std::snprintf(text, sizeof text, Texts().def_moji_retry.c_str(), x, y, size, baseline);
    const int answer = base::ErrorBox(text, platform::box::kIconExclamation | platform::box::kYesNoCancel);
    if (answer == platform::box::kAnswerNo) break;
    if (answer != platform::box::kAnswerYes) {
      base::StopProgram();
      return script::Flow::Stop;
    }
  }
  return script::Flow::Continue;
}

// 0x0E0 21 width, height.
script::Flow create_backup_kanji_window() {
  const std::int32_t w = script::EvalValue(), h = script::EvalValue();
  if (!CreateBackupKanji(w, h)) {
    base::ErrorBox(Texts().backup_failed, platform::box::kIconExclamation);
    base::StopProgram();
    return script::Flow::Stop;
  }
  return script::Flow::Continue;
}

// 0x0E0 22 flag.
script::Flow _set_backup_kanji() {
  SetBackupRecording(script::EvalValue() != 0);
  return script::Flow::Continue;
}

// 0x0E0 23/24 source x, y, width, height, window, x, y.
script::Flow _put_backup_kanji() { return PutBackup(true); }
script::Flow _put_backup_kanji_hidden() { return PutBackup(false); }

// 0x0E0 25.
script::Flow _clear_backup_kanji() {
  ClearBackupKanji();
  return script::Flow::Continue;
}

// 0x0E7 1 group, flag or weight: group 0 the supersampling flag, 1-4 the weights.
script::Flow _set_antialias() {
  const std::int32_t group = script::EvalValue(), value = script::EvalValue();
  if (group == 0) SetSupersampling(value != 0);
  else SetAntialiasWeight(group, value);
  return script::Flow::Continue;
}

// 0x0E7 2 variable, group.
script::Flow _get_antialias() {
  const std::int32_t var = script::EvalVarIndex(), group = script::EvalValue();
  if (group == 0) SetVarChecked(var, Supersampling() ? 1 : 0);
  else if (group >= 1 && group <= 4) SetVarChecked(var, AntialiasWeight(group) >= 1 ? 1 : 0);
  return script::Flow::Continue;
}

// 0x0E7 3 size, face.
script::Flow _set_sub_font() {
  const std::int32_t size = script::EvalValue(), face = script::EvalValue();
  SetSubFont(size, face);
  return script::Flow::Continue;
}

// 0x0E7 4/5 window, x, y, colour 0x00BBGGRR, width variable, height variable, text.
script::Flow _sub_text() { return SubText(true); }
script::Flow _sub_text_hidden() { return SubText(false); }

// 0x0E7 8 face: 0 gothic, 1 mincho at the current size and flag.
script::Flow _set_font_face() {
  if (const std::string* face = FaceOfChoice(script::EvalValue())) FontSelect(FontSize(), Supersampling(), *face);
  ClearKanjiWindow();
  return script::Flow::Continue;
}

// 0x0E7 9.
script::Flow _enum_fonts() {
  EnumFonts();
  return script::Flow::Continue;
}

// 0x0E7 10 variable, string variable: the face's index in the list, or -1.
script::Flow _find_font() {
  const std::int32_t var = script::EvalVarIndex();
  const char* name = script::StringVariable(script::EvalValue());
  std::int32_t found = -1;
  const auto& list = FontList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == std::string_view(name, strnlen(name, 256))) {
      found = static_cast<std::int32_t>(i);
      break;
    }
  }
  SetVarChecked(var, found);
  return script::Flow::Continue;
}

// 0x0E7 11 variable, index, string variable.
script::Flow _get_font_name() {
  const std::int32_t var = script::EvalVarIndex(), index = script::EvalValue();
  char* out = script::StringVariable(script::EvalValue());
  const auto& list = FontList();
  if (index >= 0 && static_cast<std::size_t>(index) < list.size()) {
    const std::string& name = list[static_cast<std::size_t>(index)];
    const std::size_t n = std::min<std::size_t>(name.size(), 255);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
    SetVarChecked(var, 0);
  } else {
    SetVarChecked(var, -1);
  }
  return script::Flow::Continue;
}

// 0x0E7 12 size, flag, face name.
script::Flow _set_font_by_name() {
  const std::int32_t size = script::EvalValue(), flag = script::EvalValue();
  const char* face = script::ReadExpandedText(0, script::ExpandMode::Plain);
  FontSelect(size, flag != 0, face);
  ClearKanjiWindow();
  return script::Flow::Continue;
}

// 0x0E7 13 face name, at the current size and flag.
script::Flow _set_font_face_by_name() {
  const char* face = script::ReadExpandedText(0, script::ExpandMode::Plain);
  FontSelect(FontSize(), Supersampling(), face);
  ClearKanjiWindow();
  return script::Flow::Continue;
}

}  // namespace text::cmd
