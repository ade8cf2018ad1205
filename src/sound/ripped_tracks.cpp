#include "sound/ripped_tracks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "sound/cdda.h"
#include "sound/media_decode.h"

namespace sound {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMaxTracks = 99;
constexpr const char* kExtensions[] = {".ogg", ".flac", ".mp3", ".wav"};
constexpr const char* kSubFolders[] = {"cd", "music", "audio"};

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A folder's entries by their lower-case names.
struct Listing {
  std::string folder;
  std::map<std::string, std::string> files;    // regular files
  std::map<std::string, std::string> folders;  // sub-folders
};

Listing List(const std::string& folder) {
  Listing l;
  l.folder = folder;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(kind)) l.files.emplace(Lower(name), it->path().string());
    else if (it->is_directory(kind)) l.folders.emplace(Lower(name), it->path().string());
  }
  return l;
}

std::string ByName(const Listing& l, std::uint32_t n) {
  char names[5][16];
  std::snprintf(names[0], sizeof names[0], "track%02u", n);
  std::snprintf(names[1], sizeof names[1], "track%u", n);
  std::snprintf(names[2], sizeof names[2], "track_%02u", n);
  std::snprintf(names[3], sizeof names[3], "track_%u", n);
  std::snprintf(names[4], sizeof names[4], "%02u", n);
  for (const char* name : names) {
    for (const char* ext : kExtensions) {
      const auto it = l.files.find(std::string(name) + ext);
      if (it != l.files.end()) return it->second;
    }
  }
  return {};
}

// A file named in a list or sheet, beside it, found whatever its case.
std::string Beside(const Listing& l, std::string name) {
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t')) name.pop_back();
  std::size_t lead = 0;
  while (lead < name.size() && (name[lead] == ' ' || name[lead] == '\t')) ++lead;
  name.erase(0, lead);
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return {};
  const auto it = l.files.find(Lower(name));
  return it == l.files.end() ? std::string{} : it->second;
}

std::vector<std::string> Playlist(const Listing& l) {
  std::vector<std::string> tracks;
  const auto it = l.files.find("playlist.txt");
  if (it == l.files.end()) return tracks;
  std::ifstream in(it->second);
  std::string line;
  while (tracks.size() < kMaxTracks && std::getline(in, line)) tracks.push_back(Beside(l, line));
  return tracks;
}

// "mm:ss:ff" as CD frames; false when it is not that.
bool ParseMsf(const std::string& text, std::uint64_t& frames) {
  unsigned m = 0, s = 0, f = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u:%u:%u%c", &m, &s, &f, &tail) != 3 || s >= 60 || f >= kCdFramesPerSecond) return false;
  frames = (std::uint64_t{m} * 60 + s) * kCdFramesPerSecond + f;
  return true;
}

// The tracks of the folder's single .cue sheet (one image file).
std::vector<RippedTrack> CueSheet(const Listing& l) {
  std::vector<RippedTrack> tracks;
  std::string sheet;
  for (const auto& [name, path] : l.files) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cue") == 0) {
      if (!sheet.empty()) return tracks;  // more than one sheet: none is taken
      sheet = path;
    }
  }
  if (sheet.empty()) return tracks;
  std::ifstream in(sheet);
  std::string line, image;
  bool raw = false, audio = false;
  std::uint32_t number = 0;
  std::vector<std::pair<std::uint64_t, bool>> starts(kMaxTracks + 1, {0, false});  // INDEX 01, audio
  std::vector<bool> seen(kMaxTracks + 1, false);
  std::uint32_t highest = 0;
  while (std::getline(in, line)) {
    std::string word;
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) continue;
    const std::size_t end = line.find_first_of(" \t", at);
    word = Lower(line.substr(at, end - at));
    const std::string rest = end == std::string::npos ? std::string{} : line.substr(end + 1);
    if (word == "file") {
      if (!image.empty()) return {};  // a sheet of several files is not a single image
      const std::size_t q1 = rest.find('"'), q2 = rest.rfind('"');
      const std::string name = q1 != std::string::npos && q2 > q1 ? rest.substr(q1 + 1, q2 - q1 - 1) : rest.substr(0, rest.find(' '));
      image = Beside(l, name);
      if (image.empty()) return {};
      raw = Lower(rest).find("binary") != std::string::npos;
    } else if (word == "track") {
      unsigned n = 0;
      char type[32] = {};
      if (std::sscanf(rest.c_str(), "%u %31s", &n, type) < 1 || n < 1 || n > kMaxTracks) return {};
      number = n;
      audio = Lower(type) == "audio";
    } else if (word == "index" && number > 0) {
      unsigned index = 0;
      char msf[32] = {};
      std::uint64_t frames = 0;
      if (std::sscanf(rest.c_str(), "%u %31s", &index, msf) == 2 && index == 1 && ParseMsf(msf, frames)) {
        starts[number] = {frames, audio};
        seen[number] = true;
        highest = std::max(highest, number);
      }
    }
  }
  if (image.empty() || highest == 0) return tracks;
  tracks.resize(highest);
  for (std::uint32_t n = 1; n <= highest; ++n) {
    if (!seen[n]) continue;
    std::uint32_t next = n + 1;
    while (next <= highest && !seen[next]) ++next;
    RippedTrack& t = tracks[n - 1];
    t.first = starts[n].first * kSamplesPerCdFrame;
    t.samples = next <= highest ? (starts[next].first - std::min(starts[next].first, starts[n].first)) * kSamplesPerCdFrame : 0;
    t.raw = raw;
    if (starts[n].second) {
      t.path = image;
    } else if (t.samples == 0) {
      t.samples = 0;  // a data track at the end: nothing to play
    }
  }
  return tracks;
}

}  // namespace

std::vector<RippedTrack> FindRippedTracks(const std::vector<std::string>& utf8_folders) {
  std::vector<Listing> listings;
  for (const std::string& base : utf8_folders) {
    Listing top = List(base);
    std::vector<Listing> subs;
    for (const char* sub : kSubFolders) {
      const auto it = top.folders.find(sub);
      if (it != top.folders.end()) subs.push_back(List(it->second));
    }
    listings.push_back(std::move(top));
    for (Listing& s : subs) listings.push_back(std::move(s));
  }
  std::vector<RippedTrack> tracks(kMaxTracks);
  std::vector<bool> found(kMaxTracks, false);
  for (std::uint32_t n = 1; n <= kMaxTracks; ++n) {
    for (const Listing& l : listings) {
      std::string path = ByName(l, n);
      if (!path.empty()) {
        tracks[n - 1].path = std::move(path);
        found[n - 1] = true;
        break;
      }
    }
  }
  for (const Listing& l : listings) {
    const std::vector<std::string> list = Playlist(l);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (found[i] || list[i].empty()) continue;
      tracks[i].path = list[i];
      found[i] = true;
    }
  }
  for (const Listing& l : listings) {
    const std::vector<RippedTrack> sheet = CueSheet(l);
    for (std::size_t i = 0; i < sheet.size(); ++i) {
      if (found[i] || (sheet[i].path.empty() && sheet[i].samples == 0)) continue;
      tracks[i] = sheet[i];
      found[i] = true;
    }
  }
  std::size_t count = kMaxTracks;
  while (count > 0 && !found[count - 1]) --count;
  tracks.resize(count);
  return tracks;
}

bool ResolveTrackLength(RippedTrack& track, std::string& error) {
  if (track.path.empty() || track.samples != 0) return true;
  std::uint64_t frames = 0;
  if (!AudioFrames(track.path, track.raw, frames, error)) return false;
  track.samples = frames > track.first ? frames - track.first : 0;
  return true;
}

}  // namespace sound
