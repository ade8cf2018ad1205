// The volume dialog: the families' sliders, method lists and restore check boxes, and the
// eight volume-slot sliders, each change applied at once.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "sound/commands.h"
#include "sound/families.h"
#include "sound/pcm.h"

namespace sound {
namespace {

constexpr const char* kTitle = "ﾎﾞﾘｭｰﾑの設定";
constexpr const char* kRestoreText = "タスクの切り替えやゲームの終了時に起動前の値に戻す";
constexpr const char* kCaptions[] = {"メイン", "CDオーディオ", "MIDI", "WAVE"};
constexpr const char* kDriveWarning =
    "【CD-ROMドライブ内部のボリュームをコントロールする】場合、\nボリュームコントロールではなくCD-ROMドライブ自身を操作しますので、\n"
    "ボリュームコントロールで元のボリュームに戻せません。\n【タスクの切り替えやゲームの終了時に起動前の値に戻す】にチェックがされていない場合、\n"
    "そのままの値でゲームを終了しますので、ゲーム後にボリュームがどうしても低いなどの場合も\nボリュームコントロールでは元には戻せません。\n"
    "出来るだけゲーム終了時には値を最大にして終了して下さい\n";
constexpr int kDriveMethod = 2;
constexpr std::uint32_t kModalState = 1, kReleaseWaitState = 13;

// Slot kinds: 0 a script variable (0 … 32767, shown halved), 1-4 a family's volume.
bool FamilyKind(std::int32_t flag) { return flag >= 1 && flag <= 4; }

class Listener final : public platform::VolumeDialogListener {
 public:
  explicit Listener(platform::VolumeDialogModel& model) : m_model(model) {}

  void FamilyVolumeMoved(int f, int volume) override {
    FamilyAt(static_cast<Family>(f)).volume = volume;
    FamilyApply(static_cast<Family>(f));
    for (int i = 0; i < kVolumeSlotCount; ++i) {
      if (VolumeSlotAt(i).flag == f + 1) m_model.slots[i].position = volume;
    }
  }
  void FamilyMethodChosen(int f, int method) override {
    if (f == static_cast<int>(Family::Cd) && method == kDriveMethod) {
      base::MessageBox(platform::Utf8ToSjis(kDriveWarning), base::GetConfig().title(), platform::box::kIconExclamation);
    }
    FamilySetMethod(static_cast<Family>(f), method);
  }
  void RestoreChanged(int f, bool restore) override { FamilyAt(static_cast<Family>(f)).restore = restore ? 1 : 0; }
  void SlotMoved(int i, int position) override {
    const VolumeSlot& slot = VolumeSlotAt(i);
    if (FamilyKind(slot.flag)) {
      const int f = slot.flag - 1;
      m_model.families[f].volume = position;
      FamilyVolumeMoved(f, position);
      return;
    }
    if (slot.flag != 0 || slot.variable < 0) return;
    script::SetVar(slot.variable, position * 2);
    for (int c = 0; c < kChannelCount; ++c) {
      ChannelVolume& v = Volume(c);
      const bool by_slot = v.mode == 1 && v.value == i;
      const bool by_voice = v.mode == 2 && slot.low != -1 && slot.low <= v.value && v.value <= slot.high;
      if (ChannelPlaying(c) && (by_slot || by_voice)) v.base = position * 2;
    }
    ApplyAllVolumes();
  }

 private:
  platform::VolumeDialogModel& m_model;
};

platform::VolumeDialogModel BuildModel() {
  platform::VolumeDialogModel model;
  model.restore_text = kRestoreText;
  for (int f = 0; f < kFamilyCount; ++f) {
    const FamilyState& s = FamilyAt(static_cast<Family>(f));
    auto& out = model.families[f];
    out.caption = kCaptions[f];
    for (const std::string& m : FamilyMethodNames(static_cast<Family>(f))) out.methods.push_back(platform::SjisToUtf8(m));
    out.method = s.method;
    out.restore = s.restore != 0;
    out.volume = std::clamp(s.volume, 0, 1000);
  }
  for (int i = 0; i < kVolumeSlotCount; ++i) {
    const VolumeSlot& slot = VolumeSlotAt(i);
    auto& out = model.slots[i];
    out.label = platform::SjisToUtf8(std::string(slot.label, strnlen(slot.label, sizeof slot.label)));
    if (slot.flag == 0 && slot.variable >= 0) {
      out.shown = true;
      out.max = 32767;
      out.position = std::clamp(script::GetVar(slot.variable) / 2, 0, 32767);
    } else if (FamilyKind(slot.flag)) {
      out.shown = true;
      out.max = 1000;
      out.position = std::clamp(FamilyAt(static_cast<Family>(slot.flag - 1)).volume, 0, 1000);
    }
  }
  return model;
}

}  // namespace

namespace cmd {

// 8 v: the volume dialog (in the modal state), then the methods and restore flags written
// back to v … v + 16, and the release wait of state 13.
script::Flow volume_dialog() {
  const std::int32_t v = script::EvalVarIndex();
  platform::VolumeDialogModel model = BuildModel();
  Listener listener(model);
  base::StatePush(kModalState);
  platform::Active().VolumeDialog(kTitle, model, listener);
  base::StatePop();
  for (int i = 0; i < kFamilyCount; ++i) {
    const FamilyState& f = FamilyAt(static_cast<Family>(i));
    script::SetVar(v + 5 * i, f.method);
    script::SetVar(v + 5 * i + 1, f.restore);
  }
  base::ClearReleaseHistory();
  base::StatePush(kReleaseWaitState);
  return script::Flow::Yield;
}

}  // namespace cmd
}  // namespace sound
