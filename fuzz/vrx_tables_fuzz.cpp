// Archive tables from arbitrary bytes: the input is a host file whose trailer (when valid)
// places the list and tag tables, and is also taken whole as a list and as a tag table.
// Every record's name is looked up through the index and must give the first-match scan's
// answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/vrx_format.h"

namespace {

std::int64_t Scan(archive::ByteView list, std::string_view name) {
  for (std::uint32_t i = 0; i < archive::ListCount(list); ++i) {
    if (archive::NameEqual(archive::RecordName(list, i), name)) return i;
  }
  return -1;
}

void CheckTables(archive::ByteView list, archive::ByteView tag) {
  archive::MemberIndex index;
  index.Build(list);
  const std::uint32_t count = archive::ListCount(list);
  for (std::uint32_t i = 0; i < count && i < 512; ++i) {
    const std::string_view name = archive::RecordName(list, i);
    const std::int64_t found = index.Find(list, name);
    if (found < 0 || found > i || found != Scan(list, name)) std::abort();
    (void)archive::ReadTag(tag, i);
    (void)archive::MergeHash(name);
    std::string longer(name);
    longer += "x";
    if (index.Find(list, longer) != Scan(list, longer)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const archive::ByteView file(data, size);
  CheckTables(file, file);
  archive::Trailer t;
  if (size >= archive::kTrailerSize && archive::ParseTrailer(file.last(archive::kTrailerSize), t)) {
    if (std::uint64_t{t.list_offset} + t.list_size <= size && std::uint64_t{t.tag_offset} + t.tag_size <= size) {
      std::vector<std::uint8_t> list(data + t.list_offset, data + t.list_offset + t.list_size);
      for (std::uint32_t i = 0; i < archive::ListCount(list); ++i) {
        archive::SetRecordOffset(list, i, archive::RecordOffset(list, i) + t.base);
      }
      CheckTables(list, file.subspan(t.tag_offset, t.tag_size));
    }
    const auto again = archive::MakeTrailer(t);
    archive::Trailer back;
    if (!archive::ParseTrailer(again, back) || back.base != t.base || back.list_size != t.list_size) std::abort();
  }
  return 0;
}
