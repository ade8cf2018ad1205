// Host file names. Case-insensitive lookups read a folder's entries once and keep them by
// folded name; a listing is trusted while the folder's modification time is unchanged and
// was already two seconds old when the listing was read (file times are coarse, so a change
// within the same tick could otherwise go unseen).
#include "archive/host_names.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_map>

#include "archive/vrx_format.h"
#include "platform/compiler.h"
#include "platform/host.h"
#include "platform/regular_file.h"
#include "platform/text_codec.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxListings = 64;  // folders whose listings are kept at once
constexpr std::size_t kFoldCap = 1024;    // longest folded component looked up
constexpr std::size_t kMaxReported = 1024; // refused names remembered so each is named once
constexpr std::size_t kShownCut = 64;      // bytes shown of a name that was cut
// Slice work of reading one folder entry into a listing.
constexpr std::uint64_t kEntryWork = platform::kNameWork / 16;

struct Listing {
  fs::file_time_type modified;                          // the folder's time when read
  bool trusted = false;                                 // that time was old enough then
  std::unordered_map<std::string, std::string> names;   // folded Shift-JIS -> UTF-8 entry
};

struct HostNames {
  std::string drive_root;                              // UTF-8 folder for "X:\" and "\"
  std::unordered_map<std::string, Listing> listings;   // by host folder path
  bool confined = false;                               // names must lead into `allowed`
  std::vector<std::string> allowed;                    // Shift-JIS folders names may lead into
  std::vector<std::string> readable;                   // Shift-JIS files outside them, readable
  std::set<std::string> reported;                      // refused names already on standard error
  std::string overlay_from;                            // real path of a game folder not writable
  std::string overlay_to;                              // where what is made in it goes instead
};
HostNames s_names;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Folded(std::string_view sjis) {
  char buffer[kFoldCap];
  bool fitted = true;
  return std::string(buffer, FoldName(sjis, buffer, sizeof buffer, fitted));
}

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out = folder;
  if (out.back() != '/') out += '/';
  out.append(name);
  return out;
}

const Listing* ListingOf(const std::string& folder) {
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  std::error_code ec;
  const fs::file_time_type modified = fs::last_write_time(dir, ec);
  if (ec) return nullptr;
  auto it = s_names.listings.find(folder);
  if (it != s_names.listings.end() && it->second.trusted && it->second.modified == modified) {
    return &it->second;
  }
  if (it == s_names.listings.end() && s_names.listings.size() >= kMaxListings) s_names.listings.clear();
  Listing listing;
  listing.modified = modified;
  listing.trusted = fs::file_time_type::clock::now() - modified > std::chrono::seconds(2);
  fs::directory_iterator entries(dir, ec);
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    platform::ChargeWork(kEntryWork);
    const std::string name = entries->path().filename().string();
    std::string key = Folded(platform::Utf8ToSjis(name));
    auto [slot, inserted] = listing.names.emplace(std::move(key), name);
    // Two entries that differ only in case: the smaller name wins, whatever the order.
    if (!inserted && name < slot->second) slot->second = name;
  }
  return &(s_names.listings[folder] = std::move(listing));
}

// The entry of `folder` whose name folds like `sjis_component`, or empty.
std::string FindEntry(const std::string& folder, std::string_view sjis_component) {
  const Listing* listing = ListingOf(folder);
  if (!listing) return {};
  auto it = listing->names.find(Folded(sjis_component));
  return it == listing->names.end() ? std::string() : it->second;
}

// Why a name is refused.
enum class Refusal : std::uint8_t { None, ControlByte, Cut, Outside };

Refusal CheckBytes(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  if (!name.empty() && name.back() == kCutNameMark) return Refusal::Cut;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return Refusal::ControlByte;  // never a trail byte of Shift-JIS
  }
  return Refusal::None;
}

// The name as the script gave it: the file layer puts a game folder in front of it.
std::string_view AsGiven(std::string_view name) {
  for (const std::string& folder : s_names.allowed) {
    if (!folder.empty() && name.size() > folder.size() && name.substr(0, folder.size()) == folder) {
      return name.substr(folder.size());
    }
  }
  return name;
}

// One line on standard error for each refused name (as given), control bytes shown escaped.
void Report(std::string_view name, Refusal why, const std::string& utf8_real = {}) {
  name = AsGiven(name.substr(0, name.find('\0')));
  if (why == Refusal::Cut && name.size() > kShownCut) name = name.substr(0, kShownCut);
  const std::string key(name);
  if (s_names.reported.count(key) != 0) return;
  if (s_names.reported.size() < kMaxReported) s_names.reported.insert(key);
  std::string shown;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  shown = platform::SjisToUtf8(shown);
  switch (why) {
    case Refusal::ControlByte:
      std::fprintf(stderr, "kobal: refused the file name \"%s\": it holds a control byte\n", shown.c_str());
      break;
    case Refusal::Cut:
      std::fprintf(stderr, "kobal: refused the file name \"%s...\": it is longer than a text can be\n", shown.c_str());
      break;
    case Refusal::Outside:
      std::fprintf(stderr, "kobal: refused the file name \"%s\": it leads outside the game's folders (%s)\n",
                   shown.c_str(), utf8_real.c_str());
      break;
    case Refusal::None:
      break;
  }
}

bool Within(const std::string& real, const std::string& root) {
  if (root.empty()) return false;
  if (root == "/") return true;
  return real.size() >= root.size() && real.compare(0, root.size(), root) == 0 &&
         (real.size() == root.size() || real[root.size()] == '/');
}

// Whether a real path lies in one of the allowed folders (or is a readable file).
bool Allowed(const std::string& real, bool reading) {
  for (const std::string& folder : s_names.allowed) {
    if (!folder.empty() && Within(real, platform::RealPath(HostPath(folder)))) return true;
  }
  if (reading) {
    for (const std::string& file : s_names.readable) {
      if (!file.empty() && real == platform::RealPath(HostPath(file))) return true;
    }
  }
  return false;
}

// The place in the overlay of a host path inside the read-only game folder, each component
// found whatever its case; empty when there is no overlay or the path lies elsewhere.
std::string Redirected(const std::string& path) {
  if (s_names.overlay_from.empty() || path.empty()) return {};
  std::error_code ec;
  const fs::path here = path[0] == '/' ? fs::path() : fs::current_path(ec);
  if (ec) return {};
  const fs::path absolute = path[0] == '/' ? fs::path(path) : here / path;
  const std::string normal = absolute.lexically_normal().string();
  if (!Within(normal, s_names.overlay_from)) return {};
  std::string out = s_names.overlay_to;
  const fs::path rest = fs::path(normal.substr(s_names.overlay_from.size()));
  for (const fs::path& part : rest) {
    const std::string c = part.string();
    if (c.empty() || c == "/" || c == ".") continue;
    std::string candidate = Join(out, c);
    if (!fs::exists(fs::path(candidate), ec)) {
      const std::string entry = FindEntry(out, platform::Utf8ToSjis(c));
      if (!entry.empty()) candidate = Join(out, entry);
    }
    out = std::move(candidate);
  }
  return out;
}

// The host path to read a name's file from: the overlay's copy when there is one.
std::string ReadPath(const std::string& path) {
  const std::string moved = Redirected(path);
  std::error_code ec;
  return !moved.empty() && fs::exists(fs::path(moved), ec) ? moved : path;
}

// The host path to make a name's entry at: in the overlay for the read-only game folder,
// with the folders on its way that the game folder has.
std::string WritePath(const std::string& path) {
  const std::string moved = Redirected(path);
  if (moved.empty()) return path;
  std::string parent, leaf;
  platform::SplitPath(moved, parent, leaf);
  std::error_code ec;
  fs::create_directories(fs::path(parent), ec);
  return moved;
}

}  // namespace

std::size_t HostFile::Read(void* buffer, std::size_t count) {
  platform::ChargeWork(platform::BytesWork(count));
  return m_file && count ? std::fread(buffer, 1, count, m_file.get()) : 0;
}
std::size_t HostFile::Write(const void* buffer, std::size_t count) {
  platform::ChargeWork(platform::BytesWork(count));
  return m_file && count ? std::fwrite(buffer, 1, count, m_file.get()) : 0;
}
bool HostFile::Seek(std::uint64_t position) {
  if (!m_file || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return std::fseek(m_file.get(), static_cast<long>(position), SEEK_SET) == 0;
}
bool HostFile::Size(std::uint64_t& out) {
  if (!m_file) return false;
  const long here = std::ftell(m_file.get());
  if (here < 0 || std::fseek(m_file.get(), 0, SEEK_END) != 0) return false;
  const long end = std::ftell(m_file.get());
  if (std::fseek(m_file.get(), here, SEEK_SET) != 0 || end < 0) return false;
  out = static_cast<std::uint64_t>(end);
  return true;
}
bool HostFile::Flush() { return m_file && std::fflush(m_file.get()) == 0; }

bool HostFile::IsFileAt(const std::string& path) const { return platform::IsFileAt(m_file.get(), path); }

bool HostFile::Info(platform::EntryInfo& out) const { return m_file && platform::FileInfoOf(fileno(m_file.get()), out); }
bool HostFile::SetTimes(const platform::FileTime* access, const platform::FileTime& write) const {
  return m_file && std::fflush(m_file.get()) == 0 && platform::SetFileTimes(fileno(m_file.get()), access, write);
}
bool HostFile::SetAttributes(std::uint32_t attributes) const {
  return m_file && platform::SetFileAttributes(fileno(m_file.get()), attributes);
}

std::string HostPath(std::string_view name) {
  platform::ChargeWork(platform::kNameWork);
  name = name.substr(0, name.find('\0'));
  std::string folder;
  std::size_t i = 0;
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive || (!name.empty() && name[0] == '\\')) {
    folder = s_names.drive_root.empty() ? std::string(".") : s_names.drive_root;
    if (drive) i = 2;
  } else if (!name.empty() && name[0] == '/') {
    KOBAL_GCC12_NO_RESTRICT(folder = "/";)
  }

  bool missing = false;  // a component did not exist; the rest is used as written
  while (i < name.size()) {
    while (i < name.size() && IsSeparator(name[i])) ++i;
    const std::size_t start = i;
    while (i < name.size() && !IsSeparator(name[i])) {
      i += platform::IsSjisLead(static_cast<unsigned char>(name[i])) && i + 1 < name.size() ? 2 : 1;
    }
    const std::string_view component = name.substr(start, i - start);
    if (component.empty() || component == ".") continue;
    std::string candidate = Join(folder, platform::SjisToUtf8(component));
    if (!missing && component != "..") {
      std::error_code ec;
      if (!fs::exists(fs::path(candidate), ec)) {
        const std::string entry = FindEntry(folder, component);
        if (entry.empty()) missing = true;
        else candidate = Join(folder, entry);
      }
    }
    folder = std::move(candidate);
  }
  if (folder.empty() && !name.empty()) {
    KOBAL_GCC12_NO_RESTRICT(folder = ".";)
  }
  return folder;
}

HostFile OpenHostFile(std::string_view name, Access access) {
  if (const Refusal why = CheckBytes(name); why != Refusal::None) {
    Report(name, why);
    return {};
  }
  const std::string path = ReadPath(HostPath(name));
  std::string real;
  std::FILE* file = platform::OpenRegularFile(path, access == Access::ReadWrite, s_names.confined ? &real : nullptr);
  if (file && s_names.confined && (real.empty() || !Allowed(real, access == Access::Read))) {
    // The file that was opened is judged, not the name: nothing can be swapped in between.
    std::fclose(file);
    Report(name, Refusal::Outside, real.empty() ? path : real);
    return {};
  }
  return HostFile(file);
}

bool CreateHostFile(std::string_view name, platform::AtomicFile& out) {
  if (const Refusal why = CheckBytes(name); why != Refusal::None) {
    Report(name, why);
    return false;
  }
  if (!out.Prepare(WritePath(HostPath(name)), platform::Links::Follow)) return false;
  if (s_names.confined) {
    // The folder that is open is judged, before anything is made in it; a link at the name
    // has been followed to its target.
    const std::string real = out.FolderRealPath();
    if (real.empty() || !Allowed(real, false)) {
      out.Abandon();
      Report(name, Refusal::Outside, real.empty() ? std::string("?") : real + "/" + out.TargetName());
      return false;
    }
  }
  return out.Start();
}

bool HostFileExists(std::string_view name) { return OpenHostFile(name, Access::Read).IsOpen(); }

namespace {

// Opens the folder that holds the entry an engine name stands for, judged inside the game's
// folders while confinement is on; `leaf` receives the entry's host name.
bool OpenEntryFolder(std::string_view name, platform::Folder& folder, std::string& leaf) {
  if (const Refusal why = CheckBytes(name); why != Refusal::None) {
    Report(name, why);
    return false;
  }
  std::string parent;
  platform::SplitPath(WritePath(HostPath(name)), parent, leaf);
  if (leaf.empty() || leaf == "." || leaf == ".." || !folder.Open(parent)) return false;
  if (s_names.confined) {
    const std::string real = folder.RealPath();
    if (real.empty() || !Allowed(real, false)) {
      Report(name, Refusal::Outside, real.empty() ? std::string("?") : real + "/" + leaf);
      return false;
    }
  }
  // The folder changes: what was listed of it no longer holds.
  s_names.listings.clear();
  return true;
}

// One character of folded Shift-JIS: one byte, or a lead byte and its trail byte.
std::vector<std::uint16_t> Units(std::string_view folded) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto b = static_cast<unsigned char>(folded[i]);
    if (platform::IsSjisLead(b) && i + 1 < folded.size()) {
      out.push_back(static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(folded[++i])));
    } else {
      out.push_back(b);
    }
  }
  return out;
}

bool MatchUnits(const std::vector<std::uint16_t>& p, const std::vector<std::uint16_t>& n) {
  // The classic two-pointer match with one remembered star.
  std::size_t i = 0, j = 0, star = std::string::npos, mark = 0;
  while (j < n.size()) {
    if (i < p.size() && (p[i] == '?' || p[i] == n[j])) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == '*') {
      star = i++;
      mark = j;
    } else if (star != std::string::npos) {
      i = star + 1;
      j = ++mark;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}

}  // namespace

bool MakeHostFolder(std::string_view name) {
  platform::Folder folder;
  std::string leaf;
  return OpenEntryFolder(name, folder, leaf) && folder.MakeFolder(leaf);
}

bool RemoveHostFolder(std::string_view name) {
  platform::Folder folder;
  std::string leaf;
  return OpenEntryFolder(name, folder, leaf) && folder.RemoveFolder(leaf);
}

bool RemoveHostFile(std::string_view name) {
  platform::Folder folder;
  std::string leaf;
  return OpenEntryFolder(name, folder, leaf) && folder.RemoveFile(leaf);
}

bool RenameHostFile(std::string_view old_name, std::string_view new_name) {
  platform::Folder from, to;
  std::string old_leaf, new_leaf;
  return OpenEntryFolder(old_name, from, old_leaf) && OpenEntryFolder(new_name, to, new_leaf) &&
         from.Move(old_leaf, to, new_leaf);
}

bool EnterHostFolder(std::string_view name) {
  if (const Refusal why = CheckBytes(name); why != Refusal::None) {
    Report(name, why);
    return false;
  }
  platform::Folder folder;
  if (!folder.Open(ReadPath(HostPath(name)))) return false;
  if (s_names.confined) {
    const std::string real = folder.RealPath();
    if (real.empty() || !Allowed(real, false)) {
      Report(name, Refusal::Outside, real.empty() ? std::string("?") : real);
      return false;
    }
  }
  if (!folder.Enter()) return false;
  s_names.listings.clear();  // relative folders now lead elsewhere
  return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  const std::vector<std::uint16_t> p = Units(Folded(pattern));
  std::vector<std::uint16_t> n = Units(Folded(name));
  if (MatchUnits(p, n)) return true;
  // "*.*" and the like also match a name without a dot, as if it ended in one.
  const bool dotted_star = p.size() >= 2 && p[p.size() - 2] == '.' && p.back() == '*';
  if (!dotted_star || std::find(n.begin(), n.end(), std::uint16_t{'.'}) != n.end()) return false;
  n.push_back('.');
  return MatchUnits(p, n);
}

std::vector<platform::EntryInfo> FindHostFiles(std::string_view pattern) {
  std::vector<platform::EntryInfo> out;
  if (const Refusal why = CheckBytes(pattern); why != Refusal::None) {
    Report(pattern, why);
    return out;
  }
  const std::string path = HostPath(pattern);
  const std::string moved = Redirected(path);
  // The overlay's entries first: they stand for the game folder's entries of the same name.
  for (const std::string& where : {moved, path}) {
    if (where.empty()) continue;
    std::string parent, leaf;
    platform::SplitPath(where, parent, leaf);
    platform::Folder folder;
    if (leaf.empty() || !folder.Open(parent)) continue;
    if (s_names.confined) {
      const std::string real = folder.RealPath();
      if (real.empty() || !Allowed(real, false)) {
        Report(pattern, Refusal::Outside, real.empty() ? std::string("?") : real);
        continue;
      }
    }
    const std::string sjis_leaf = platform::Utf8ToSjis(leaf);
    for (const std::string& entry : folder.List()) {
      const std::string sjis_entry = platform::Utf8ToSjis(entry);
      const bool seen = std::any_of(out.begin(), out.end(), [&](const platform::EntryInfo& e) {
        return NameEqual(platform::Utf8ToSjis(e.name), sjis_entry);
      });
      platform::EntryInfo info;
      if (!seen && WildcardMatch(sjis_leaf, sjis_entry) && folder.Info(entry, info)) out.push_back(std::move(info));
    }
  }
  return out;
}

std::string CurrentFolderName() {
  const std::string here = platform::CurrentFolder();
  const std::string root = platform::RealPath(s_names.drive_root.empty() ? std::string(".") : s_names.drive_root);
  if (!here.empty() && Within(here, root)) {
    std::string rest = here.substr(root == "/" ? 0 : root.size());
    for (char& c : rest) {
      if (c == '/') c = '\\';
    }
    if (rest == "\\") rest.clear();
    return "C:" + platform::Utf8ToSjis(rest);
  }
  return platform::Utf8ToSjis(here);
}

void SetAllowedFolders(std::vector<std::string> folders, std::vector<std::string> readable_files) {
  s_names.allowed = std::move(folders);
  s_names.readable = std::move(readable_files);
}

void SetConfinement(bool on) { s_names.confined = on; }

void SetWriteOverlay(std::string_view game_folder, std::string_view overlay) {
  s_names.overlay_from = game_folder.empty() ? std::string() : platform::RealPath(std::string(game_folder));
  s_names.overlay_to = overlay.empty() ? std::string() : platform::RealPath(std::string(overlay));
  if (s_names.overlay_from.empty() || s_names.overlay_to.empty()) s_names.overlay_from.clear();
}

void SetDriveRoot(std::string_view folder) {
  s_names.drive_root = std::string(folder);
  while (s_names.drive_root.size() > 1 && s_names.drive_root.back() == '/') s_names.drive_root.pop_back();
}

std::string FindGameExecutable(std::string_view game_dir, std::string_view base_name) {
  std::string folder(game_dir);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string entry = FindEntry(folder, platform::Utf8ToSjis(std::string(base_name) + ".EXE"));
  if (entry.empty()) return {};
  const std::string path = Join(folder, entry);
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec) ? path : std::string();
}

void ResetHostNames() { s_names = {}; }

}  // namespace archive
