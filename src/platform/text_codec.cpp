#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace platform {
namespace {

// One converter pair for the process; iconv descriptors are not thread-safe, hence the lock.
struct Codecs {
  iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
  iconv_t to_sjis = iconv_open("CP932", "UTF-8");
  std::mutex lock;
};

Codecs& GetCodecs() {
  static Codecs codecs;
  return codecs;
}

std::string Convert(iconv_t cd, std::string_view in, std::string_view replacement) {
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep ASCII, replace everything else.
    for (char c : in) out += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : std::string(replacement);
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char buffer[1024];
  while (src_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or incomplete sequence: replace one byte and go on.
      out += replacement;
      ++src;
      --src_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  Codecs& c = GetCodecs();
  std::lock_guard guard(c.lock);
  return Convert(c.to_utf8, sjis, "\xEF\xBF\xBD");
}

std::string Utf8ToSjis(std::string_view utf8) {
  Codecs& c = GetCodecs();
  std::lock_guard guard(c.lock);
  return Convert(c.to_sjis, utf8, "?");
}

}  // namespace platform
