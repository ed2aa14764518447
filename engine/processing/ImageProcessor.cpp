// The image processor: building the stack, preparing the request, one render.
#include "engine/processing/ImageProcessor.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/image/Sampling.h"
#include "engine/effects/ImageTransformSettings.h"
#include "engine/core/EngineState.h"
#include "engine/core/Log.h"
#include "engine/core/EngineError.h"

namespace xkral {

namespace {

// Keeps a bottom-first stack of image and adjustment layers and turns it into one finished
// picture. addLayer gives each new layer its settings and links; render fills a request for
// executeRequest, where prepareRender must succeed before the renderer gets it, because that step
// settles the source rectangle, the output size and renderLayers_. The renderer then builds its
// operations, allocates images and runs, in that order. releaseRenderState follows on success,
// refusal and exception alike.
bool isImageLayer(const IBaseLayerPtr& layer) { return layer && layer->layerType() == kImageLayerType; }
bool isAdjustmentLayer(const IBaseLayerPtr& layer) { return layer && layer->layerType() == kAdjustmentLayerType; }

// The request rectangle limited to the output; a rectangle with nothing inside is the whole.
_Rect_int clipToOutput(const _Rect_int& r, _Size_int size) {
  // The sums are made in 64 bits because x + width can overflow int32_t. For x -10 and width 50 in
  // an output 100 wide, x0 is 0 and w is min(100, 40) - 0 = 40.
  const int64_t x0 = std::max<int64_t>(r.x, 0);
  const int64_t y0 = std::max<int64_t>(r.y, 0);
  const int64_t w = std::min<int64_t>(size.width, int64_t(r.x) + r.width) - x0;
  const int64_t h = std::min<int64_t>(size.height, int64_t(r.y) + r.height) - y0;
  if (w <= 0 || h <= 0) return kWholeImage;
  return _Rect_int{int32_t(x0), int32_t(y0), int32_t(w), int32_t(h)};
}

}  // namespace

ImageProcessor::ImageProcessor()
    : renderCallbackProvider_(std::make_shared<std::function<std::function<void()>()>>(
          [this] { return renderCallback(); })) {
  renderer_.init();
}

ImageLayerPtr ImageProcessor::addImageLayer(const ImagePtr& image) {
  auto layer = std::make_shared<ImageLayer>(image);
  addLayer(layer);
  return layer;
}

AdjustmentLayerPtr ImageProcessor::addAdjustmentLayer() {
  auto layer = std::make_shared<AdjustmentLayer>(0);
  addLayer(layer);
  return layer;
}

bool ImageProcessor::addPreset(int preset, const ImagePtr& source) {
  const PresetRecordList records = presetRecords(preset);
  if (records.empty()) return false;
  return addPresetLayer(&records, source);
}

bool ImageProcessor::addPresetLayer(const PresetRecordList* records, const ImagePtr& source) {
  if (!records) return false;
  const AdjustmentLayerPtr layer = addAdjustmentLayer();
  applyPresetRecords(source, layer, *records);
  return true;
}

void ImageProcessor::setLayerStrength(int position, float strength) {
  const IBaseLayerPtr layer = layerAt(position);
  if (isAdjustmentLayer(layer)) asBase(layer).setStrength(strength);
}

IBaseLayerPtr ImageProcessor::layerAt(int position) const {
  if (position < 0 || std::size_t(position) >= layers_.size()) return nullptr;
  return layers_[std::size_t(position)];
}

ImagePtr ImageProcessor::firstImage() const {
  if (layers_.empty() || !isImageLayer(layers_.front())) return nullptr;
  return static_cast<ImageLayer&>(*layers_.front()).image();
}

_Size_int ImageProcessor::thumbnailSize(bool useCrop) const {
  const bool crop = useCrop && !cropRotation_.equals(CropRotation{});
  const int32_t w = crop ? cropRotation_.width : sourceSize_.width;
  const int32_t h = crop ? cropRotation_.height : sourceSize_.height;
  const int32_t quarter = w / 4;
  if (quarter == 0 || w == 0) return _Size_int{0, 0};
  // A 4000 x 3000 base has quarter 1000, limited to 120, and height 120 / 4000 * 3000 = 90; a 400
  // x 300 base gives 100 x 75. Widths 1 to 3 have already returned 0 x 0 because their quarter is
  // 0.
  const int32_t tw = quarter < 0 ? 120 : std::min(quarter, 120);
  return _Size_int{tw, int32_t(std::roundf(float(tw) / float(w) * float(h)))};
}

void ImageProcessor::addLayer(const IBaseLayerPtr& layer) {
  if (!layer) return;
  if (layers_.empty() && isImageLayer(layer)) {
    const ImagePtr image = static_cast<ImageLayer&>(*layer).image();
    if (image) sourceSize_ = image->size();
  }
  ImageTransformSettings settings = asBase(layer).transformSettings();
  settings.sourceSize = sourceSize_;
  // Later layers take the geometry of the first one, so the stack shares one source rectangle,
  // output size and crop; the layer's own kind and transform stay.
  if (!layers_.empty()) {
    const ImageTransformSettings first = asBase(layers_.front()).transformSettings();
    settings.sourceRect = first.sourceRect;
    settings.outputSize = first.outputSize;
    settings.cropRotation = first.cropRotation;
  }
  layer->setRenderSettings(settings);
  asBase(layer).setDirty(true);
  if (isImageLayer(layer)) static_cast<ImageLayer&>(*layer).addRenderListener(renderCallbackProvider_);
  layers_.push_back(layer);
  relinkLayers();
}

void ImageProcessor::relinkLayers() {
  ImageLayerPtr currentImage;
  for (const auto& layer : layers_) {
    if (isImageLayer(layer)) {
      currentImage = std::static_pointer_cast<ImageLayer>(layer);
      // The link is cleared before the layers above are walked, so a former lens correction layer
      // does not linger. Adjustment layers link to the nearest image layer below them; of several
      // lens correction layers over one image, the last wins.
      currentImage->setLinkedLayer(nullptr);
    } else if (isAdjustmentLayer(layer) && currentImage) {
      auto& adjustment = static_cast<AdjustmentLayer&>(*layer);
      adjustment.setLinkedLayer(currentImage);
      if (adjustment.isLensCorrectionLayer()) currentImage->setLinkedLayer(layer);
    }
  }
}

bool ImageProcessor::render(_Size_int sourceSize, _Size_int outputSize) {
  RenderRequest request;
  request.sourceRect = _Rect_float{0.0f, 0.0f, float(sourceSize.width), float(sourceSize.height)};
  request.outputSize = outputSize;
  request.abortFlag = abortFlag_ ? abortFlag_ : std::make_shared<AbortFlag>(false);
  try {
    return executeRequest(request);
  } catch (const std::exception& e) {
    log::infof("xkral::ImageProcessor::render failed: {}", reportText(e));
  } catch (...) {
    log::info("xkral::ImageProcessor::render failed: unknown exception");
  }
  // After an exception getResult must be empty, and the cleanup has its own try because a second
  // exception must not leave render either.
  result_.reset();
  try {
    releaseRenderState();
  } catch (...) {
  }
  return false;
}

bool ImageProcessor::executeRequest(RenderRequest& request) {
  renderer_.setStepImageSize(stepImageSize_);
  renderer_.setCompositingEnabled(compositingEnabled_);
  if (!prepareRender(request)) {
    releaseRenderState();
    return false;
  }
  renderer_.setRequest(request);
  renderer_.buildOps(renderLayers_);
  const _Rect_int rect = clipToOutput(request.rect, request.outputSize);
  // firstImage() is dereferenced without a test because prepareRender returns false when it is
  // null.
  renderer_.allocateImages(thumbnailSize(request.flags[0] != 0), firstImage()->colourSpace());
  renderer_.run(rect);

  bool stored = false;
  if (!isStopRequested()) {
    output_ = renderer_.current();
    // Two separate signals can cancel the picture: the stop tested above and this request's own
    // flag, which previewRun raises when faces are found. Reading the flag after the run discards
    // the picture even on a late abort.
    if ((!request.abortFlag || !request.abortFlag->load()) && output_) {
      // The renderer is not used again, so its picture can be handed out as it is.
      result_ = output_;
      stored = true;
    }
  }
  releaseRenderState();
  return stored;
}

bool ImageProcessor::prepareRender(RenderRequest& request) {
  // Effects are added to a layer after addLayer has linked it, so the links are made again here
  // from the final state of the stack.
  relinkLayers();
  if (layers_.empty()) return false;
  const ImagePtr image = firstImage();
  if (!image || !rectContains(image->bounds(), request.sourceRect)) return false;
  if (isWholeFloatRect(request.sourceRect))
    request.sourceRect = _Rect_float{0.0f, 0.0f, float(image->width()), float(image->height())};
  // The size must be final before collectVisibleLayers copies it into the settings of the visible
  // layers.
  if (isNativeSize(request.outputSize)) request.outputSize = image->size();
  if (!isImageLayer(layers_.front())) return false;
  std::vector<IBaseLayerPtr> visible = collectVisibleLayers(request);
  if (visible.empty()) return false;
  renderLayers_ = std::move(visible);
  return request.flags[4] == 0;
}

std::vector<IBaseLayerPtr> ImageProcessor::collectVisibleLayers(const RenderRequest& request) {
  std::vector<IBaseLayerPtr> visible;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const IBaseLayerPtr& layer = layers_[i];
    if (asBase(layer).isVisible()) {
      visible.push_back(layer);
      continue;
    }
    // A hidden layer hides the deeper layers after it.
    const uint64_t level = asBase(layer).level();
    std::size_t next = i + 1;
    while (next < layers_.size() && asBase(layers_[next]).level() > level) ++next;
    if (next < layers_.size()) asBase(layers_[next]).setDirty(true);
    // The loop's ++i lands on next. With levels 0, 1, 1, 0 and the first layer hidden, next is 3,
    // i becomes 2, and the walk goes on at 3, where that layer's own visibility is tested.
    i = next - 1;
  }
  for (const auto& layer : visible) {
    // Only kind and transform survive from the layer; the other settings come from the request or
    // the processor and replace what addLayer copied from the first layer.
    ImageTransformSettings own = asBase(layer).transformSettings();
    ImageTransformSettings settings;
    settings.sourceSize = sourceSize_;
    settings.sourceRect = request.sourceRect;
    settings.outputSize = request.outputSize;
    settings.kind = own.kind;
    settings.transform = own.transform;
    settings.cropRotation = request.flags[0] != 0 ? cropRotation_ : CropRotation{};
    settings.tag = settingsTag_;
    layer->setRenderSettings(settings);
  }
  return visible;
}

void ImageProcessor::releaseRenderState() {
  // Position 1 is the layer directly above the first; adjustment layers higher up keep their
  // effects. The size tests matter because this also runs after a failed preparation, when the
  // stack may be empty.
  if (layers_.size() > 1 && isAdjustmentLayer(layers_[1])) static_cast<AdjustmentLayer&>(*layers_[1]).clearEffects();
  if (!layers_.empty() && isImageLayer(layers_.front())) layers_.front()->releaseCaches();
}

}  // namespace xkral
