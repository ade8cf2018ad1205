// The picture loading commands: files read whole (raw, no LZSS container), decoded by the
// pure decoders of graphics/decode.h, their colours sent where the palette mode says, and
// their pixels placed into the window by graphics/loadgrph_draw.h.
//
// Palette modes (packed formats and the 8-bit BMP loader):
//    0  colour i -> variable + offset + i (as 0x00BBGGRR)
//   -4  colour i -> variable + i
//   -2  colours ignored
//   -3  colour i -> ScriptPalette entry offset + i (mod 256), shown palette recomputed
//  other  as -3, then applied to every 8-bit picture
#include "graphics/loadgrph.h"

#include <string>

#include "archive/file_layer.h"
#include "archive/loader.h"
#include "archive/messages.h"
#include "base/error.h"
#include "graphics/bmp.h"
#include "graphics/decode.h"
#include "graphics/loadgrph_draw.h"
#include "graphics/operands.h"
#include "graphics/palette.h"
#include "graphics/plugin.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace graphics {
namespace {

constexpr int kOk = platform::box::kIconExclamation;  // flags 48: report and go on

// Shift-JIS texts; the ones that follow a file name start where the name ends.
struct Messages {
  std::string pt1_version;     // .pt1 type above 2
  std::string compressed;      // a compressed bitmap for loadgrph
  std::string bit_count;       // a bitmap loadgrph does not draw
  std::string cannot_load;     // no plug-in takes the file (and other pictures loadgrph cannot draw)
  std::string bmp_planes;      // the 8-bit BMP loader's three checks, shown without the name
  std::string bmp_bits;
  std::string bmp_compressed;
  std::string too_large;       // a picture whose size cannot be held
};
const Messages& Text() {
  static const Messages m{
      platform::Utf8ToSjis(" の .pt1 version が違います"),
      platform::Utf8ToSjis("が 圧縮されています"),
      platform::Utf8ToSjis(" は1/4/8/24bit以外です。1/4/8/24bit以外のSPIはロードできません(命令:loadgrph)"),
      platform::Utf8ToSjis(" をロードすることは出来ません(命令:loadgrph)"),
      platform::Utf8ToSjis(".bmp file が 1plane 以外です"),
      platform::Utf8ToSjis(".bmp file が 8bit color 以外です"),
      platform::Utf8ToSjis(".bmp file が 圧縮されています"),
      platform::Utf8ToSjis(" は大きすぎてロードできません"),
  };
  return m;
}

constexpr std::int32_t kModeVariables = 0, kModeVariablesNoOffset = -4, kModeIgnore = -2,
                       kModeStoreOnly = -3;

// Sends the picture's stored colours to the palette destination. `as_stored`: variables get
// a colour-table entry as its four bytes lie (blue lowest, the reserved byte highest), as the
// BMP loader copies them, rather than 0x00BBGGRR.
void StoreColours(const DecodedPicture& pic, std::int32_t mode, std::int32_t variable, std::int32_t offset,
                  bool as_stored) {
  if (mode == kModeIgnore) return;
  for (int i = 0; i < pic.palette_size && i < 256; ++i) {
    if (!pic.stored[i]) continue;
    const std::uint8_t* e = &pic.palette[i * 4];
    const std::uint32_t rgb = as_stored ? e[0] | e[1] << 8 | e[2] << 16 | static_cast<std::uint32_t>(e[3]) << 24
                                        : e[2] | e[1] << 8 | e[0] << 16;
    if (mode == kModeVariables) {
      script::SetVar(std::int64_t{variable} + offset + i, static_cast<std::int32_t>(rgb));
    } else if (mode == kModeVariablesNoOffset) {
      script::SetVar(std::int64_t{variable} + i, static_cast<std::int32_t>(rgb));
    } else {
      StoreScriptEntry((offset + i) & 255, e[2], e[1], e[0]);
    }
  }
}

// After the picture is drawn: recompute (and apply) the shown palette as the mode says.
void FinishPalette(std::int32_t mode) {
  if (mode == kModeVariables || mode == kModeVariablesNoOffset || mode == kModeIgnore) return;
  RecomputeShown();
  if (mode != kModeStoreOnly) ApplyPalette();
}

Canvas CanvasOf(GraphicWindow& w) {
  Picture& p = w.picture;
  if (!w.Exists()) return {};
  return {p.pixels.data(), p.width, p.height, p.stride, p.depth};
}

// The file name operand, expanded.
std::string ReadName() { return script::ReadExpandedName(); }

// Reads the whole file; a failure has been reported and the program stops.
bool ReadWholeFile(const std::string& name, archive::FileBuffer& buffer) {
  if (archive::LoadFileToBuffer(name, buffer, archive::kLoadRaw)) return true;
  base::StopProgram();
  return false;
}

Bytes Content(const archive::FileBuffer& b) { return Bytes(b.bytes.data(), b.size); }

// The message for a bitmap or .pt1 that loadgrph cannot draw.
void ReportLoadgrph(const std::string& name, DecodeStatus status) {
  const Messages& t = Text();
  const std::string* what = &t.cannot_load;
  if (status == DecodeStatus::BadVersion) what = &t.pt1_version;
  else if (status == DecodeStatus::Compressed) what = &t.compressed;
  else if (status == DecodeStatus::BadBitCount) what = &t.bit_count;
  base::ErrorBox(name + *what, kOk);
}

bool HasExtension(const std::string& name, std::string_view ext) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != ext.size()) return false;
  for (std::size_t k = 0; k < ext.size(); ++k) {
    char c = name[dot + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[k]) return false;
  }
  return true;
}

struct OutVariables {
  bool present = false;
  std::int32_t x = 0, y = 0, w = 0, h = 0;   // variable indices
  void Read() {
    present = !script::AtInstructionEnd();
    if (!present) return;
    x = script::EvalVarIndex();
    y = script::EvalVarIndex();
    w = script::EvalVarIndex();
    h = script::EvalVarIndex();
  }
  void Store(std::int32_t px, std::int32_t py, const DecodedPicture& pic) const {
    if (!present) return;
    script::SetVar(x, px);
    script::SetVar(y, py);
    script::SetVar(w, pic.stored_width);
    script::SetVar(h, pic.stored_height);
  }
};

// _load_pic256 and _load_pic256_ofs.
script::Flow LoadPic256(bool with_offset) {
  const std::int32_t n = script::EvalValue(), key = script::EvalValue(), placement = script::EvalValue();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue(), mode = script::EvalValue();
  const std::int32_t variable = script::EvalVarIndex();
  const std::int32_t offset = with_offset ? script::EvalValue() : 0;
  const std::string name = ReadName();
  GraphicWindow* w = WindowOperand(n);
  if (!w) return script::Flow::Continue;
  archive::FileBuffer buffer;
  if (!ReadWholeFile(name, buffer)) return script::Flow::Stop;
  const Bytes file = Content(buffer);
  Canvas c = CanvasOf(*w);

  if (IsBmp(file)) {
    // The 8-bit palette loader: the table as stored, the rows at the top-left corner.
    DecodeResult d = DecodeBmp8(file);
    if (!d.ok()) {
      const Messages& t = Text();
      if (d.status == DecodeStatus::BadPlanes) base::ErrorBox(t.bmp_planes, kOk);
      else if (d.status == DecodeStatus::BadBitCount) base::ErrorBox(t.bmp_bits, kOk);
      else if (d.status == DecodeStatus::Compressed) base::ErrorBox(t.bmp_compressed, kOk);
      else base::ErrorBox(name + t.too_large, kOk);
      base::StopProgram();
      return script::Flow::Stop;
    }
    StoreColours(d.picture, mode, variable, 0, true);
    if (c.depth == 8) DrawBmp8(c, d.picture);
    else DrawBitmap24(c, d.picture, 0, 0, kKeyNone);
    FinishPalette(mode);
    return script::Flow::Continue;
  }

  DecodeResult d = DecodePic256(file);
  if (!d.ok()) {
    base::ErrorBox(name + Text().too_large, kOk);
    return script::Flow::Continue;
  }
  StoreColours(d.picture, mode, variable, offset, false);
  std::int32_t px, py;
  PlacePicture(d.picture, placement, x, y, px, py);
  if (c.depth == 8) DrawPic256(c, d.picture, px, py, key, static_cast<std::uint8_t>(offset));
  else DrawPic256To24(c, d.picture, px, py, key);
  FinishPalette(mode);
  return script::Flow::Continue;
}

}  // namespace

namespace cmd {

script::Flow _load_pic256() { return LoadPic256(false); }
script::Flow _load_pic256_ofs() { return LoadPic256(true); }

script::Flow _load_pic16() {
  const std::int32_t n = script::EvalValue(), key = script::EvalValue(), placement = script::EvalValue();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue(), mode = script::EvalValue();
  const std::int32_t variable = script::EvalVarIndex();
  const std::int32_t offset = script::EvalValue();
  const std::string name = ReadName();
  GraphicWindow* w = WindowOperand(n);
  if (!w) return script::Flow::Continue;
  archive::FileBuffer buffer;
  if (!ReadWholeFile(name, buffer)) return script::Flow::Stop;
  DecodeResult d = DecodePic16(Content(buffer));
  if (!d.ok()) {
    base::ErrorBox(name + Text().too_large, kOk);
    return script::Flow::Continue;
  }
  StoreColours(d.picture, mode, variable, offset, false);
  std::int32_t px, py;
  PlacePicture(d.picture, placement, x, y, px, py);
  Canvas c = CanvasOf(*w);
  if (c.depth == 8) {
    DrawPic16(c, d.picture, px, py, key, static_cast<std::uint8_t>(offset));
  } else {
    // A 24-bit window shows the colours the picture would get in the shared palette.
    DecodedPicture through = d.picture;
    for (int i = 0; i < 16; ++i) through.stored[i] = true;
    const std::uint8_t* shared = ScriptPalette();
    for (int i = 0; i < 16; ++i)
      for (int k = 0; k < 3; ++k) through.palette[i * 4 + k] = shared[((offset + i) & 255) * 4 + k];
    DrawPic256To24(c, through, px, py, key == kKeyFromFile ? static_cast<std::int32_t>(d.picture.key) : key);
  }
  FinishPalette(mode);
  return script::Flow::Continue;
}

script::Flow loadgrph() {
  const std::int32_t n = script::EvalValue(), key = script::EvalValue(), placement = script::EvalValue();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::string name = ReadName();
  OutVariables out;
  out.Read();
  const std::int32_t channel_mask = script::AtInstructionEnd() ? 7 : script::EvalValue();
  GraphicWindow* w = WindowOperand(n);
  if (!w) return script::Flow::Continue;
  archive::FileBuffer buffer;
  if (!ReadWholeFile(name, buffer)) return script::Flow::Stop;
  const Bytes file = Content(buffer);

  DecodeResult d;
  bool bitmap = true;
  if (HasExtension(name, ".pt1") || HasExtension(name, ".bmp")) {
    bitmap = IsBmp(file);
    d = bitmap ? DecodeBmp(file) : DecodePt1(file);
  } else if (DecodeWithPlugin(name, file, d) != PluginDecode::Decoded) {
    base::ErrorBox(name + Text().cannot_load, kOk);
    return script::Flow::Continue;
  }
  if (!d.ok()) {
    ReportLoadgrph(name, d.status);
    return script::Flow::Continue;
  }
  Canvas c = CanvasOf(*w);
  if (c.depth != 24) {
    // True-colour pixels have no place in an 8-bit picture.
    base::ErrorBox(name + Text().cannot_load, kOk);
    return script::Flow::Continue;
  }
  std::int32_t px = x, py = y;
  DrawnRect r;
  if (bitmap) {
    r = DrawBitmap24(c, d.picture, x, y, key);
  } else {
    PlacePicture(d.picture, placement, x, y, px, py);
    r = DrawPt1(c, d.picture, px, py, key, channel_mask);
  }
  out.Store(px, py, d.picture);
  if (w->Shown() && r.w > 0 && r.h > 0) PresentRect(*w, r.x, r.y, r.w, r.h);
  return script::Flow::Continue;
}

script::Flow _load_pic256_to24() {
  // The copy library's dispatcher has read the sub-command number.
  const std::int32_t n = script::EvalValue(), key = script::EvalValue(), placement = script::EvalValue();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::string name = ReadName();
  OutVariables out;
  out.Read();
  GraphicWindow* w = WindowOperand(n);
  if (!w) return script::Flow::Continue;
  archive::FileBuffer buffer;
  if (!ReadWholeFile(name, buffer)) return script::Flow::Stop;
  const Bytes file = Content(buffer);
  Canvas c = CanvasOf(*w);
  if (IsBmp(file)) {
    // A bitmap goes through its own colour table too, placed at x, y.
    DecodeResult d = DecodeBmp(file);
    if (!d.ok()) {
      ReportLoadgrph(name, d.status);
      return script::Flow::Continue;
    }
    if (c.depth == 24) DrawBitmap24(c, d.picture, x, y, key);
    out.Store(x, y, d.picture);
    return script::Flow::Continue;
  }
  DecodeResult d = DecodePic256(file);
  if (!d.ok()) {
    base::ErrorBox(name + Text().too_large, kOk);
    return script::Flow::Continue;
  }
  std::int32_t px, py;
  PlacePicture(d.picture, placement, x, y, px, py);
  if (c.depth == 24) DrawPic256To24(c, d.picture, px, py, key);
  else DrawPic256(c, d.picture, px, py, key, 0);
  out.Store(px, py, d.picture);
  return script::Flow::Continue;
}

script::Flow _load_spi_plugins() {
  LoadSpiPlugins();
  return script::Flow::Continue;
}

script::Flow save_grph() {
  // The library's dispatcher has read the sub-command number (0).
  const std::int32_t n = script::EvalValue(), x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t w = script::EvalValue(), h = script::EvalValue();
  const std::string name = ReadName();
  const bool has_status = !script::AtInstructionEnd();
  const std::int32_t status = has_status ? script::EvalVarIndex() : 0;
  GraphicWindow* record = WindowOperand(n);
  if (!record) return script::Flow::Continue;
  // A window without a picture saves as a black 8-bit one.
  const Picture& p = record->picture;
  PixelSource src;
  if (record->Exists()) src = {p.pixels.data(), p.width, p.height, p.stride, p.depth};
  // The file is made in memory first; when that memory cannot be had (or the file would be
  // larger than a BMP can state) the save fails like a failed write, after a Retry/Cancel
  // prompt when interactive.
  platform::ByteBuffer bytes;
  bool made = EncodeSaveBmp(src, x, y, w, h, ScriptPalette(), bytes);
  while (!made && !has_status &&
         base::ErrorBox2(name, archive::Messages().no_memory,
                          platform::box::kIconExclamation | platform::box::kRetryCancel) == platform::box::kAnswerRetry) {
    made = EncodeSaveBmp(src, x, y, w, h, ScriptPalette(), bytes);
  }
  const bool saved = made && archive::FileSave(name, bytes, !has_status);
  if (has_status) {
    script::SetVar(status, saved ? 0 : 1);
    return script::Flow::Continue;
  }
  if (!saved) {
    base::StopProgram();
    return script::Flow::Stop;
  }
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace graphics
