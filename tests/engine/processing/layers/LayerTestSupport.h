#pragma once
// Opened test pictures and a controllable effect for the layer and cache tests.
#include <memory>
#include <stdexcept>

#include "engine/effects/Effect.h"
#include "engine/image/Image.h"
#include "engine/image/ImageSource.h"

namespace xkral::layertest {

inline constexpr PixelRGB<float> kLeft{0.2f, 0.4f, 0.6f};
inline constexpr PixelRGB<float> kRight{0.8f, 0.6f, 0.1f};

/** An opened photo whose left and right halves have distinct colours. */
inline ImagePtr openHalves(int w, int h) {
  auto img = ImageRGB::create({w, h}, kColourSpaceWorking);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img->at(x, y) = x < w / 2 ? kLeft : kRight;
  return std::make_shared<Image>(std::make_shared<ImageSource>(img, std::make_shared<ImageMetadata>()));
}

/** Halves every channel, publishes a mask of 0.5, counts its runs and cache releases, and
 *  throws while `fail` is set. Its identifier is chosen by the test. */
class FakeEffect : public Effect {
public:
  explicit FakeEffect(const std::string& id) { finishConstruction(id); }
  void defineParameters(ParameterList& list) const override {
    static const ParameterSpec kParams[] = {{"Amount", 0.f, 100.f, 0.f, false}};
    appendParameters(list, kParams);
  }
  bool Apply(const EffectRenderRecord& record) override {
    ++runs;
    lastRegion = record.region;
    lastSettings = secondaryInput();
    if (fail) throw std::runtime_error("fake effect failed");
    for (int64_t i = 0; i < record.input->pixelCount(); ++i) {
      const auto& p = record.input->data[i];
      record.output->data[i] = PixelRGB<float>{p.r * 0.5f, p.g * 0.5f, p.b * 0.5f};
    }
    setPublishedMask(makeFilledPlane(record.output->size(), 0.5f));
    return true;
  }
  void reserved1() override { ++releases; }

  int runs = 0;
  int releases = 0;
  bool fail = false;
  _Rect_int lastRegion{0, 0, 0, 0};
  std::shared_ptr<EffectAdditionalSettings> lastSettings;
};

}  // namespace xkral::layertest
