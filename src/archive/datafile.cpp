// The data-file search and the disc prompt.
#include "archive/datafile.h"

#include "archive/folders.h"
#include "base/config.h"
#include "base/error.h"
#include "base/registry.h"
#include "platform/host.h"
#include "platform/text_codec.h"

namespace archive {
namespace {

// The folder chooser's title (host text, UTF-8).
constexpr std::string_view kBrowseTitle = "ディレクトリーを指定して下さい。";
// The prompt's edit field holds this many bytes with its terminator.
constexpr std::size_t kEditField = 260;

// A folder as the edit field holds it: at most 259 bytes, and a lead byte left without its
// trail byte by the cut is dropped.
std::string EditFieldText(std::string_view sjis) {
  if (sjis.size() < kEditField) return std::string(sjis);
  std::string out(sjis.substr(0, kEditField - 1));
  std::size_t i = 0;
  while (i < out.size()) {
    if (!platform::IsSjisLead(static_cast<unsigned char>(out[i]))) {
      ++i;
    } else if (i + 1 < out.size()) {
      i += 2;
    } else {
      out.pop_back();
      break;
    }
  }
  return out;
}

HostFile Try(const std::string& path, Access access, std::string* used) {
  HostFile file = OpenHostFile(path, access);
  if (file && used) *used = path;
  return file;
}

// The disc prompt; true when the player named a folder, which is then the disc folder.
bool AskForDisc() {
  const base::Config& config = base::GetConfig();
  std::string folder = platform::SjisToUtf8(EditFieldText(GetFolders().disc));
  base::StatePush(base::kModal);
  const int answer = platform::Active().AskFolder(platform::SjisToUtf8(config.disc_caption()),
                                                  platform::SjisToUtf8(config.disc_text()), kBrowseTitle, folder);
  base::StatePop();
  base::SettleAfterDialog();
  if (answer != platform::box::kAnswerOk) return false;
  std::string chosen = EditFieldText(platform::Utf8ToSjis(folder));
  if (chosen.empty() || (chosen.back() != '\\' && chosen.back() != '/')) chosen += '\\';
  SetDiscFolder(chosen);
  if (!config.disc_value().empty()) base::RegistryWrite(config.disc_value(), chosen);
  return true;
}

}  // namespace

bool HasBackslash(std::string_view name) {
  for (std::size_t i = 0; i < name.size() && name[i] != 0; ++i) {
    if (name[i] == '\\') return true;
    if (platform::IsSjisLead(static_cast<unsigned char>(name[i]))) ++i;
  }
  return false;
}

HostFile OpenDataFile(std::string_view name, Access access, bool ask_for_disc,
                               std::string* used) {
  const std::string given(name.substr(0, name.find('\0')));
  bool disc_failed = false;
  if (!HasBackslash(given)) {
    const Folders& folders = GetFolders();
    if (!folders.disc.empty()) {
      if (HostFile f = Try(folders.disc + given, access, used)) return f;
      disc_failed = true;
    }
    if (!folders.install.empty()) {
      if (HostFile f = Try(folders.install + given, access, used)) return f;
    }
    if (!folders.program.empty()) {
      if (HostFile f = Try(folders.program + given, access, used)) return f;
    }
  }
  if (HostFile f = Try(given, access, used)) return f;
  if (disc_failed && ask_for_disc && AskForDisc()) return Try(GetFolders().disc + given, access, used);
  return {};
}

}  // namespace archive
