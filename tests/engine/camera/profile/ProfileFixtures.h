#pragma once
// Writers for camera-profile test files: a bit-level writer of the packed stream's tokens, a
// literal-only and a small greedy encoder, and a builder of unpacked profile data records.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace profilefixtures {

using Bytes = std::vector<uint8_t>;

inline unsigned bitLength(uint64_t v) {
  unsigned n = 0;
  while (v) ++n, v >>= 1;
  return n;
}

class BitWriter {
public:
  void put(uint64_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (count_ % 8));
      ++count_;
    }
  }
  /** w-bit bit length k, then the k - 1 bits below the leading one. */
  void prefixed(uint64_t value, unsigned w) {
    const unsigned k = bitLength(value);
    if (k >= (1u << w)) throw std::logic_error("number too long for its prefix");
    put(k, w);
    if (k > 1) put(value - (uint64_t(1) << (k - 1)), k - 1);
  }
  const Bytes& bytes() const { return bytes_; }
  uint64_t bitCount() const { return count_; }

private:
  Bytes bytes_;
  uint64_t count_ = 0;
};

/** Writes tokens of the packed stream and keeps the widths the decoder will use. */
class StreamWriter {
public:
  explicit StreamWriter(uint8_t flags = 0) : flags_(flags) {
    pairs_[0] = {4, (flags & 0x04) ? 3u : 2u};
    pairs_[1] = {(flags & 0x02) ? 5u : 4u, 3};
    pairs_[2] = {5, 4};
    p_ = pairs_[0].p;
    a_ = pairs_[0].a;
  }

  void literal(uint64_t v) {
    if (codesOnly_ > 0) throw std::logic_error("literal among codes-only tokens");
    bits_.put(1, 1);
    bits_.put(v, w_);
  }
  void byte(uint8_t b) { literal(b); }
  /** Code l (1 and 5 to 6, 7 and above take their arguments from the caller). */
  void code(uint64_t l) {
    flagForCode();
    const unsigned k = bitLength(l);
    if (k >= (1u << p_)) throw std::logic_error("code too long for its prefix");
    bits_.put(k, p_);
    if (k > 1) bits_.put(l - (uint64_t(1) << (k - 1)), k - 1);
  }
  void selectPair(int i) {
    code(2 + i);
    p_ = pairs_[i].p;
    a_ = pairs_[i].a;
  }
  void argument(uint64_t m) { bits_.prefixed(m, a_); }
  void run(uint64_t count) {
    code(6);
    argument(count - 1);
  }
  /** A copy with distance code L (7 or above): distance L + len - 7. */
  void copy(uint64_t L, uint64_t len) {
    code(L);
    argument(len - 3);
  }
  void copyDistance(uint64_t distance, uint64_t len) { copy(distance + 7 - len, len); }
  /** Code 1: distance code H * 64 + g. */
  void nearCopy(uint64_t g, uint64_t len) {
    code(1);
    argument(len - 3);
    bits_.prefixed(g, 3);
  }
  void codesOnly(uint64_t m) {
    code(5);
    argument(m);
    codesOnly_ = m + 11;
  }
  void literalParameters(uint64_t v) {
    flagForCode();
    bits_.put(0, p_);
    bits_.prefixed(v, 4);
    w_ = unsigned(v % 9);
  }
  void rawBits(uint64_t v, unsigned n) { bits_.put(v, n); }

  /** Flags, T when a table is given (flag bit 0), the bits, then the table. */
  Bytes finish(const Bytes& table = {}) const {
    Bytes out{flags_};
    if (flags_ & 0x01) {
      const uint32_t t = uint32_t(5 + bits_.bytes().size() - 2);
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t >> (8 * i)));
    }
    out.insert(out.end(), bits_.bytes().begin(), bits_.bytes().end());
    out.insert(out.end(), table.begin(), table.end());
    return out;
  }

private:
  void flagForCode() {
    if (codesOnly_ > 0)
      --codesOnly_;
    else
      bits_.put(0, 1);
  }
  struct Pair {
    unsigned p, a;
  };
  uint8_t flags_;
  Pair pairs_[3];
  unsigned p_, a_, w_ = 8;
  uint64_t codesOnly_ = 0;
  BitWriter bits_;
};

/** Every byte a literal. */
inline Bytes packLiteral(const Bytes& data) {
  StreamWriter w;
  for (uint8_t b : data) w.byte(b);
  return w.finish();
}

/** Greedy: runs of the previous byte, copies of earlier 3-byte matches that do not overlap
 *  their target, literals otherwise. Uses the widest widths (pair 2). */
inline Bytes packGreedy(const Bytes& data) {
  StreamWriter w;
  w.selectPair(2);
  const size_t maxLen = 32770, window = 1 << 16;
  std::unordered_map<uint32_t, std::vector<size_t>> seen;
  auto key = [&](size_t i) { return uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16; };
  auto remember = [&](size_t i) {
    if (i + 3 > data.size()) return;
    auto& v = seen[key(i)];
    v.push_back(i);
    if (v.size() > 32) v.erase(v.begin());
  };
  size_t pos = 0;
  while (pos < data.size()) {
    size_t runLen = 0;
    if (pos > 0)
      while (pos + runLen < data.size() && runLen < 32768 && data[pos + runLen] == data[pos - 1]) ++runLen;
    size_t bestLen = 0, bestDist = 0;
    if (pos + 3 <= data.size()) {
      auto it = seen.find(key(pos));
      if (it != seen.end())
        for (size_t cand : it->second) {
          const size_t dist = pos - cand;
          if (dist > window) continue;
          size_t len = 0;
          while (len < dist && len < maxLen && pos + len < data.size() && data[cand + len] == data[pos + len]) ++len;
          if (len > bestLen) bestLen = len, bestDist = dist;
        }
    }
    size_t step = 1;
    if (runLen >= 2 && runLen >= bestLen) {
      w.run(runLen);
      step = runLen;
    } else if (bestLen >= 3) {
      w.copyDistance(bestDist, bestLen);
      step = bestLen;
    } else {
      w.byte(data[pos]);
    }
    for (size_t i = 0; i < step; ++i) remember(pos + i);
    pos += step;
  }
  return w.finish();
}

/** A packed profile file: u32 unpacked length, then the stream. */
inline Bytes packedFile(uint32_t declaredLength, const Bytes& stream) {
  Bytes out;
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(declaredLength >> (8 * i)));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/** Unpacked profile data: "PCDM", four bytes, then records. Each record's next offset is
 *  patched to the end of its payload unless the test sets it. */
class ProfileData {
public:
  ProfileData() : bytes_{'P', 'C', 'D', 'M', 0, 0, 0, 0} {}

  /** Starts a record and returns its offset. */
  size_t record(uint8_t tag) {
    close();
    open_ = bytes_.size();
    u32(0);
    bytes_.push_back(tag);
    return open_;
  }
  /** Ends the open record with its next offset pointing right after its payload (plus gap). */
  ProfileData& end(size_t gap = 0) {
    bytes_.insert(bytes_.end(), gap, 0xEE);
    patch(open_, uint32_t(bytes_.size()));
    open_ = npos;
    return *this;
  }
  /** Ends the open record with a given next offset. */
  ProfileData& endWithNext(uint32_t next) {
    patch(open_, next);
    open_ = npos;
    return *this;
  }

  ProfileData& f64Record(uint8_t tag, double v) {
    record(tag);
    f64(v);
    return end();
  }
  ProfileData& f32Record(uint8_t tag, float v) {
    record(tag);
    f32(v);
    return end();
  }
  ProfileData& u8Record(uint8_t tag, uint8_t v) {
    record(tag);
    bytes_.push_back(v);
    return end();
  }
  /** Matrix payload: u32 columns, u32 rows, values row by row. */
  ProfileData& matrixRecord(uint8_t tag, uint32_t rows, uint32_t cols, const std::vector<double>& values) {
    record(tag);
    u32(cols);
    u32(rows);
    for (double v : values) f64(v);
    return end();
  }
  /** Curve payload: present flag 1, sample 0, then the 16383 differences. */
  ProfileData& curveRecord(uint8_t tag, const std::vector<float>& samples) {
    record(tag);
    bytes_.push_back(1);
    f32(samples[0]);
    for (size_t i = 1; i < samples.size(); ++i) f32(samples[i] - samples[i - 1]);
    return end();
  }
  ProfileData& constantCurveRecord(uint8_t tag, float v) { return curveRecord(tag, std::vector<float>(16384, v)); }
  ProfileData& absentRecord(uint8_t tag) {
    record(tag);
    bytes_.push_back(0);
    return end();
  }
  /** Map payload: present flag 1, H, S, V, then the given triples. */
  ProfileData& mapRecord(uint8_t tag, uint32_t h, uint32_t s, uint32_t v, const std::vector<float>& triples) {
    record(tag);
    bytes_.push_back(1);
    u32(h);
    u32(s);
    u32(v);
    for (float x : triples) f32(x);
    return end();
  }

  void byte(uint8_t v) { bytes_.push_back(v); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  void f32(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    u32(b);
  }
  void f64(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    u32(uint32_t(b));
    u32(uint32_t(b >> 32));
  }
  void patch(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(v >> (8 * i));
  }

  const Bytes& bytes() {
    close();
    return bytes_;
  }

private:
  static constexpr size_t npos = size_t(-1);
  void close() {
    if (open_ != npos) end();
  }
  Bytes bytes_;
  size_t open_ = npos;
};

}  // namespace profilefixtures
