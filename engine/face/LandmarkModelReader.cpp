// The 68-point landmark model read from dlib's serialized form straight from memory.
#include "engine/face/LandmarkModelReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <streambuf>

#include <dlib/float_details.h>
#include <dlib/serialize.h>

namespace xkral {

namespace {

// Bytes in memory as a stream for dlib.
class MemoryBuffer : public std::streambuf {
public:
  MemoryBuffer(const char* begin, const char* end) {
    char* first = const_cast<char*>(begin);
    setg(first, first, const_cast<char*>(end));
  }
  const char* position() const { return gptr(); }

protected:
  // dlib reads a few bytes at a time: its integers take one to nine bytes, tens of millions of
  // times per model. Copies of a size known here are a move or two each, where one of a size
  // known at run time is a call.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    if (egptr() - gptr() < n) return std::streambuf::xsgetn(s, n);
    const char* from = gptr();
    switch (n) {
      case 1: *s = *from; break;
      case 2: std::memcpy(s, from, 2); break;
      case 3: std::memcpy(s, from, 3); break;
      case 4: std::memcpy(s, from, 4); break;
      case 5: std::memcpy(s, from, 5); break;
      case 6: std::memcpy(s, from, 6); break;
      case 7: std::memcpy(s, from, 7); break;
      case 8: std::memcpy(s, from, 8); break;
      default: std::memcpy(s, from, std::size_t(n)); break;
    }
    gbump(int(n));
    return n;
  }
};

// Reads dlib's serialized values of the trees straight from memory, where dlib's reader goes
// through a stream for each of the model's tens of millions of values. An integer is a control
// byte (bit 7 the sign, the low four bits the count of bytes after it, least significant
// first); a float is two integers, a mantissa and an exponent, made a float by dlib's
// float_details. A value dlib would read otherwise (its old text floats, values out of
// range, a damaged file) stops the decoder, and dlib reads the whole file itself.
class Decoder {
public:
  Decoder(const char* at, const char* end)
      : at_(reinterpret_cast<const unsigned char*>(at)), end_(reinterpret_cast<const unsigned char*>(end)) {}
  bool ok() const { return ok_; }
  const char* position() const { return reinterpret_cast<const char*>(at_); }

  // A count of values to follow: each takes a byte at least, so one larger than the bytes
  // left is a damaged file, and no room is made for it.
  std::uint64_t count() {
    const std::uint64_t value = index();
    return value > left() ? fail() : value;
  }
  std::uint64_t index() {
    std::uint64_t value = 0;
    bool negative = false;
    if (!integer(value, negative, 8) || negative) return fail();
    return value;
  }

  // Values are added as they are read, never made room for from a count alone: a damaged
  // count makes no room for millions of them.
  template <class T, class Read>
  void sequence(std::vector<T>& values, Read read) {
    const std::uint64_t n = count();
    values.clear();
    values.reserve(std::size_t(std::min<std::uint64_t>(n, 1024)));
    for (std::uint64_t i = 0; i < n && ok_; ++i) {
      values.emplace_back();
      read(values.back());
    }
  }

  // An impl::regression_tree: its splits (two indexes and a threshold each), then its leaves,
  // each a matrix of one column.
  void tree(dlib::impl::regression_tree& tree) {
    sequence(tree.splits, [this](dlib::impl::split_feature& split) {
      split.idx1 = static_cast<unsigned long>(index());
      split.idx2 = static_cast<unsigned long>(index());
      split.thresh = floating();
    });
    sequence(tree.leaf_values, [this](dlib::matrix<float, 0, 1>& leaf) {
      // Rows and columns both negative in dlib's newer form; a float takes two bytes at least.
      std::uint64_t rows = 0, columns = 0;
      bool rowsNegative = false, columnsNegative = false;
      if (!integer(rows, rowsNegative, 8) || !integer(columns, columnsNegative, 8) ||
          rowsNegative != columnsNegative || columns != 1 || rows > left() / 2)
        return void(fail());
      leaf.set_size(long(rows), 1);
      for (long r = 0; r < long(rows) && ok_; ++r) leaf(r) = floating();
    });
  }

private:
  std::uint64_t fail() {
    ok_ = false;
    return 0;
  }
  std::uint64_t left() const { return std::uint64_t(end_ - at_); }

  // One integer of at most maxBytes bytes; its magnitude and sign.
  bool integer(std::uint64_t& value, bool& negative, unsigned maxBytes) {
    if (!ok_ || at_ >= end_) return fail(), false;
    const unsigned control = *at_;
    const unsigned size = control & 0x0F;
    if (size == 0 || size > maxBytes || left() - 1 < size) return fail(), false;
    negative = (control & 0x80) != 0;
    if (left() > 8) {
      // The eight bytes after the control byte at once, those past the value masked off.
      std::uint64_t bytes;
      std::memcpy(&bytes, at_ + 1, sizeof bytes);
      static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "least significant byte first");
      value = size == 8 ? bytes : bytes & ((std::uint64_t(1) << (8 * size)) - 1);
    } else {
      value = 0;
      for (unsigned i = size; i > 0; --i) value = (value << 8) | at_[i];
    }
    at_ += 1 + size;
    return true;
  }

  float floating() {
    if (!ok_ || at_ >= end_ || (*at_ & 0x70) != 0) return float(fail());
    std::uint64_t mantissa = 0, exponent = 0;
    bool mantissaNegative = false, exponentNegative = false;
    // Magnitudes a signed integer holds: dlib's reading of others wraps.
    if (!integer(mantissa, mantissaNegative, 8) || !integer(exponent, exponentNegative, 2) ||
        mantissa > std::uint64_t(INT64_MAX) || exponent > std::uint64_t(INT16_MAX))
      return float(fail());
    const dlib::int64 m = mantissaNegative ? -dlib::int64(mantissa) : dlib::int64(mantissa);
    const int e = exponentNegative ? -int(exponent) : int(exponent);
    // A mantissa a float holds exactly (a float's own always is): m * 2^e is exact as a
    // double, and its one rounding to a float is the rounding std::ldexp makes, a call that
    // would take most of the read. Below 2^127, the value is in a float's range.
    if (mantissa < (std::uint64_t(1) << 24) && e >= -300 && e <= 103) {
      const std::uint64_t powerBits = std::uint64_t(e + 1023) << 52;
      double power;
      std::memcpy(&power, &powerBits, sizeof power);
      return float(double(m) * power);
    }
    return dlib::float_details(m, dlib::int16(e));
  }

  const unsigned char* at_;
  const unsigned char* end_;
  bool ok_ = true;
};

bool sameBits(float a, float b) {
  std::uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// The predictor dlib's constructor makes works out each cascade's anchors and offsets from
// pixel positions: the positions the stored ones give must give them back, bit for bit.
bool positionsKeepTheEncoding(const dlib::matrix<float, 0, 1>& shape,
                              const std::vector<std::vector<unsigned long>>& anchors,
                              const std::vector<std::vector<dlib::vector<float, 2>>>& deltas,
                              std::vector<std::vector<dlib::vector<float, 2>>>& positions) {
  const unsigned long parts = static_cast<unsigned long>(shape.size() / 2);
  if (shape.size() == 0 || shape.size() % 2 != 0 || anchors.size() != deltas.size()) return false;
  positions.resize(anchors.size());
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    if (anchors[i].size() != deltas[i].size()) return false;
    positions[i].resize(anchors[i].size());
    for (std::size_t k = 0; k < anchors[i].size(); ++k) {
      if (anchors[i][k] >= parts) return false;
      positions[i][k] = dlib::impl::location(shape, anchors[i][k]) + deltas[i][k];
    }
    std::vector<unsigned long> anchorsAgain;
    std::vector<dlib::vector<float, 2>> deltasAgain;
    dlib::impl::create_shape_relative_encoding(shape, positions[i], anchorsAgain, deltasAgain);
    if (anchorsAgain != anchors[i]) return false;
    for (std::size_t k = 0; k < deltas[i].size(); ++k)
      if (!sameBits(deltasAgain[k].x(), deltas[i][k].x()) || !sameBits(deltasAgain[k].y(), deltas[i][k].y()))
        return false;
  }
  return true;
}

}  // namespace

dlib::shape_predictor readShapePredictorFrontToBack(const char* data, std::size_t size) {
  MemoryBuffer buffer(data, data + size);
  std::istream in(&buffer);
  dlib::shape_predictor predictor;
  dlib::deserialize(predictor, in);
  return predictor;
}

std::optional<ShapePredictorParts> readShapePredictorParts(const char* data, std::size_t size,
                                                           const std::function<void()>& checkpoint) {
  const char* const end = data + size;
  ShapePredictorParts parts;
  std::vector<std::vector<unsigned long>> anchors;
  std::vector<std::vector<dlib::vector<float, 2>>> deltas;
  try {
    MemoryBuffer head(data, end);
    std::istream in(&head);
    int version = 0;
    dlib::deserialize(version, in);
    if (version != 1) return std::nullopt;
    dlib::deserialize(parts.shape, in);

    Decoder decoder(head.position(), end);
    decoder.sequence(parts.forests, [&](std::vector<dlib::impl::regression_tree>& cascade) {
      checkpoint();
      decoder.sequence(cascade, [&](dlib::impl::regression_tree& tree) { decoder.tree(tree); });
    });
    if (!decoder.ok()) return std::nullopt;
    const char* rest = decoder.position();

    MemoryBuffer tail(rest, end);
    std::istream restIn(&tail);
    dlib::deserialize(anchors, restIn);
    dlib::deserialize(deltas, restIn);
  } catch (const dlib::serialization_error&) {
    return std::nullopt;
  }
  if (parts.forests.size() != anchors.size() || !positionsKeepTheEncoding(parts.shape, anchors, deltas, parts.positions))
    return std::nullopt;
  return parts;
}

}  // namespace xkral
