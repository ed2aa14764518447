// Name hash, UTF-8 checks and conversion, file existence and suffixes.
#include "engine/core/TextHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/core/TigerSBoxes.h"

namespace xkral {

namespace detail {

namespace {

constexpr uint64_t kTigerStart[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};

inline void tigerRound(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t x, uint64_t mul) {
  const auto& t = kTigerSBoxes;
  c ^= x;
  a -= t[0][c & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[2][(c >> 32) & 0xFF] ^ t[3][(c >> 48) & 0xFF];
  b += t[3][(c >> 8) & 0xFF] ^ t[2][(c >> 24) & 0xFF] ^ t[1][(c >> 40) & 0xFF] ^ t[0][(c >> 56) & 0xFF];
  b *= mul;
}

inline void tigerPass(uint64_t& a, uint64_t& b, uint64_t& c, const uint64_t x[8], uint64_t mul) {
  tigerRound(a, b, c, x[0], mul);
  tigerRound(b, c, a, x[1], mul);
  tigerRound(c, a, b, x[2], mul);
  tigerRound(a, b, c, x[3], mul);
  tigerRound(b, c, a, x[4], mul);
  tigerRound(c, a, b, x[5], mul);
  tigerRound(a, b, c, x[6], mul);
  tigerRound(b, c, a, x[7], mul);
}

inline void tigerKeySchedule(uint64_t x[8]) {
  x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ULL;
  x[1] ^= x[0];
  x[2] += x[1];
  x[3] -= x[2] ^ ((~x[1]) << 19);
  x[4] ^= x[3];
  x[5] += x[4];
  x[6] -= x[5] ^ ((~x[4]) >> 23);
  x[7] ^= x[6];
  x[0] += x[7];
  x[1] -= x[0] ^ ((~x[7]) << 19);
  x[2] ^= x[1];
  x[3] += x[2];
  x[4] -= x[3] ^ ((~x[2]) >> 23);
  x[5] ^= x[4];
  x[6] += x[5];
  x[7] -= x[6] ^ 0x0123456789ABCDEFULL;
}

}  // namespace

void tigerCompress(const unsigned char block[64], uint64_t state[3]) {
  uint64_t x[8];
  for (int i = 0; i < 8; ++i) {
    uint64_t w = 0;
    for (int k = 7; k >= 0; --k) w = (w << 8) | block[8 * i + k];  // little-endian words
    x[i] = w;
  }
  uint64_t a = state[0], b = state[1], c = state[2];
  tigerPass(a, b, c, x, 5);
  tigerKeySchedule(x);
  tigerPass(c, a, b, x, 7);
  tigerKeySchedule(x);
  tigerPass(b, c, a, x, 9);
  state[0] = a ^ state[0];
  state[1] = b - state[1];
  state[2] = c + state[2];
}

}  // namespace detail

uint64_t profileNameHash(const std::string& text) {
  // The working state is the caller's own, so callers need not wait for each other.
  uint64_t state[3] = {detail::kTigerStart[0], detail::kTigerStart[1], detail::kTigerStart[2]};
  unsigned char block[64];
  const std::size_t n = text.size();
  for (std::size_t at = 0; at < n; at += 64) {
    const std::size_t piece = n - at < 64 ? n - at : 64;
    std::memset(block, 0, sizeof block);
    std::memcpy(block, text.data() + at, piece);
    detail::tigerCompress(block, state);
  }
  return state[0];
}

std::string hashToDecimal(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%" PRIu64, value);
  return buffer;
}

namespace {

// Continuation bytes a lead byte owes; -1 for a byte that cannot lead.
int owedAfterLead(unsigned char byte) {
  if (byte < 0x80) return 0;
  if (byte < 0xC0) return -1;
  if (byte < 0xE0) return 1;
  if (byte < 0xF0) return 2;
  if (byte < 0xF8) return 3;
  if (byte < 0xFC) return 4;
  if (byte < 0xFE) return 5;
  return 4;
}

// Windows-1252 from 0x80 to 0x9F; the other bytes are their own code points.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf16(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(char16_t(cp));
  } else {
    cp -= 0x10000;
    out.push_back(char16_t(0xD800 + (cp >> 10)));
    out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

bool isUtf8Text(const std::string& text) {
  int owed = 0;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == 0) break;
    if (owed > 0) {
      if ((byte & 0xC0) != 0x80) return false;
      --owed;
      continue;
    }
    owed = owedAfterLead(byte);
    if (owed < 0) return false;
  }
  return owed == 0;
}

std::u16string utf8ToWide(const std::string& text) {
  std::u16string out;
  const std::size_t end = std::strlen(text.c_str());  // up to the first NUL
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (!isUtf8Text(text)) {
    out.reserve(end);
    for (std::size_t i = 0; i < end; ++i) {
      const unsigned char b = p[i];
      out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return out;
  }
  out.reserve(end);
  static constexpr uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < end;) {
    const int owed = owedAfterLead(p[i]);  // isUtf8Text vouches for owed >= 0 and the bytes
    if (owed == 0) {
      out.push_back(char16_t(p[i++]));
      continue;
    }
    if (owed > 3) {  // five- and six-byte forms name no code point
      out.push_back(u'\uFFFD');
      i += std::size_t(owed) + 1;
      continue;
    }
    uint32_t cp = p[i] & (0x3Fu >> owed);
    for (int k = 1; k <= owed; ++k) cp = (cp << 6) | (p[i + k] & 0x3Fu);
    i += std::size_t(owed) + 1;
    const bool valid = cp >= kMinimum[owed] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    appendUtf16(out, valid ? cp : 0xFFFD);
  }
  return out;
}

bool fileExists(const std::string& path) {
  if (path.empty() || path[0] == '\0') return false;
  // Non-blocking, so a FIFO does not hang the test; a folder opens but is no file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return ok;
}

std::string fileExtensionLower(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  std::string out = dot == std::string::npos ? path : path.substr(dot + 1);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace xkral
