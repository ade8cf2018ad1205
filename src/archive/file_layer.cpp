// The file layer and the 16 archive slots.
//
// Every read of the current file seeks its handle to (start + position) first, because a
// member's handle is shared by all members of its slot. Table files are read whole; sizes
// that no archive has (kMaxTable) are treated as read failures rather than allocated.
#include "archive/file_layer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "archive/datafile.h"
#include "archive/folders.h"
#include "archive/messages.h"
#include "base/config.h"
#include "base/error.h"
#include "platform/host.h"

namespace archive {
namespace {

constexpr std::uint64_t kMaxTable = 256u << 20;             // bytes of a list or tag table
constexpr std::size_t kMergeChunk = 4u << 20;               // bytes per merge copy
constexpr std::size_t kMergeBuckets = 65536;

struct Slot {
  HostFile data;               // the data file, open while the slot is in use
  std::string data_path;       // the engine path it was found under (FileOpenOwnHandle)
  bool has_list = false;       // in use: the list table is loaded (it may be empty)
  std::vector<std::uint8_t> list;  // the whole list file
  bool has_tag = false;        // a tag table was loaded
  std::vector<std::uint8_t> tag;   // the whole tag file
  MemberIndex index;           // first-match index over `list`
};

struct CurrentFile {
  int from = -1;               // -1 none, 0 a plain file, 1-16 slot + 1
  HostFile plain;              // the plain file's handle (from == 0, read)
  platform::AtomicFile out;    // the new image of a created file (from == 0), put in place
                               // of the file when it is closed
  std::string name;            // as given, for messages
  std::uint64_t start = 0;     // the file's first byte in its handle
  std::uint32_t size = 0;      // its length
  std::uint32_t position = 0;  // bytes past `start`
};

struct FileLayer {
  std::array<Slot, kSlotCount> slots;  // slot 7 is the default archive
  CurrentFile current;                 // the one file the layer has open
};
FileLayer s_files;


std::uint32_t ClampSize(std::uint64_t size) {
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

// Reads a whole open file into `out`.
bool ReadWhole(HostFile& file, std::vector<std::uint8_t>& out) {
  std::uint64_t size = 0;
  if (!file.Size(size) || size > kMaxTable || !file.Seek(0)) return false;
  out.assign(static_cast<std::size_t>(size), 0);
  return file.Read(out.data(), out.size()) == out.size();
}

// Reads `size` bytes at `offset` of an open file into `out`.
bool ReadTable(HostFile& file, std::uint64_t file_size, std::uint32_t offset, std::uint32_t size,
               std::vector<std::uint8_t>& out) {
  if (std::uint64_t{offset} + size > file_size || size > kMaxTable || !file.Seek(offset)) return false;
  out.assign(size, 0);
  return file.Read(out.data(), out.size()) == out.size();
}

// A table file of an archive, opened with the disc prompt and read whole. `missing` tells a
// file that could not be opened from one that could not be read.
bool LoadTableFile(std::string_view name, std::vector<std::uint8_t>& out, bool& missing) {
  missing = false;
  HostFile file = OpenDataFile(name, Access::Read, true);
  if (!file) {
    missing = true;
    return false;
  }
  return ReadWhole(file, out);
}

// A table file with the prompt: true loaded; false when absent and may be, or after Cancel.
enum class TableResult { Loaded, Absent, Cancelled };
TableResult LoadTableWithPrompt(std::string_view name, std::vector<std::uint8_t>& out, bool must_exist) {
  for (;;) {
    bool missing = false;
    if (LoadTableFile(name, out, missing)) return TableResult::Loaded;
    out.clear();
    if (missing && !must_exist) return TableResult::Absent;
    if (!base::AskRetry(name, Messages().cannot_open)) return TableResult::Cancelled;
  }
}

HostFile& CurrentHandle() {
  CurrentFile& c = s_files.current;
  return c.from == 0 ? c.plain : s_files.slots[static_cast<std::size_t>(c.from - 1)].data;
}

// Finds a plain file or a member and makes it the current file; no prompt.
bool Locate(std::string_view name) {
  CurrentFile& c = s_files.current;
  if (HostFile f = OpenDataFile(name, Access::Read, false)) {
    std::uint64_t size = 0;
    if (!f.Size(size)) return false;
    c.plain = std::move(f);
    c.from = 0;
    c.start = 0;
    c.size = ClampSize(size);
  } else {
    MemberInfo m;
    if (!FindMember(name, m)) return false;
    c.from = m.slot + 1;
    c.start = m.offset;
    c.size = m.size;
  }
  c.name = std::string(name);
  c.position = 0;
  return true;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

// Whether every member of a list lies inside its data file (offsets already based). A list
// that points past the end would have its members read as bytes the file does not hold.
bool MembersFit(std::span<const std::uint8_t> list, HostFile& data) {
  std::uint64_t size = 0;
  if (!data.Size(size)) return false;
  for (std::uint32_t i = 0; i < ListCount(list); ++i) {
    if (std::uint64_t{RecordOffset(list, i)} + RecordSize(list, i) > size) return false;
  }
  return true;
}

}  // namespace

// --- the current file ---

bool FileOpenRead(std::string_view name, std::uint32_t& size) {
  FileClose();
  while (!Locate(name)) {
    if (!base::AskRetry(name, Messages().cannot_open)) return false;
  }
  size = s_files.current.size;
  return true;
}

bool FileRead(void* buffer, std::uint32_t count, std::uint32_t* read) {
  CurrentFile& c = s_files.current;
  if (read) *read = 0;
  if (c.from < 0) return false;
  const std::uint32_t left = c.position < c.size ? c.size - c.position : 0;
  const std::uint32_t want = std::min(count, left);
  for (;;) {
    HostFile& h = CurrentHandle();
    if (want == 0 || (h.Seek(c.start + c.position) && h.Read(buffer, want) == want)) break;
    if (!base::AskRetry(c.name, Messages().cannot_read)) {
      FileClose();
      return false;
    }
  }
  c.position += want;
  if (read) *read = want;
  return true;
}

bool FileSeek(std::uint32_t distance) {
  CurrentFile& c = s_files.current;
  if (c.from < 0) return false;
  c.position = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{c.position} + distance, 0xFFFFFFFFu));
  return true;
}

bool FileClose() {
  CurrentFile& c = s_files.current;
  const bool committed = !c.out || c.out.Commit();
  c = CurrentFile{};
  return committed;
}

bool FileLoadPart(std::string_view name, std::span<std::uint8_t> buffer, std::uint32_t offset,
                  std::uint32_t limit, std::uint32_t* read) {
  if (read) *read = 0;
  std::uint32_t size = 0;
  if (!FileOpenRead(name, size)) return false;
  std::uint32_t n = 0;
  if (offset < size) {
    FileSeek(offset);
    n = size - offset;
  }
  if (limit != 0) n = std::min(n, limit);
  n = static_cast<std::uint32_t>(std::min<std::size_t>(n, buffer.size()));
  const bool ok = FileRead(buffer.data(), n, read);
  FileClose();
  return ok;
}

std::string CreatedFilePath(std::string_view name) {
  const Folders& folders = GetFolders();
  return !folders.install.empty() && !HasBackslash(name) ? folders.install + std::string(name) : std::string(name);
}

bool FileCreate(std::string_view name, bool interactive) {
  FileClose();
  const std::string path = CreatedFilePath(name);
  for (;;) {
    platform::AtomicFile f;
    if (CreateHostFile(path, f)) {
      CurrentFile& c = s_files.current;
      c.out = std::move(f);
      c.from = 0;
      c.name = std::string(name);
      return true;
    }
    if (!interactive || !base::AskRetry(name, Messages().cannot_create)) return false;
  }
}

bool FileWrite(const void* buffer, std::uint32_t count, bool interactive) {
  CurrentFile& c = s_files.current;
  if (c.from != 0 || !c.out) return false;
  for (;;) {
    if (c.out.Write(buffer, count)) {
      c.position += count;
      c.size = std::max(c.size, c.position);
      return true;
    }
    // A write given up on takes the whole new image with it: the old file stays.
    if (!interactive || !base::AskRetry(c.name, Messages().cannot_write)) {
      c.out.Abandon();
      FileClose();
      return false;
    }
  }
}

bool FileSave(std::string_view name, std::span<const std::uint8_t> bytes, bool interactive) {
  for (;;) {
    if (!FileCreate(name, interactive)) return false;
    if (!FileWrite(bytes.data(), static_cast<std::uint32_t>(bytes.size()), interactive)) return false;
    if (FileClose()) return true;
    // The image could not be put in place (the disc is full, say): the old file stands.
    if (!interactive || !base::AskRetry(name, Messages().cannot_write)) return false;
  }
}

bool FileExists(std::string_view name) {
  if (OpenDataFile(name, Access::Read, false)) return true;
  MemberInfo m;
  return FindMember(name, m);
}

bool FileOpenOwnHandle(std::string_view name, OwnFile& out) {
  for (;;) {
    if (HostFile f = OpenDataFile(name, Access::Read, false)) {
      std::uint64_t size = 0;
      if (f.Size(size) && f.Seek(0)) {
        out.file = std::move(f);
        out.size = ClampSize(size);
        return true;
      }
    } else if (MemberInfo m; FindMember(name, m) && OpenMemberHandle(m, out)) {
      return true;
    }
    if (!base::AskRetry(name, Messages().cannot_open)) return false;
  }
}

// --- archives ---

bool ArchiveOpen(int slot, std::string_view data, std::string_view list_name,
                 std::optional<std::string_view> tag_name, bool must_exist) {
  if (!ValidSlot(slot)) return false;
  Slot& s = s_files.slots[static_cast<std::size_t>(slot)];
  if (s.data || s.has_list) ArchiveClose(slot);

  std::vector<std::uint8_t> list, tag;
  switch (LoadTableWithPrompt(list_name, list, must_exist)) {
    case TableResult::Loaded: break;
    case TableResult::Absent: return true;
    case TableResult::Cancelled: return false;
  }
  if (tag_name) {
    switch (LoadTableWithPrompt(*tag_name, tag, must_exist)) {
      case TableResult::Loaded: break;
      case TableResult::Absent: return true;
      case TableResult::Cancelled: return false;
    }
  }
  std::string path;
  HostFile file;
  while (!(file = OpenDataFile(data, Access::Read, true, &path)) || !MembersFit(list, file)) {
    if (!base::AskRetry(data, Messages().cannot_open)) return false;
  }
  s.data = std::move(file);
  s.data_path = std::move(path);
  s.list = std::move(list);
  s.has_list = true;
  s.tag = std::move(tag);
  s.has_tag = tag_name.has_value();
  s.index.Build(s.list);
  return true;
}

void ArchiveClose(int slot) {
  if (!ValidSlot(slot)) return;
  // The current file may be a member of this slot; it cannot outlive the handle.
  if (s_files.current.from == slot + 1) FileClose();
  s_files.slots[static_cast<std::size_t>(slot)] = Slot{};
}

void ArchiveCloseAll() {
  for (int slot = 0; slot < kSlotCount; ++slot) ArchiveClose(slot);
}

bool ArchiveOpenAppended(std::string_view path) {
  HostFile file = OpenHostFile(path, Access::Read);
  if (!file) return false;
  std::uint64_t size = 0;
  std::array<std::uint8_t, kTrailerSize> bytes{};
  for (;;) {
    if (file.Size(size) && size < kTrailerSize) return false;  // too short to hold a trailer
    if (size >= kTrailerSize && file.Seek(size - kTrailerSize) && file.Read(bytes.data(), bytes.size()) == bytes.size()) break;
    if (!base::AskRetry(path, Messages().cannot_open)) return false;
  }
  Trailer trailer;
  if (!ParseTrailer(bytes, trailer)) return false;
  std::vector<std::uint8_t> list, tag;
  while (!ReadTable(file, size, trailer.list_offset, trailer.list_size, list)) {
    if (!base::AskRetry(path, Messages().cannot_open)) return false;
  }
  for (std::uint32_t i = 0; i < ListCount(list); ++i) SetRecordOffset(list, i, RecordOffset(list, i) + trailer.base);
  while (!ReadTable(file, size, trailer.tag_offset, trailer.tag_size, tag)) {
    if (!base::AskRetry(path, Messages().cannot_open)) return false;
  }
  if (!MembersFit(list, file)) return false;  // a damaged trailer, like one that is not there
  ArchiveClose(kDefaultSlot);
  Slot& s = s_files.slots[kDefaultSlot];
  s.data = std::move(file);
  s.data_path = std::string(path);
  s.list = std::move(list);
  s.has_list = true;
  s.tag = std::move(tag);
  s.has_tag = true;
  s.index.Build(s.list);
  return true;
}

namespace {

struct MergeNode {
  std::array<char, kNameField> name{};  // the record's name field, zero after the name
  std::uint32_t offset = 0, size = 0;
  int source = 0;                        // 0 first archive, 1 second
  std::uint16_t attributes = 0;
  std::uint32_t stamp = 0;               // date high, time low
  bool written = false;
  std::int32_t next = -1;                // next node of the bucket
  std::string_view Name() const {
    return {name.data(), static_cast<std::size_t>(std::find(name.begin(), name.end(), '\0') - name.begin())};
  }
};

constexpr const char* kMergeExtensions[] = {".LST", ".TAG", ".DAT"};

struct MergeInput {
  std::vector<std::uint8_t> list, tag;
  std::array<HostFile, 3> files;  // .LST, .TAG, .DAT, open while merging
  HostFile& data() { return files[2]; }
};

bool LoadMergeInput(std::string_view base, MergeInput& in) {
  const std::string b(base);
  for (std::size_t i = 0; i < in.files.size(); ++i) in.files[i] = OpenHostFile(b + kMergeExtensions[i], Access::Read);
  return in.files[0] && in.files[1] && in.files[2] && ReadWhole(in.files[0], in.list) && ReadWhole(in.files[1], in.tag);
}

// Whether an output file would be one of the inputs: the same base name once case is folded,
// or the same file on disc under another name (a link, or a name found whatever its case).
bool OutputIsAnInput(std::string_view output, std::span<const std::string_view> bases,
                     const std::array<MergeInput, 2>& in) {
  for (const std::string_view base : bases) {
    if (NameEqual(HostPath(output), HostPath(base))) return true;
  }
  for (const char* extension : kMergeExtensions) {
    const std::string path = HostPath(std::string(output) + extension);
    for (const MergeInput& m : in) {
      for (const HostFile& f : m.files) {
        if (f.IsFileAt(path)) return true;
      }
    }
  }
  return false;
}

}  // namespace

int ArchiveMerge(std::string_view first, std::string_view second, std::string_view output) {
  std::array<MergeInput, 2> in;
  if (!LoadMergeInput(first, in[0]) || !LoadMergeInput(second, in[1])) return 1;
  const std::string_view bases[] = {first, second};
  if (OutputIsAnInput(output, bases, in)) return 1;
  std::vector<MergeNode> nodes;
  nodes.reserve(std::size_t{ListCount(in[0].list)} + ListCount(in[1].list));
  std::vector<std::int32_t> heads(kMergeBuckets, -1);

  auto find = [&](std::string_view name, std::int32_t*& link) -> MergeNode* {
    link = &heads[MergeHash(name) % kMergeBuckets];
    while (*link >= 0) {
      MergeNode& n = nodes[static_cast<std::size_t>(*link)];
      if (NameEqual(n.Name(), name)) return &n;
      link = &n.next;
    }
    return nullptr;
  };
  for (int source = 0; source < 2; ++source) {
    const MergeInput& m = in[static_cast<std::size_t>(source)];
    for (std::uint32_t i = 0; i < ListCount(m.list); ++i) {
      const std::string_view name = RecordName(m.list, i);
      const TagRecord tag = ReadTag(m.tag, i);
      std::int32_t* link = nullptr;
      MergeNode* node = find(name, link);
      if (node && tag.Stamp() <= node->stamp) continue;  // equal stamps: the earlier record stays
      if (!node) {
        *link = static_cast<std::int32_t>(nodes.size());
        node = &nodes.emplace_back();
      }
      node->name.fill(0);
      std::copy(name.begin(), name.end(), node->name.begin());
      node->offset = RecordOffset(m.list, i);
      node->size = RecordSize(m.list, i);
      node->source = source;
      node->attributes = tag.attributes;
      node->stamp = tag.Stamp();
    }
  }

  // The three output files are new images until the end: a failure leaves the old ones.
  const std::string out(output);
  std::array<platform::AtomicFile, 3> outputs;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!CreateHostFile(out + kMergeExtensions[i], outputs[i])) return 1;
  }
  platform::AtomicFile& out_list = outputs[0];
  platform::AtomicFile& out_tag = outputs[1];
  platform::AtomicFile& out_data = outputs[2];
  std::vector<std::uint8_t> chunk(kMergeChunk);
  std::uint32_t out_offset = 0;
  for (const MergeInput& m : in) {
    for (std::uint32_t i = 0; i < ListCount(m.list); ++i) {
      std::int32_t* link = nullptr;
      MergeNode* node = find(RecordName(m.list, i), link);
      if (!node || node->written) continue;
      node->written = true;
      HostFile& source = in[static_cast<std::size_t>(node->source)].data();
      std::uint64_t at = node->offset;
      for (std::uint32_t left = node->size; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, kMergeChunk);
        if (!source.Seek(at) || source.Read(chunk.data(), n) != n) return 1;
        if (!out_data.Write(chunk.data(), n)) return 1;
        at += n;
        left -= static_cast<std::uint32_t>(n);
      }
      std::vector<std::uint8_t> tag, record;
      AppendTagRecord(tag, {node->attributes, static_cast<std::uint16_t>(node->stamp >> 16),
                            static_cast<std::uint16_t>(node->stamp)});
      AppendListRecord(record, {}, out_offset, node->size);
      std::memcpy(record.data(), node->name.data(), kNameField);  // the whole field, as read
      if (!out_tag.Write(tag.data(), tag.size()) || !out_list.Write(record.data(), record.size())) return 1;
      out_offset += node->size;
    }
  }
  // The data first: a list is never in place before the bytes it points at.
  return out_data.Commit() && out_tag.Commit() && out_list.Commit() ? 0 : 1;
}

bool SlotInUse(int slot) { return ValidSlot(slot) && s_files.slots[static_cast<std::size_t>(slot)].has_list; }

std::uint32_t SlotMemberCount(int slot) {
  return SlotInUse(slot) ? ListCount(s_files.slots[static_cast<std::size_t>(slot)].list) : 0;
}

bool FindMember(std::string_view name, MemberInfo& out) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Slot& s = s_files.slots[static_cast<std::size_t>(slot)];
    if (!s.has_list) continue;
    const std::int64_t record = s.index.Find(s.list, name);
    if (record < 0) continue;
    const auto r = static_cast<std::uint32_t>(record);
    out.slot = slot;
    out.record = r;
    out.offset = RecordOffset(s.list, r);
    out.size = RecordSize(s.list, r);
    out.has_tag = s.has_tag;
    out.tag = ReadTag(s.tag, r);
    return true;
  }
  return false;
}

bool OpenMemberHandle(const MemberInfo& m, OwnFile& out) {
  if (!SlotInUse(m.slot)) return false;
  HostFile file = OpenHostFile(s_files.slots[static_cast<std::size_t>(m.slot)].data_path, Access::Read);
  if (!file || !file.Seek(m.offset)) return false;
  out.file = std::move(file);
  out.size = m.size;
  return true;
}

bool OpenStartupArchive() {
  const base::Config& config = base::GetConfig();
  auto given = [](const std::string& v) { return !v.empty() && static_cast<unsigned char>(v[0]) >= 0x20; };
  const std::string& data = config.archive_data();
  const std::string& list = config.archive_list();
  const std::string& tag = config.archive_tag();
  const std::string& exe = GetFolders().exe_path;
  if (NameEqual(data, "DEBUG") && given(data)) {
    ArchiveOpenAppended(exe);
    return true;
  }
  if (NameEqual(data, "EXE") && given(data)) {
    if (ArchiveOpenAppended(exe)) return true;
    base::MessageBox(Messages().broken_executable, config.title(), platform::box::kIconExclamation);
    return false;
  }
  if (!given(data) || !given(list)) return true;
  return ArchiveOpen(kDefaultSlot, data, list, given(tag) ? std::optional<std::string_view>(tag) : std::nullopt, false);
}

void ResetFileLayer() {
  s_files.current.out.Abandon();  // a file never closed is not whole
  FileClose();
  for (Slot& s : s_files.slots) s = Slot{};
}

}  // namespace archive
