#include "script/text_expand.h"

#include <array>
#include <cstring>

#include "archive/host_names.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/variables.h"

namespace script {
namespace {

struct Expansion {
  std::array<std::array<char, kExpandBytes>, 2> work{};  // the two operand buffers
  std::array<char, kExpandBytes> scratch{};               // the result before it is copied out
};
Expansion s_expand;

// A stretch of text being read: the source or an inserted string.
struct Segment {
  const char* p = nullptr;
  const char* end = nullptr;
};

class Writer {
 public:
  Writer(char* out, std::size_t limit) : m_out(out), m_limit(limit) {}
  bool Put(char c) {
    if (m_full || m_n + 1 > m_limit) return !(m_full = true);
    m_out[m_n++] = c;
    return true;
  }
  bool Put(char a, char b) {
    if (m_full || m_n + 2 > m_limit) return !(m_full = true);
    m_out[m_n++] = a;
    m_out[m_n++] = b;
    return true;
  }
  bool full() const { return m_full; }
  std::size_t size() const { return m_n; }

 private:
  char* m_out;
  std::size_t m_limit;  // bytes available before the terminator
  std::size_t m_n = 0;
  bool m_full = false;  // something did not fit: the expansion has ended
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLead(char c) { return platform::IsSjisLead(static_cast<unsigned char>(c)); }

void PutDecimal(Writer& w, std::int32_t value, bool message) {
  std::int64_t v = value;
  if (v < 0) {
    if (message) w.Put('#');
    w.Put('-');
    v = -v;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) w.Put(digits[--n]);
}

void PutFullWidth(Writer& w, std::int32_t value) {
  std::int64_t v = value;
  if (v < 0) {
    w.Put('\x81', '\x5C');
    v = -v;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>(v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) w.Put('\x82', static_cast<char>(0x4F + digits[--n]));
}

}  // namespace

bool ReadNumber(const char*& p, const char* end, std::int32_t& value) {
  const char* q = p;
  if (q >= end || IsLead(*q)) return false;
  int indirection = 0;
  if (*q == 'R' || *q == 'r') {
    indirection = 1;
    ++q;
  } else if (*q == 'V' || *q == 'v') {
    ++q;
    if (q >= end || (*q != 'R' && *q != 'r')) {
      p = q;
      return false;
    }
    indirection = 2;
    ++q;
  }
  if (q >= end || !IsDigit(*q)) {
    p = q;
    return false;
  }
  std::uint32_t n = 0;
  while (q < end && IsDigit(*q)) n = n * 10 + static_cast<std::uint32_t>(*q++ - '0');
  p = q;
  if (indirection == 0) value = static_cast<std::int32_t>(n);
  else if (indirection == 1) value = GetVar(n);
  else value = GetVar(GetVar(n));
  return true;
}

std::size_t ExpandText(std::span<char> dest, std::string_view source, ExpandMode mode, bool* cut) {
  if (cut) *cut = false;
  if (dest.empty()) return 0;
  const bool message = mode == ExpandMode::Message;
  Writer w(s_expand.scratch.data(), std::min(dest.size(), kExpandBytes) - 1);
  std::array<Segment, kExpandDepth> stack;
  int depth = 0;
  Segment cur{source.data(), source.data() + source.size()};
  bool stopped = false;

  // Continues reading in string variable s from its byte `from`.
  auto insert = [&](std::int32_t s, std::int32_t from) {
    const char* text = StringVariable(s);
    // The string ends at its NUL (the loop stops there) or after kStringBytes; only a start
    // inside it needs looking for the NUL.
    if (from < 0 || static_cast<std::size_t>(from) >= kStringBytes ||
        std::memchr(text, 0, static_cast<std::size_t>(from) + 1) != nullptr) {
      return;
    }
    if (depth == kExpandDepth) {
      stopped = true;  // a string that refers to itself, or nesting too deep to follow
      return;
    }
    stack[static_cast<std::size_t>(depth++)] = cur;
    cur = {text + from, text + kStringBytes};
  };

  std::uint64_t steps = 0;
  for (; !stopped && !w.full() && steps < kExpandWork; ++steps) {
    if (cur.p >= cur.end || *cur.p == 0) {
      if (depth == 0) break;
      cur = stack[static_cast<std::size_t>(--depth)];
      continue;
    }
    const char c = *cur.p;
    if (IsLead(c)) {
      if (cur.p + 1 >= cur.end || cur.p[1] == 0) {
        ++cur.p;  // a lead byte without its trail byte is not a character
      } else {
        w.Put(c, cur.p[1]);
        cur.p += 2;
      }
      continue;
    }
    if (c == '`') {
      ++cur.p;
      std::int32_t n = 0;
      if (ReadNumber(cur.p, cur.end, n)) insert(n, 0);
      continue;
    }
    if (c != '$' || cur.p + 1 >= cur.end) {
      w.Put(c);
      ++cur.p;
      continue;
    }
    const char code = static_cast<char>(cur.p[1] >= 'a' && cur.p[1] <= 'z' ? cur.p[1] - 0x20 : cur.p[1]);
    switch (code) {
      case '.':
        cur.p += 2;
        if (message) w.Put('$', '.');
        continue;
      case '?':
        cur.p += 2;
        if (message) w.Put('$', '?');
        else w.Put('?');
        continue;
      case 'A': case 'D': case 'N': case 'P': case 'S': break;
      default:
        w.Put('$');
        ++cur.p;
        continue;
    }
    cur.p += 2;
    std::int32_t n = 0;
    if (!ReadNumber(cur.p, cur.end, n)) continue;
    switch (code) {
      case 'A': PutDecimal(w, n, message); break;
      case 'N': PutFullWidth(w, n); break;
      case 'D': {
        const char low = static_cast<char>(n & 0xFF);
        if (IsLead(low)) w.Put(low, static_cast<char>((n >> 8) & 0xFF));
        else w.Put(low);
        break;
      }
      case 'S': insert(n, 0); break;
      case 'P': {
        std::int32_t from = 0;
        if (cur.p < cur.end && *cur.p == '.') {
          ++cur.p;
          if (!ReadNumber(cur.p, cur.end, from)) from = 0;
        }
        insert(n, from);
        break;
      }
    }
  }
  // A step takes about the time of an instruction.
  platform::ChargeWork(steps);
  if (cut) *cut = stopped || w.full() || steps >= kExpandWork;
  const std::size_t n = w.size();
  std::memcpy(dest.data(), s_expand.scratch.data(), n);
  dest[n] = 0;
  return n;
}

const char* ReadExpandedText(int which, ExpandMode mode) {
  std::array<char, kExpandBytes>& buffer = s_expand.work[which == 0 ? 0 : 1];
  const char* text = ReadInlineString();
  ExpandText(buffer, text ? std::string_view(text) : std::string_view(), mode);
  return buffer.data();
}

std::string ExpandName(std::string_view written, std::size_t limit) {
  std::string buffer(std::min(limit, kExpandBytes - 1) + 1, '\0');
  bool cut = false;
  const std::size_t length = ExpandText(buffer, written, ExpandMode::Plain, &cut);
  std::string name(buffer.data(), length);
  if (cut) name += archive::kCutNameMark;
  return name;
}

std::string ReadExpandedName() {
  const char* text = ReadInlineString();
  return ExpandName(text ? std::string_view(text) : std::string_view(), kExpandBytes - 1);
}

}  // namespace script
