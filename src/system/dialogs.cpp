// The script-invoked dialogs and the script-bound settings dialog.
//
// Each dialog is a host form (platform::FormDialog): the command reads its operands, pushes
// the modal state, lets the host show the form, stores what the player left in it and runs the
// dialog epilogue (the modal state popped, a wait for the confirm button's release, pending
// clicks and keys dropped, the release wait pushed, a yield).
//
// Settings dialog: eleven pages, each shown when its bit of the page mask is set. Every item of
// a page is bound by the scripts to a variable (ConfigVar) with a parameter (ConfigParam: a
// slider's maximum in its low 16 bits, a check box's bit modulo 32, a list's first option text)
// and a count (ConfigCount: a list's number of texts). OK writes every shown page back; Cancel
// writes nothing but the page last shown and a pressed frequency reset.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive/file_layer.h"
#include "base/config.h"
#include "base/error.h"
#include "frame/tick.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/core_queries.h"
#include "script/machine.h"
#include "script/strings.h"
#include "script/variables.h"
#include "system/dialogs.h"
#include "system/messages.h"

namespace sys {
namespace {

using platform::FormControl;
using script::Flow;
using Kind = platform::FormControl::Kind;

constexpr int kPages = 11, kItems = 6, kOptionTexts = 1024, kOptionBytes = 128;
constexpr std::uint32_t kModalState = 1;

struct Settings {
  std::int32_t var[kPages][kItems] = {};    // ConfigVar: the bound variable of each item
  std::int32_t param[kPages][kItems] = {};  // ConfigParam: slider maximum, bit, first text
  std::int32_t count[kPages][kItems] = {};  // ConfigCount: a list's number of texts
  std::array<std::string, kOptionTexts> texts;  // option texts, Shift-JIS, at most 127 bytes
  std::int32_t cd_flag = 0;                 // bit 0: the CD controls of page 8 are enabled
};
Settings s_settings;

// --- operands ---

std::string Text(bool expand) { return expand ? std::string(script::ReadTextOperand(0)) : std::string(script::ReadInlineString()); }
// A (flag, text) pair: the text expanded unless the flag is 0.
std::string FlaggedText() {
  const bool expand = script::EvalValue() != 0;
  return Text(expand);
}
std::string U(std::string_view sjis) { return platform::SjisToUtf8(sjis); }

struct StringTarget {
  std::int64_t pos = 0;
  std::int32_t max = 0;
};
StringTarget ReadTarget() {
  const std::int32_t s = script::EvalValue();
  const std::int32_t o = script::EvalValue();
  const std::int32_t max = script::EvalValue();
  return {script::TextPosition(s, o), max};
}

std::string TargetText(const StringTarget& t) {
  std::string text = script::ReadText(t.pos);
  if (t.max > 0 && text.size() >= static_cast<std::size_t>(t.max)) text.resize(static_cast<std::size_t>(t.max) - 1);
  return text;
}

// At most max - 1 bytes and the terminator; a lead byte at max - 2 is not split from its
// trail byte but replaced by the terminator.
void StoreTarget(const StringTarget& t, std::string_view sjis) {
  if (t.max <= 0) return;
  std::string copy(sjis.substr(0, static_cast<std::size_t>(t.max) - 1));
  if (copy.size() == static_cast<std::size_t>(t.max) - 1 && t.max >= 2) {
    std::size_t i = 0;
    while (i + 1 < copy.size()) i += script::IsLeadByte(static_cast<std::uint8_t>(copy[i])) ? 2 : 1;
    if (i == copy.size() - 1 && script::IsLeadByte(static_cast<std::uint8_t>(copy[i]))) copy.resize(i);
  }
  script::WriteText(t.pos, copy);
  script::SetTextByte(t.pos + static_cast<std::int64_t>(copy.size()), 0);
}

// --- running a form ---

// Like every box, every dialog leaves one line on standard error: "dialog: <caption>: <answer>".
int ShowForm(platform::FormDialog& form) {
  base::StatePush(kModalState);
  const int answer = platform::Active().AskForm(form);
  std::fprintf(stderr, "dialog: %s: %s\n", form.caption.c_str(), answer == platform::box::kAnswerOk ? "OK" : "Cancel");
  return answer;
}

Flow Epilogue(Flow result) {
  base::StatePop();
  base::SettleAfterDialog();
  return result;
}

FormControl Control(Kind kind, std::string label) {
  FormControl c;
  c.kind = kind;
  c.label = std::move(label);
  return c;
}

platform::FormDialog OnePage(std::string caption, std::vector<FormControl> controls, std::string ok, std::string cancel) {
  platform::FormDialog form;
  form.caption = std::move(caption);
  form.pages.push_back({"", std::move(controls)});
  form.ok = ok.empty() ? "OK" : std::move(ok);
  form.cancel = std::move(cancel);
  return form;
}

// Text, directory and default input: prompt, edit, and an optional third button.
struct InputTexts {
  std::string title, prompt, ok = "OK", cancel = "キャンセル", extra, default_text;
};

Flow InputDialog(std::int32_t var, const StringTarget& target, const InputTexts& t, Kind extra_kind) {
  std::vector<FormControl> controls;
  controls.push_back(Control(Kind::Text, t.prompt));
  FormControl edit = Control(Kind::Edit, "");
  edit.text = U(TargetText(target));
  edit.limit = static_cast<std::size_t>(std::max(target.max, 1));
  controls.push_back(edit);
  if (!t.extra.empty()) {
    FormControl button = Control(extra_kind, t.extra);
    button.target = 1;
    button.text = extra_kind == Kind::Browse ? "ディレクトリーを指定して下さい。" : t.default_text;
    controls.push_back(button);
  }
  platform::FormDialog form = OnePage(t.title, std::move(controls), t.ok, t.cancel);
  const int answer = ShowForm(form);
  StoreTarget(target, platform::Utf8ToSjis(form.pages[0].controls[1].text));
  script::SetVar(var, answer == platform::box::kAnswerOk ? 1 : 0);
  return Epilogue(Flow::Yield);
}

Flow DirInput(bool flagged) {
  const std::int32_t var = script::EvalVarIndex();
  const StringTarget target = ReadTarget();
  InputTexts t;
  t.title = U(flagged ? FlaggedText() : Text(true));
  t.prompt = U(flagged ? FlaggedText() : Text(true));
  t.extra = "参照";
  return InputDialog(var, target, t, Kind::Browse);
}

Flow ChoiceBox(bool flagged) {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t choice = script::EvalVarIndex();
  std::string texts[6];
  for (std::string& t : texts) t = U(flagged ? FlaggedText() : Text(true));
  std::vector<FormControl> controls;
  controls.push_back(Control(Kind::Text, texts[1]));
  for (int i = 0; i < 2; ++i) {
    FormControl radio = Control(Kind::Radio, texts[2 + i]);
    radio.value = script::GetVar(choice) == i ? 1 : 0;
    controls.push_back(radio);
  }
  platform::FormDialog form = OnePage(texts[0], std::move(controls), texts[4], texts[5]);
  const int answer = ShowForm(form);
  script::SetVar(choice, form.pages[0].controls[2].value != 0 ? 1 : 0);
  script::SetVar(var, answer == platform::box::kAnswerOk ? 1 : 0);
  return Epilogue(Flow::Yield);
}

Flow DefaultInput(bool flagged) {
  const std::int32_t var = script::EvalVarIndex();
  const StringTarget target = ReadTarget();
  std::string texts[6];
  for (std::string& t : texts) t = U(flagged ? FlaggedText() : Text(true));
  InputTexts t{texts[0], texts[1], texts[3], texts[4], texts[5], texts[2]};
  return InputDialog(var, target, t, Kind::Button);
}

Flow CheckBox(bool flagged) {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t check = script::EvalVarIndex();
  std::string texts[4];
  for (std::string& t : texts) t = U(flagged ? FlaggedText() : Text(true));
  FormControl box = Control(Kind::Check, texts[2]);
  box.value = script::GetVar(check) != 0 ? 1 : 0;
  platform::FormDialog form = OnePage(texts[0], {Control(Kind::Text, texts[1]), box}, texts[3], "");
  const int answer = ShowForm(form);
  if (answer == platform::box::kAnswerOk) script::SetVar(check, form.pages[0].controls[1].value);
  script::SetVar(var, answer == platform::box::kAnswerOk ? 1 : 0);
  return Epilogue(Flow::Yield);
}

// --- the settings dialog ---

// Kinds of the items of each page, and their labels (a label on two lines holds a newline).
struct ItemDef {
  Kind kind;
  const char* label;
  bool drive = false;  // a drive list
  bool reset = false;  // the frequency reset button
};
struct PageDef {
  const char* tab;
  std::vector<ItemDef> items;
  const char* note = nullptr;
};

const std::vector<PageDef>& PageDefs() {
  static const std::vector<PageDef> pages = {
      {"メッセージとフレーム",
       {{Kind::Slider, "スピード(&S)"}, {Kind::List, "フォント(&F)"}, {Kind::Slider, "アンチエイリアス(&A)"},
        {Kind::Slider, "フレームの透明度(&R)"}}},
      {"オートシナリオ",
       {{Kind::Slider, "一行当たりの待ち時間(&W)"}, {Kind::Slider, "追加して待つ時間(&A)"},
        {Kind::Slider, "音声の再生待ちの場合\n追加して待つ時間(&V)"}, {Kind::List, "メッセージ(&M)"},
        {Kind::Check, "音声の再生を待つ(&P)"}}},
      {"演出/スキップ/マウス制御",
       {{Kind::List, "グラフィックの演出(&G)"}, {Kind::Check, "シナリオの未読部分はスキップしない(&F)"},
        {Kind::Check, "すでに読んだシナリオを自動的にスキップする(&A)"},
        {Kind::Check, "選択肢でマウスをカーソル位置に移動する(&S)"},
        {Kind::Check, "アイコン選択時にマウスをアイコンの位置に移動する(&I)"},
        {Kind::Check, "「次へ」のとき未読部分でストップする(&N)"}}},
      {"右クリックとホイールボタン",
       {{Kind::List, "右クリックの動作(&R)"}, {Kind::Check, "右クリックの動作が出来ないときに\nサブメニューを出す(&S)"},
        {Kind::List, "ホイールボタンの動作(&W)"}, {Kind::Check, "ホイールボタンの動作が出来ないときに\nサブメニューを出す(&M)"}}},
      {"音楽と音声",
       {{Kind::List, "CDDAを再生するCDROMドライブを指定して下さい(&C)", true}, {Kind::Check, "音声を使用する(&V)"},
        {Kind::Check, "バックログ時に音声を自動再生する(&A)"}}},
      {"ムービー", {{Kind::List, "ムービーの種類(&T)"}, {Kind::List, "表示サイズ(&S)"}}},
      {"セーブファイルと前へ戻る",
       {{Kind::List, "『前の選択肢へ』の設定(&B)"}, {Kind::List, "『セーブ』と『前の選択肢へ』の\nデータ形式(&S)"}}},
      {"右クリックとホイールボタン",
       {{Kind::List, "右クリックの動作(&R)"}, {Kind::Check, "右クリックの動作が出来ないとき\nサブメニューを出す(&S)"},
        {Kind::List, "ホイールボタンの動作(&W)"}, {Kind::Check, "ホイールボタンの動作が出来ないとき\nサブメニューを出す(&M)"},
        {Kind::List, "サブメニューの形式(&T)"}}},
      {"サウンド",
       {{Kind::Check, "別アプリでのボリューム(ミキサー)の変更を反映させる(*)(&V)"},
        {Kind::Check, "音楽のフェーダー処理を行う(*)(&F)"}, {Kind::List, "音楽を鳴らすCDROMドライブ(&C)", true},
        {Kind::List, "CDROMの音楽のループ方法(*)(&L)"}},
       "(*)次にゲームを起動したときに有効になります。"},
      {"DirectSound",
       {{Kind::Check, "DirectSoundを使用する(*)(&U)"}, {Kind::Check, "アプリ切替をした時、演奏を続ける(*)(&A)"},
        {Kind::List, "DirectSoundレベル(*)(&L)"}, {Kind::Check, "ストリーミング再生を行う(&S)"},
        {Kind::List, "音声中断時にノイズが発生する場合の処理(&n)"}},
       "(*)次にゲームを起動したときに有効になります。"},
      {"その他",
       {{Kind::List, "『前の選択肢へ』の\n設定(&B)"}, {Kind::List, "『セーブ』と『前の選択肢へ』のデータ形式(&S)"},
        {Kind::Check, "MMXを使う(*1)(&M)"}, {Kind::Check, "Win2000/XPフルスクリーン時の周波数の変更が可能(*1)(*2)(&F)"},
        {Kind::Button, "", false, true}},
       "(*1)次にゲームを起動したときに有効になります。"},
  };
  return pages;
}

std::vector<std::string> DriveEntries() {
  std::vector<std::string> entries = {"自動設定(OSで設定)"};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string root{letter, ':', '\\'};
    const bool exists = script::DriveOfPath(root) == 'C' && letter == 'C';
    entries.push_back(std::string(1, letter) + ":" + (exists ? "ハードディスク" : "存在しないドライブ"));
  }
  return entries;
}

std::string ResetLabel(std::int32_t rate) {
  if (rate == 0) return "記憶している周波数のリセット(&R)";
  char text[96];
  std::snprintf(text, sizeof text, "記憶している周波数のリセット[%dHz](&R)", rate);
  return text;
}

// The form control of page p's item i, from its bound variable.
FormControl SettingsControl(int p, int i, const ItemDef& def) {
  const std::int32_t value = script::GetVar(s_settings.var[p][i]);
  const std::int32_t param = s_settings.param[p][i];
  FormControl c = Control(def.kind, def.label);
  switch (def.kind) {
    case Kind::Slider:
      c.max = param & 0xFFFF;
      c.value = std::clamp(value, 0, c.max);
      break;
    case Kind::Check:
      c.value = (static_cast<std::uint32_t>(value) >> (param & 31)) & 1;
      break;
    case Kind::List:
      if (def.drive) {
        c.options = DriveEntries();
      } else {
        for (std::int64_t n = 0; n < s_settings.count[p][i]; ++n) {
          const std::int64_t index = std::int64_t{param} + n;
          c.options.push_back(index >= 0 && index < kOptionTexts ? U(s_settings.texts[static_cast<std::size_t>(index)]) : "");
        }
      }
      c.value = value >= 0 && value < static_cast<std::int32_t>(c.options.size()) ? value : -1;
      if (p == 8 && (s_settings.cd_flag & 1) == 0) c.enabled = false;
      break;
    case Kind::Button:
      c.label = ResetLabel(value);
      c.enabled = value != 0;
      break;
    default:
      break;
  }
  return c;
}

void WriteBack(int p, int i, const ItemDef& def, const FormControl& c) {
  const std::int32_t var = s_settings.var[p][i];
  switch (def.kind) {
    case Kind::Slider:
    case Kind::List:
      script::SetVar(var, c.value);
      break;
    case Kind::Check: {
      const std::uint32_t bit = 1u << (s_settings.param[p][i] & 31);
      const auto old = static_cast<std::uint32_t>(script::GetVar(var));
      script::SetVar(var, static_cast<std::int32_t>(c.value ? old | bit : old & ~bit));
      break;
    }
    default:
      break;
  }
}

Flow OpenSettings(std::int32_t mask, std::int32_t page_var) {
  const std::vector<PageDef>& defs = PageDefs();
  platform::FormDialog form;
  form.caption = "詳細設定";
  form.cancel = "キャンセル";
  std::vector<int> shown;
  for (int p = 0; p < kPages; ++p) {
    if (!(mask & (1 << p))) continue;
    shown.push_back(p);
    platform::FormPage page;
    page.tab = defs[static_cast<std::size_t>(p)].tab;
    for (std::size_t i = 0; i < defs[static_cast<std::size_t>(p)].items.size(); ++i) {
      page.controls.push_back(SettingsControl(p, static_cast<int>(i), defs[static_cast<std::size_t>(p)].items[i]));
    }
    if (const char* note = defs[static_cast<std::size_t>(p)].note) page.controls.push_back(Control(Kind::Text, note));
    form.pages.push_back(std::move(page));
  }
  const std::int32_t first = script::GetVar(page_var);
  form.page = 0;
  for (std::size_t n = 0; n < shown.size(); ++n) {
    if (shown[n] == first) form.page = static_cast<int>(n);
  }
  const int answer = ShowForm(form);
  for (std::size_t n = 0; n < shown.size(); ++n) {
    const int p = shown[n];
    const PageDef& def = defs[static_cast<std::size_t>(p)];
    for (std::size_t i = 0; i < def.items.size(); ++i) {
      const FormControl& c = form.pages[n].controls[i];
      if (def.items[i].reset && c.value != 0) script::SetVar(s_settings.var[p][i], 0);  // at once, OK or not
      if (answer == platform::box::kAnswerOk && !def.items[i].reset) WriteBack(p, static_cast<int>(i), def.items[i], c);
    }
  }
  if (!shown.empty() && form.page >= 0 && form.page < static_cast<int>(shown.size())) {
    script::SetVar(page_var, shown[static_cast<std::size_t>(form.page)]);
  }
  return Epilogue(Flow::Yield);
}

bool InRange(std::int32_t page, std::int32_t item) { return page >= 0 && page < kPages && item >= 0 && item < kItems; }

}  // namespace

void ResetDialogs() { s_settings = {}; }

namespace cmd {

// var, flags, text: the system's message box; var ← the button pressed. The script goes on.
Flow _message_box() {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t flags = script::EvalValue();
  const std::string text(script::ReadTextOperand(0));
  base::StatePush(kModalState);
  script::SetVar(var, base::MessageBox(text, base::GetConfig().title(), flags));
  return Epilogue(Flow::Continue);
}

// The version box: the two lines of KOBAL.VER, "\n" in them a line break.
Flow _version_box() {
  std::string lines[2] = {U(base::GetConfig().title()), "kobal " KOBAL_VERSION};
  const std::string name = "KOBAL.VER";
  if (archive::FileExists(name)) {
    std::array<std::uint8_t, 512> bytes{};
    std::uint32_t read = 0;
    archive::FileLoadPart(name, bytes, 0, 512, &read);
    std::size_t at = 0;
    for (std::string& line : lines) {
      std::string text;
      for (; at < read && bytes[at] >= 0x20; ++at) {
        const bool escape = bytes[at] == '\\' && at + 1 < read && bytes[at + 1] == 'n';
        text += escape ? '\n' : static_cast<char>(bytes[at]);
        at += escape;
      }
      while (at < read && (bytes[at] == '\r' || bytes[at] == '\n')) ++at;
      if (!text.empty() || &line == &lines[0]) line = U(text);
    }
  }
  platform::FormDialog form = OnePage("バージョン情報", {Control(Kind::Text, lines[0]), Control(Kind::Text, lines[1])}, "OK", "");
  ShowForm(form);
  return Epilogue(Flow::Yield);
}

// var, string target, title, prompt: a folder in an edit field, with a folder chooser.
Flow _dir_input() {
  return DirInput(false);
}
Flow _dir_input_ex() { return DirInput(true); }

// var, string target, title, prompt, OK text, Cancel text (raw texts).
Flow _text_input() {
  const std::int32_t var = script::EvalVarIndex();
  const StringTarget target = ReadTarget();
  InputTexts t;
  t.title = U(Text(false));
  t.prompt = U(Text(false));
  t.ok = U(Text(false));
  t.cancel = U(Text(false));
  return InputDialog(var, target, t, Kind::Text);
}

// var, string target, four (flag, text) pairs: title, prompt, OK, Cancel.
Flow _text_input_ex() {
  const std::int32_t var = script::EvalVarIndex();
  const StringTarget target = ReadTarget();
  InputTexts t;
  t.title = U(FlaggedText());
  t.prompt = U(FlaggedText());
  t.ok = U(FlaggedText());
  t.cancel = U(FlaggedText());
  return InputDialog(var, target, t, Kind::Text);
}

Flow _choice_box() { return ChoiceBox(false); }
Flow _choice_box_ex() { return ChoiceBox(true); }
Flow _default_input() { return DefaultInput(false); }
Flow _default_input_ex() { return DefaultInput(true); }
Flow _check_box() { return CheckBox(false); }
Flow _check_box_ex() { return CheckBox(true); }

// var (result), var (drive), initial drive (-1 automatic, 0-25 A-Z): the CD drive dialog. As
// its template has it, the list is shown disabled: the player confirms or cancels.
Flow _cd_drive_box() {
  const std::int32_t result = script::EvalVarIndex();
  const std::int32_t drive = script::EvalVarIndex();
  const std::int32_t initial = script::EvalValue();
  FormControl prompt = Control(Kind::Text, "CDDAを再生するCDROMドライブを指定して下さい");
  prompt.enabled = false;
  FormControl list = Control(Kind::List, "");
  list.options = DriveEntries();
  list.value = initial >= -1 && initial <= 25 ? initial + 1 : -1;
  list.enabled = false;
  platform::FormDialog form = OnePage("CDDAの再生ドライブの指定", {prompt, list}, "OK", "キャンセル");
  const int answer = ShowForm(form);
  script::SetVar(result, answer == platform::box::kAnswerOk ? 1 : 0);
  if (answer == platform::box::kAnswerOk) script::SetVar(drive, form.pages[0].controls[1].value - 1);
  return Epilogue(Flow::Yield);
}

Flow _config_clear() {
  for (int p = 0; p < kPages; ++p) {
    for (int i = 0; i < kItems; ++i) s_settings.var[p][i] = s_settings.param[p][i] = s_settings.count[p][i] = 0;
  }
  return Flow::Continue;
}

// page mask, var (current page): the settings dialog.
Flow _config_open() {
  const std::int32_t mask = script::EvalValue();
  const std::int32_t page_var = script::EvalVarIndex();
  return OpenSettings(mask, page_var);
}

Flow _config_set_var() {
  const std::int32_t page = script::EvalValue(), item = script::EvalValue(), var = script::EvalVarIndex();
  if (InRange(page, item)) s_settings.var[page][item] = var;
  return Flow::Continue;
}

Flow _config_set_param() {
  const std::int32_t page = script::EvalValue(), item = script::EvalValue(), value = script::EvalValue();
  if (InRange(page, item)) s_settings.param[page][item] = value;
  return Flow::Continue;
}

Flow _config_set_count() {
  const std::int32_t page = script::EvalValue(), item = script::EvalValue(), value = script::EvalValue();
  if (InRange(page, item)) s_settings.count[page][item] = value;
  return Flow::Continue;
}

// n, text: option text n (0-1023), within its 128 bytes.
Flow set_configoption_string() {
  const std::int32_t n = script::EvalValue();
  std::string text(script::ReadTextOperand(0));
  if (n < 0 || n >= kOptionTexts) {
    base::ErrorBox(Messages().option_text_failed, platform::box::kIconExclamation);
    return Flow::Continue;
  }
  std::size_t keep = 0;
  while (keep < text.size()) {
    const std::size_t step = script::IsLeadByte(static_cast<std::uint8_t>(text[keep])) ? 2 : 1;
    if (keep + step > kOptionBytes - 1 || keep + step > text.size()) break;
    keep += step;
  }
  text.resize(keep);
  s_settings.texts[static_cast<std::size_t>(n)] = text;
  return Flow::Continue;
}

Flow _config_set_cd_flag() {
  s_settings.cd_flag = script::EvalValue();
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace sys
