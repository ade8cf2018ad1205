// kobal-vrx: makes, lists, extracts, merges and appends the engine's archives. Every file is
// written whole and put in place at once (platform/atomic_file.h): a failure, or a kill,
// leaves the old file, so appending to a host file never cuts it short.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "tools/cli.h"
#include "tools/file_io.h"
#include "archive/file_layer.h"
#include "archive/vrx_format.h"
#include "platform/atomic_file.h"
#include "platform/text_codec.h"
#include "platform/memory.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUsage =
    "usage: kobal-vrx create SOURCE... BASE       archive the files of each SOURCE folder and\n"
    "                                             each SOURCE file as BASE.DAT, BASE.LST and\n"
    "                                             BASE.TAG, in the order given (a folder's\n"
    "                                             files sorted by name)\n"
    "       kobal-vrx list BASE                   name, offset, size and date of each member\n"
    "       kobal-vrx extract BASE FOLDER [NAME...]\n"
    "                                             write all members (or the NAMEs) into FOLDER\n"
    "       kobal-vrx merge FIRST SECOND OUTPUT   merge two archives; of a name in both the\n"
    "                                             newer member wins\n"
    "       kobal-vrx append HOST BASE [OUTPUT]   append BASE's archive to the file HOST (or\n"
    "                                             write HOST with it appended to OUTPUT)\n"
    "\n"
    "BASE names an archive trio without its extension. list and extract also take\n"
    "--appended FILE in place of BASE, for an archive appended to FILE.\n"
    "Member names are at most 13 bytes in Shift-JIS; names compare without regard to case.\n"
    "\n"
    "Exit status: 0 done, 1 bad input or a file that cannot be read or written, 2 usage.\n"
    "\n"
    "kobal-vrx --version prints the version.\n";

// A member name for the terminal: control bytes are shown as \xNN, never sent raw.
std::string Shown(std::string_view sjis_name) {
  std::string out;
  for (const char c : platform::SjisToUtf8(sjis_name)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

bool HasControlByte(std::string_view name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kobal-vrx: %s\n", message.c_str());
  return 1;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "kobal-vrx: %s (try --help)\n", message.c_str());
  return 2;
}



// An archive read whole and checked: the tables, and where the members' bytes are.
struct Archive {
  Bytes list, tag, data;   // data: the .DAT file, or the whole host file of an appended one
  bool has_tag = false;
};

bool Check(const std::string& what, const Archive& a, std::string& error) {
  if (a.list.size() % archive::kListRecordSize != 0) {
    error = what + ": the list file is truncated (" + std::to_string(a.list.size()) +
            " bytes is not a whole number of 22-byte records)";
    return false;
  }
  const std::uint32_t count = archive::ListCount(a.list);
  if (a.has_tag && a.tag.size() / archive::kTagRecordSize < count) {
    error = what + ": the tag file has " + std::to_string(a.tag.size() / archive::kTagRecordSize) +
            " records for " + std::to_string(count) + " members";
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t end = std::uint64_t{archive::RecordOffset(a.list, i)} + archive::RecordSize(a.list, i);
    if (end > a.data.size()) {
      error = what + ": member " + Shown(archive::RecordName(a.list, i)) + " (offset " +
              std::to_string(archive::RecordOffset(a.list, i)) + ", size " + std::to_string(archive::RecordSize(a.list, i)) +
              ") lies beyond the data's end (" + std::to_string(a.data.size()) + " bytes)";
      return false;
    }
  }
  return true;
}

bool LoadTrio(const std::string& base, Archive& a, std::string& error) {
  if (!tools::ReadWholeFile(base + ".LST", a.list)) return error = "cannot read " + base + ".LST", false;
  if (!tools::ReadWholeFile(base + ".DAT", a.data)) return error = "cannot read " + base + ".DAT", false;
  a.has_tag = tools::ReadWholeFile(base + ".TAG", a.tag);
  return Check(base, a, error);
}

bool LoadAppended(const std::string& path, Archive& a, std::string& error) {
  if (!tools::ReadWholeFile(path, a.data)) return error = "cannot read " + path, false;
  archive::Trailer t;
  if (a.data.size() < archive::kTrailerSize ||
      !archive::ParseTrailer(archive::ByteView(a.data).last(archive::kTrailerSize), t)) {
    return error = path + ": no appended archive (the last 64 bytes are not a valid trailer)", false;
  }
  auto table = [&](std::uint32_t offset, std::uint32_t size, Bytes& out, const char* what) {
    if (std::uint64_t{offset} + size > a.data.size()) {
      error = path + ": the " + what + " table (offset " + std::to_string(offset) + ", size " + std::to_string(size) +
              ") lies beyond the file's end";
      return false;
    }
    out.assign(a.data.begin() + offset, a.data.begin() + offset + size);
    return true;
  };
  if (!table(t.list_offset, t.list_size, a.list, "list") || !table(t.tag_offset, t.tag_size, a.tag, "tag")) return false;
  a.has_tag = true;
  for (std::uint32_t i = 0; i < archive::ListCount(a.list); ++i) {
    archive::SetRecordOffset(a.list, i, archive::RecordOffset(a.list, i) + t.base);
  }
  return Check(path, a, error);
}

// BASE, or --appended FILE, taken from the front of args.
bool LoadFromArgs(std::vector<std::string>& args, Archive& a, std::string& error) {
  if (args.size() >= 2 && args[0] == "--appended") {
    const std::string path = args[1];
    args.erase(args.begin(), args.begin() + 2);
    return LoadAppended(path, a, error);
  }
  const std::string base = args[0];
  args.erase(args.begin());
  return LoadTrio(base, a, error);
}

std::string DateText(const archive::TagRecord& tag) {
  if (tag.date == 0 && tag.time == 0) return "-";
  const archive::CalendarTime c = archive::CalendarFromDos(tag.date, tag.time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

archive::TagRecord TagOf(const fs::path& path) {
  archive::TagRecord tag;
  std::error_code ec;
  const fs::perms perms = fs::status(path, ec).permissions();
  tag.attributes = 0x20;
  if (!ec && (perms & fs::perms::owner_write) == fs::perms::none) tag.attributes |= 0x01;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return tag;
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(fs::file_time_type::clock::to_sys(written)));
  std::tm local{};
  localtime_r(&t, &local);
  archive::CalendarTime c;
  c.year = local.tm_year + 1900, c.month = local.tm_mon + 1, c.day = local.tm_mday;
  c.hour = local.tm_hour, c.minute = local.tm_min, c.second = local.tm_sec;
  archive::DosFromCalendar(c, tag.date, tag.time);
  return tag;
}

// Sets the file's time; a link at the path is not followed.
void SetTime(const fs::path& path, const archive::TagRecord& tag) {
  if (tag.date == 0 && tag.time == 0) return;
  const archive::CalendarTime c = archive::CalendarFromDos(tag.date, tag.time);
  std::tm local{};
  local.tm_year = c.year - 1900, local.tm_mon = c.month - 1, local.tm_mday = c.day;
  local.tm_hour = c.hour, local.tm_min = c.minute, local.tm_sec = c.second, local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  if (t == -1) return;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
  (void)utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// SOURCE... BASE: each source is a folder (its files, by name) or a file.
int Create(const std::vector<std::string>& sources, const std::string& base) {
  std::vector<fs::path> files;
  for (const std::string& source : sources) {
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
      files.push_back(source);
      continue;
    }
    std::vector<fs::path> in_folder;
    for (fs::directory_iterator it(source, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec)) in_folder.push_back(it->path());
    }
    if (ec) return Fail("cannot list the folder " + source);
    std::sort(in_folder.begin(), in_folder.end());
    files.insert(files.end(), in_folder.begin(), in_folder.end());
  }
  std::vector<Bytes> contents(files.size());
  std::vector<std::string> names(files.size());
  std::vector<archive::ArchiveMember> members;
  for (std::size_t i = 0; i < files.size(); ++i) {
    names[i] = platform::Utf8ToSjis(files[i].filename().string());
    if (names[i].size() > archive::kNameField - 1) {
      return Fail(files[i].filename().string() + ": the name is " + std::to_string(names[i].size()) +
                  " bytes in Shift-JIS; members have at most 13");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (archive::NameEqual(names[i], names[j])) {
        return Fail(files[i].filename().string() + " and " + files[j].filename().string() +
                    " differ only in case, which member names cannot");
      }
    }
    if (!tools::ReadWholeFile(files[i].string(), contents[i])) return Fail("cannot read " + files[i].string());
    members.push_back({names[i], contents[i], TagOf(files[i])});
  }
  std::uint64_t total = 0;
  for (const Bytes& c : contents) total += c.size();
  if (total > 0xFFFFFFFFu) return Fail("the members hold more than 4 GiB, beyond what offsets can reach");
  const archive::ArchiveTables t = archive::BuildArchive(members);
  // All three are written before any is put in place, the data first.
  std::array<platform::AtomicFile, 3> outputs;
  const std::array<std::pair<const char*, const Bytes*>, 3> parts = {
      {{".DAT", &t.data}, {".TAG", &t.tag}, {".LST", &t.list}}};
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i].Begin(base + parts[i].first, platform::Links::Follow) ||
        !outputs[i].Write(parts[i].second->data(), parts[i].second->size())) {
      return Fail("cannot write the archive " + base);
    }
  }
  for (platform::AtomicFile& f : outputs) {
    if (!f.Commit()) return Fail("cannot write the archive " + base);
  }
  return 0;
}

int List(std::vector<std::string> args) {
  if (args.empty()) return Usage("list needs an archive");
  Archive a;
  std::string error;
  if (!LoadFromArgs(args, a, error)) return Fail(error);
  if (!args.empty()) return Usage("list takes one archive");
  for (std::uint32_t i = 0; i < archive::ListCount(a.list); ++i) {
    std::printf("%-13s %10u %10u %s\n", Shown(archive::RecordName(a.list, i)).c_str(),
                archive::RecordOffset(a.list, i), archive::RecordSize(a.list, i),
                DateText(archive::ReadTag(a.tag, i)).c_str());
  }
  return 0;
}

int Extract(std::vector<std::string> args) {
  if (args.size() < 2) return Usage("extract needs an archive and a folder");
  Archive a;
  std::string error;
  if (!LoadFromArgs(args, a, error)) return Fail(error);
  if (args.empty()) return Usage("extract needs a folder");
  const fs::path folder = args[0];
  std::vector<std::string> wanted;
  for (std::size_t i = 1; i < args.size(); ++i) wanted.push_back(platform::Utf8ToSjis(args[i]));
  std::vector<bool> found(wanted.size(), false);
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (std::uint32_t i = 0; i < archive::ListCount(a.list); ++i) {
    const std::string_view name = archive::RecordName(a.list, i);
    bool take = wanted.empty();
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      if (archive::NameEqual(name, wanted[w])) take = found[w] = true;
    }
    if (!take) continue;
    const std::string utf8 = platform::SjisToUtf8(name);
    if (utf8.empty() || utf8 == "." || utf8 == ".." || utf8.find_first_of("/\\") != std::string::npos ||
        HasControlByte(name)) {
      return Fail("member name " + Shown(name) + " cannot be a file name");
    }
    const auto begin = a.data.begin() + archive::RecordOffset(a.list, i);
    const fs::path path = folder / utf8;
    // A link, a folder or a device named like the member is left alone, and so is what a
    // link leads to: only a missing or a regular file is replaced.
    std::error_code kind_error;
    const fs::file_status there = fs::symlink_status(path, kind_error);
    if (fs::exists(there) && !fs::is_regular_file(there)) {
      return Fail(path.string() + " is " + (fs::is_symlink(there) ? "a symbolic link" : "not a regular file") +
                  "; it is not replaced");
    }
    if (!tools::WriteWholeFile(path.string(), Bytes(begin, begin + archive::RecordSize(a.list, i)),
                               platform::Links::Refuse)) {
      return Fail("cannot write " + path.string());
    }
    SetTime(path, archive::ReadTag(a.tag, i));
  }
  for (std::size_t w = 0; w < wanted.size(); ++w) {
    if (!found[w]) return Fail("no member named " + args[w + 1]);
  }
  return 0;
}

int Merge(const std::string& first, const std::string& second, const std::string& output) {
  for (const std::string& base : {first, second}) {
    Archive a;
    std::string error;
    if (!LoadTrio(base, a, error)) return Fail(error);
    if (!a.has_tag) return Fail("cannot read " + base + ".TAG (merging needs the tag files)");
  }
  // The output must not be one of the inputs: writing it would destroy what is being read.
  for (const std::string& base : {first, second}) {
    bool same = archive::NameEqual(platform::Utf8ToSjis(base), platform::Utf8ToSjis(output));
    for (const char* in_ext : {".LST", ".TAG", ".DAT"}) {
      for (const char* out_ext : {".LST", ".TAG", ".DAT"}) {
        std::error_code ec;
        same = same || fs::equivalent(base + in_ext, output + out_ext, ec);
      }
    }
    if (same) return Fail("the output " + output + " is one of the archives being merged");
  }
  if (archive::ArchiveMerge(platform::Utf8ToSjis(first), platform::Utf8ToSjis(second), platform::Utf8ToSjis(output)) != 0) {
    return Fail("the merge into " + output + " failed");
  }
  return 0;
}

int Append(const std::string& host_path, const std::string& base, const std::string& output) {
  Bytes host;
  if (!tools::ReadWholeFile(host_path, host)) return Fail("cannot read " + host_path);
  Archive a;
  std::string error;
  if (!LoadTrio(base, a, error)) return Fail(error);
  if (!a.has_tag) a.tag.assign(std::size_t{archive::ListCount(a.list)} * archive::kTagRecordSize, 0);
  archive::ArchiveTables t{a.list, a.tag, a.data};
  const Bytes out = archive::AppendArchive(host, t);
  if (out.size() > 0xFFFFFFFFu) return Fail("the result would be larger than 4 GiB, beyond what offsets can reach");
  if (!tools::WriteWholeFile(output, out)) return Fail("cannot write " + output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallOutOfMemoryHandler("kobal-vrx");
  if (const int status = tools::StandardArguments(argc, argv, "kobal-vrx", "create|list|extract|merge|append", kUsage);
      status >= 0) {
    return status;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "create") {
    if (args.size() < 2) return Usage("create needs a FOLDER or FILEs, then BASE");
    const std::string base = args.back();
    args.pop_back();
    return Create(args, base);
  }
  if (command == "list") return List(args);
  if (command == "extract") return Extract(args);
  if (command == "merge") return args.size() == 3 ? Merge(args[0], args[1], args[2]) : Usage("merge needs FIRST, SECOND and OUTPUT");
  if (command == "append") {
    if (args.size() != 2 && args.size() != 3) return Usage("append needs HOST and BASE");
    return Append(args[0], args[1], args.size() == 3 ? args[2] : args[0]);
  }
  return Usage("unknown command " + command);
}
