// engine/effects/LUTMappingEffect.cpp: colour looks from a 32 x 32 x 32 table file; "Texture"
// carries the file's path as its payload.
//
// The file's table is defined on sRGB values; it is re-expressed once per path for the
// working space, so every pixel costs a saturation and contrast step and one tetrahedral
// lookup. A missing file leaves the picture as it is. A file that is short, unreadable or
// holds non-finite values is refused with a log record, and the picture passes unchanged;
// the process remembers the refusal and reads that file again only once it has changed;
// nothing beyond the table's 393,216 bytes is read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <tbb/task_arena.h>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/image/ColourKernels.h"
#include "engine/filters/TetrahedralLUTMapper.h"
#include "engine/image/ColourManagement.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"
#include "engine/core/TextHelpers.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name        min     max     def.  flagged
    {"Texture",    0.f,    100.f,  50.f,  false},
    {"Amount",     0.f,    100.f,  100.f, false},
    {"Contrast",   -100.f, 100.f,  0.f,   false},
    {"Saturation", -100.f, 100.f,  0.f,   false},
};

namespace {

using Triple = BaseLUTMapper::Triple;
using TablePtr = std::shared_ptr<const PackedTetrahedralLUT>;

constexpr int kSide = 32;
constexpr std::size_t kEntries = std::size_t(kSide) * kSide * kSide;
constexpr std::size_t kFileBytes = kEntries * 3 * sizeof(float);  // 393,216; later bytes are ignored

// Serialises loading and re-expressing tables for every LUT mapping effect.
std::mutex& lutMutex() {
  static std::mutex m;
  return m;
}

// A file's size and modification time: a refused file is read again only once it changes.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written{};
  bool operator==(const FileStamp& o) const { return size == o.size && written == o.written; }
};

FileStamp fileStamp(const std::string& path) {
  std::error_code ec;
  FileStamp stamp;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) stamp.size = 0;
  stamp.written = std::filesystem::last_write_time(path, ec);
  return stamp;
}

// Files refused so far, for every LUT mapping effect of the process; guarded by lutMutex.
std::map<std::string, FileStamp>& refusedFiles() {
  static std::map<std::string, FileStamp> files;
  return files;
}

inline float clamp01(float v) {
  if (!(v > 0.f)) return 0.f;  // NaN too
  return v < 1.f ? v : 1.f;
}

float floatLE(const std::uint8_t* p) {
  const std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                             std::uint32_t(p[3]) << 24;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::shared_ptr<TetrahedralLUTMapper> newMapper() {
  auto m = std::make_shared<TetrahedralLUTMapper>();
  m->size = kSide;
  m->outMin = Triple{0.f, 0.f, 0.f};
  m->outMax = Triple{1.f, 1.f, 1.f};
  return m;
}

// Why a table file was refused; empty when it was read.
struct LoadResult {
  std::string refusal;
};

/** Reads the table of path into mapper's grid, planes in file order (red slowest, blue
 *  fastest). Reads at most kFileBytes; a shorter file, an unreadable one or a non-finite
 *  entry is refused and leaves the grid empty. */
LoadResult loadLUTFile(const std::string& path, TetrahedralLUTMapper& mapper) {
  mapper.grid.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) return {"not a regular file"};
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return {"cannot open"};
  std::vector<std::uint8_t> bytes(kFileBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kFileBytes));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got < kFileBytes)
    return {"holds " + std::to_string(got) + " bytes, needs " + std::to_string(kFileBytes)};

  TetrahedralLUTMapper::Grid grid(kSide, std::vector<std::vector<Triple>>(kSide, std::vector<Triple>(kSide)));
  const std::uint8_t* p = bytes.data();
  for (int r = 0; r < kSide; ++r)
    for (int g = 0; g < kSide; ++g)
      for (int b = 0; b < kSide; ++b, p += 12) {
        const Triple t{floatLE(p), floatLE(p + 4), floatLE(p + 8)};
        if (!std::isfinite(t.r) || !std::isfinite(t.g) || !std::isfinite(t.b))
          return {"entry " + std::to_string((r * kSide + g) * kSide + b) + " is not a finite number"};
        grid[r][g][b] = t;
      }
  mapper.grid = std::move(grid);
  return {};
}

/** The file's sRGB table re-expressed for the working space: each grid point, taken as a
 *  working-space colour, goes to sRGB, through the file's table and back. Null when a colour
 *  transform cannot be made. */
std::shared_ptr<TetrahedralLUTMapper> workingSpaceTable(const TetrahedralLUTMapper& file) {
  std::vector<Triple> points(kEntries);
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j)
      for (int k = 0; k < kSide; ++k)
        points[(std::size_t(i) * kSide + j) * kSide + k] = Triple{i / 31.f, j / 31.f, k / 31.f};

  const IccProfileBytes working = builtinProfileForColorSpace(kColourSpaceWorking);
  const IccProfileBytes srgb = builtinProfileForColorSpace(kColourSpaceSRGB);
  const _Size_int size{static_cast<int32_t>(kEntries), 1};
  std::vector<Triple> inSrgb(kEntries);
  if (!convertWithIccProfiles(&points[0].r, &inSrgb[0].r, working.data, working.size, srgb.data, srgb.size, size))
    return nullptr;
  const Triple lo = file.outMin;
  const Triple span{file.outMax.r - lo.r, file.outMax.g - lo.g, file.outMax.b - lo.b};
  for (Triple& t : inSrgb) {
    const Triple m = file.map(Triple{clamp01(t.r), clamp01(t.g), clamp01(t.b)});
    t = Triple{(m.r - lo.r) / span.r, (m.g - lo.g) / span.g, (m.b - lo.b) / span.b};
  }
  if (!convertWithIccProfiles(&inSrgb[0].r, &points[0].r, srgb.data, srgb.size, working.data, working.size, size))
    return nullptr;

  auto table = newMapper();
  table->resizeGrid();
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j)
      for (int k = 0; k < kSide; ++k) table->grid[i][j][k] = points[(std::size_t(i) * kSide + j) * kSide + k];
  return table;
}

struct LutRow {
  const PixelRGB<float>* in;
  PixelRGB<float>* out;
  const PackedTetrahedralLUT* table;
  float amount;
  float saturation;
  float contrast;

  PixelRGB<float> pixel(const PixelRGB<float>& v) const {
    const float r = clamp01(v.r), g = clamp01(v.g), b = clamp01(v.b);
    const float y = kLumaRFourDigits * r + kLumaG * g + kLumaB * b;
    const auto tone = [&](float c) {
      const float s = clamp01(y + (c - y) * saturation);
      return clamp01(0.5f + (s - 0.5f) * contrast);
    };
    const Triple m = table->map(Triple{tone(r), tone(g), tone(b)});
    // A NaN channel counts as 0, like the clamp before the lookup.
    const auto base = [](float c) { return std::isnan(c) ? 0.f : c; };
    return PixelRGB<float>{base(v.r) + amount * (m.r - r), base(v.g) + amount * (m.g - g),
                           base(v.b) + amount * (m.b - b)};
  }

  // Runs of pixels: their toned colours are looked up as planes (eight per step where the
  // processor allows), with pixel()'s operations lane by lane; the tail one by one.
  void operator()(std::int64_t begin, std::int64_t end) const {
    constexpr std::int64_t kRun = 64;
    alignas(32) float tr[kRun], tg[kRun], tb[kRun], mr[kRun], mg[kRun], mb[kRun];
    const auto clamp = PackedTetrahedralLUT::clampUnitQuad;
    const __m128 vSat = _mm_set1_ps(saturation), vContrast = _mm_set1_ps(contrast), half = _mm_set1_ps(0.5f);
    const __m128 vAmount = _mm_set1_ps(amount);
    const auto base = [](__m128 c) { return _mm_and_ps(_mm_cmpord_ps(c, c), c); };
    std::int64_t i = begin;
    while (end - i >= 4) {
      const std::int64_t n = std::min(kRun, (end - i) & ~std::int64_t(3));
      for (std::int64_t j = 0; j < n; j += 4) {
        __m128 vr, vg, vb;
        colourkernels::loadQuad(reinterpret_cast<const float*>(in + i + j), vr, vg, vb);
        const __m128 r = clamp(vr), g = clamp(vg), b = clamp(vb);
        const __m128 y = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kLumaRFourDigits), r), _mm_mul_ps(_mm_set1_ps(kLumaG), g)),
            _mm_mul_ps(_mm_set1_ps(kLumaB), b));
        const auto tone = [&](__m128 c) {
          const __m128 s = clamp(_mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(c, y), vSat)));
          return clamp(_mm_add_ps(half, _mm_mul_ps(_mm_sub_ps(s, half), vContrast)));
        };
        _mm_store_ps(tr + j, tone(r));
        _mm_store_ps(tg + j, tone(g));
        _mm_store_ps(tb + j, tone(b));
      }
      table->mapPlanes(tr, tg, tb, mr, mg, mb, n);
      for (std::int64_t j = 0; j < n; j += 4) {
        __m128 vr, vg, vb;
        colourkernels::loadQuad(reinterpret_cast<const float*>(in + i + j), vr, vg, vb);
        const __m128 r = clamp(vr), g = clamp(vg), b = clamp(vb);
        colourkernels::storeQuad(reinterpret_cast<float*>(out + i + j),
                                 _mm_add_ps(base(vr), _mm_mul_ps(vAmount, _mm_sub_ps(_mm_load_ps(mr + j), r))),
                                 _mm_add_ps(base(vg), _mm_mul_ps(vAmount, _mm_sub_ps(_mm_load_ps(mg + j), g))),
                                 _mm_add_ps(base(vb), _mm_mul_ps(vAmount, _mm_sub_ps(_mm_load_ps(mb + j), b))));
      }
      i += n;
    }
    for (; i < end; ++i) out[i] = pixel(in[i]);
  }
};

}  // namespace

class LUTMappingEffect final : public Effect {
public:
  LUTMappingEffect() { finishConstruction("KRALLUTMappingEffect"); }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  EffectPtr clone() const override {
    EffectPtr copy = Effect::clone();
    auto* lut = dynamic_cast<LUTMappingEffect*>(copy.get());
    if (lut) {
      std::lock_guard<std::mutex> lock(lutMutex());
      lut->loadedPath_ = loadedPath_;
      // A built table is never changed afterwards, so the clone may share it.
      lut->table_ = table_;
    }
    return copy;
  }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("lut mapping start");
    requireSameSizeImages(record, "effects/lutmapping");
    // The path is the first parameter's text payload; any other payload is a caller's error.
    const std::string path = std::get<std::string>(parameters().front().payload);
    if (path.empty() || !fileExists(path)) {
      copyInputToOutput(record);
      log::info("lut mapping end");
      return true;
    }
    const float amount = mapParameter("Amount", 0.f, 1.f);
    const float saturation = mapParameter("Saturation", 0.f, 2.f, 1.f);
    const float contrast = mapParameter("Contrast", 0.7f, 1.3f, 1.f);

    const TablePtr table = tableFor(path);
    if (!table) {
      copyInputToOutput(record);
    } else {
      const LutRow row{record.input->data, record.output->data, table.get(), amount, saturation, contrast};
      parallelForRange(record.input->pixelCount(), row);
      record.output->colourSpace = record.input->colourSpace;
    }
    log::info("lut mapping end");
    return true;
  }

private:
  /** The working-space table of path, loaded when the path differs from the one held; null
   *  when the file is refused. */
  TablePtr tableFor(const std::string& path) {
    std::lock_guard<std::mutex> lock(lutMutex());
    if (path == loadedPath_ && table_) return table_;
    table_.reset();
    loadedPath_.clear();
    const FileStamp stamp = fileStamp(path);
    auto& refused = refusedFiles();
    const auto known = refused.find(path);
    if (known != refused.end() && known->second == stamp) return nullptr;  // refused before, unchanged
    // The conversions run parallel loops under the lock; isolation keeps this thread from
    // picking up an outer task that would wait for the same lock.
    log::infof("xkral::LUTMappingEffect::Apply loads {}", path);
    tbb::this_task_arena::isolate([&] {
      auto file = newMapper();
      const LoadResult loaded = loadLUTFile(path, *file);
      if (!loaded.refusal.empty()) {
        log::infof("xkral::LUTMappingEffect::Apply refused the LUT file {}: {}", path, loaded.refusal);
        refused[path] = stamp;
        return;
      }
      const auto working = workingSpaceTable(*file);
      if (working) table_ = std::make_shared<const PackedTetrahedralLUT>(*working);
      if (!table_) log::info("xkral::LUTMappingEffect::Apply cannot make the colour transforms");
    });
    if (table_) loadedPath_ = path;
    return table_;
  }

  std::string loadedPath_;
  TablePtr table_;
};

XKRAL_REGISTER_EFFECT("KRALLUTMappingEffect", LUTMappingEffect)

}  // namespace xkral
