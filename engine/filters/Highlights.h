// engine/filters/Highlights.h: the highlights-and-shadows development state and its caches
// of base layers.
//
// A base layer pair tells, pixel by pixel, how much a maximal highlight (or shadow)
// correction changes the picture, for a raising and for a lowering correction; the
// highlights effect scales these ratios by the user's amounts. Pairs are computed
// asynchronously, kept in least-recently-used lists of at most five entries keyed by the
// rendered region and image size, and shared through futures. RAW development uses the same
// state (HighlightsBase) for its development values and its two colour tables.
//
//   Highlights h;
//   auto colour = h.getColourLayer(key, {&h, scale, picture});
//   const HighlightsShadowsDevelop::cached_t& pair = colour.get();  // waits
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/image/ImageData.h"

namespace xkral {

/** A colour table of RAW development: 64 × 64 × 64 RGB entries, entry (x, y, z) at index
 *  x + 64·y + 4096·z, and a mark that asks for it to be filled again. */
struct lut_rgb {
  static constexpr int kSide = 64;
  static constexpr std::size_t kEntries = std::size_t(kSide) * kSide * kSide;
  static constexpr std::size_t index(int x, int y, int z) {
    return std::size_t(x) + std::size_t(kSide) * std::size_t(y) + std::size_t(kSide * kSide) * std::size_t(z);
  }

  /** Makes the entries without writing them: every table is filled whole before its first
   *  look-up (rebuild), and zeroing 3 MB on one thread first held up every development. */
  template <class T>
  struct UnwrittenEntries : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = UnwrittenEntries<U>;
    };
    UnwrittenEntries() = default;
    template <class U>
    UnwrittenEntries(const UnwrittenEntries<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
  };

  std::vector<PixelRGB<float>, UnwrittenEntries<PixelRGB<float>>> entries =
      std::vector<PixelRGB<float>, UnwrittenEntries<PixelRGB<float>>>(kEntries);
  bool rebuild = true;
};

/** The twelve development values, in their order. Those without a name here belong to RAW
 *  development. */
struct HighlightsValues {
  float temperature = 5000.f;
  float tint = 0.f;
  float exposure = 0.f;
  float autoExposure = 0.f;
  float value5 = 0.f;
  float highlightsAmount = 0.f;
  float value7 = 0.f;
  float shadowsAmount = 0.f;
  float value9 = 0.f;
  float value10 = 1.f;
  float value11 = 1.f;
  bool flag12 = false;

  /** Exact comparison, value by value. */
  bool operator==(const HighlightsValues& o) const;
  bool operator!=(const HighlightsValues& o) const { return !(*this == o); }
};

/** The development state: the current values, the white level, the values of the last
 *  computation, two image slots and RAW development's two colour tables. */
class HighlightsBase : public HighlightsValues {
public:
  HighlightsBase();
  virtual ~HighlightsBase() = default;

  /** previousValues = the current twelve values. */
  void rememberValues() { previousValues = static_cast<const HighlightsValues&>(*this); }

  float whiteLevel = 1.f;
  HighlightsValues previousValues;
  ImageRGBPtr imageSlot0;
  ImageRGBPtr imageSlot1;
  std::shared_ptr<lut_rgb> colourLut;
  std::shared_ptr<lut_rgb> toneLut;
};

/** A cache key: the render region (x, y, width, height) and the render input's size. */
struct HighlightsCacheKey {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t inputWidth = 0;
  int32_t inputHeight = 0;

  bool operator==(const HighlightsCacheKey& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height && inputWidth == o.inputWidth &&
           inputHeight == o.inputHeight;
  }
  bool operator!=(const HighlightsCacheKey& o) const { return !(*this == o); }
};

/** The base layers and how they are made. */
struct HighlightsShadowsDevelop {
  /** Highlight ratio layers (RGB, the input's size): for a raising, then a lowering
   *  correction. */
  struct cached_t {
    ImageRGBPtr raising;
    ImageRGBPtr lowering;
  };
  /** Shadow ratio layers (single channel, the input's size): raising, then lowering. */
  struct cached_gray_t {
    ImagePlanePtr raising;
    ImagePlanePtr lowering;
  };

  /** Which layers of a pair to compute; the others stay empty. */
  enum class Directions { both, raising, lowering };

  /** The highlight pair of s: the ratio of the highlight base (x = +1, then −1) to s, per
   *  channel. whiteLevel ≤ 0 counts as 1. A single layer is written into `into` when that is
   *  a picture of s's size other than s (its colour space and stage become s's). */
  static cached_t highlightLayers(const ImageRGB& s, float scale, float whiteLevel,
                                  Directions which = Directions::both, const ImageRGBPtr& into = nullptr);
  /** The shadow pair of s: the ratio of the shadow base's luminance (x = +0.5, then −0.5) to
   *  that of s. */
  static cached_gray_t shadowLayers(const ImageRGB& s, float scale, Directions which = Directions::both);

  /** Builds the highlight base in p in place; white is the white level × 1.5. */
  static void highlightBase(ImageRGB& p, float scale, float white, float x);
  /** p recoloured to the luminance target, its chroma scaled with it and limited. */
  static PixelRGB<float> luminanceReplaced(const PixelRGB<float>& p, float target);
};

/** A least-recently-used list of at most five computations, oldest first, guarded by its own
 *  mutex. The mutex is held only to search, insert and trim; producers run outside it. */
template <class Pair>
class HighlightsCacheList {
public:
  static constexpr std::size_t kCapacity = 5;
  using Future = std::shared_future<Pair>;
  using Producer = std::function<Pair()>;

  HighlightsCacheList() : mutex_(std::make_shared<std::mutex>()) {}
  HighlightsCacheList(const HighlightsCacheList&) = delete;
  HighlightsCacheList& operator=(const HighlightsCacheList&) = delete;

  /** The future of key: a hit moves its entry to the newest end; a miss starts producer on
   *  its own thread and appends it, dropping the oldest entries beyond five. With caching
   *  off the list is emptied and every call starts producer (uncached when given: a producer
   *  of only what this caller reads) without storing it. A producer's exception is stored in
   *  its future. */
  Future lookup(const HighlightsCacheKey& key, Producer producer, Producer uncached = {}) {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (!cachingEnabled_) {
      entries_.clear();
      return start(uncached ? std::move(uncached) : std::move(producer));
    }
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->key == key) {
        if (entries_.size() > 1) entries_.splice(entries_.end(), entries_, it);
        return entries_.back().future;
      }
    }
    entries_.push_back(Entry{key, start(std::move(producer))});
    while (entries_.size() > kCapacity) entries_.pop_front();
    return entries_.back().future;
  }

  void setCachingEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(*mutex_);
    cachingEnabled_ = enabled;
  }
  bool cachingEnabled() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return cachingEnabled_;
  }
  /** The keys held, oldest first. */
  std::vector<HighlightsCacheKey> keys() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    std::vector<HighlightsCacheKey> out;
    for (const Entry& e : entries_) out.push_back(e.key);
    return out;
  }
  /** The list's mutex, for callers that change several settings at once. */
  std::mutex& mutex() const { return *mutex_; }

private:
  struct Entry {
    HighlightsCacheKey key;
    Future future;
  };

  static Future start(Producer producer) { return std::async(std::launch::async, std::move(producer)).share(); }

  std::list<Entry> entries_;
  bool cachingEnabled_ = true;
  std::shared_ptr<std::mutex> mutex_;
};

/** The highlights state of one highlights effect or one RAW image, with its two caches. */
class Highlights : public HighlightsBase {
public:
  using cached_t = HighlightsShadowsDevelop::cached_t;
  using cached_gray_t = HighlightsShadowsDevelop::cached_gray_t;

  /** What a producer is given: the state (for its white level; may be empty, then this
   *  object's is used), the scale and the picture to derive the layers from. */
  struct future_func_pack {
    Highlights* owner = nullptr;
    float scale = 1.f;
    ImageRGBPtr image;
    /** Optional: a picture of the image's size, not the image itself, that an uncached
     *  highlight layer is written into instead of a new one (the caller's output). */
    ImageRGBPtr target = nullptr;
  };

  Highlights() = default;
  ~Highlights() override = default;

  /** The shadow pair of key, from the shadow list. The picture is read while the producer
   *  runs: keep it unchanged until the future is ready. An empty picture makes the future
   *  throw EngineError. With caching off only the layer of the owner's amount is made (the
   *  raising one for an amount above 0), the other left empty. */
  std::shared_future<cached_gray_t> getGrayLayer(const HighlightsCacheKey& key, const future_func_pack& pack);
  /** The highlight pair of key, from the highlight list; the white level is read when the
   *  computation starts. With caching off only the layer of the owner's amount is made. */
  std::shared_future<cached_t> getColourLayer(const HighlightsCacheKey& key, const future_func_pack& pack);

  HighlightsCacheList<cached_gray_t> shadowList;
  HighlightsCacheList<cached_t> highlightList;
};

/** (minimum, maximum) of count floats; the minimum starts at the largest float, the maximum
 *  at the smallest normal float (which a count of 0 or less returns). NaN values are
 *  skipped. */
std::pair<float, float> computeMinMax(const float* values, std::int64_t count);

}  // namespace xkral
