#pragma once
// Evaluates one layer stack: turns it into a flat list of operations, runs them on a pair of
// working images (render size, and a thumbnail twin while compositing), hands each effect its
// inputs and composes layers that need it with a snapshot of what lies below them.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "engine/effects/Effect.h"
#include "engine/image/Image.h"
#include "engine/image/ImageData.h"
#include "engine/processing/layers/AdjustmentLayer.h"
#include "engine/processing/layers/IBaseLayer.h"
#include "engine/processing/layers/ImageLayer.h"

namespace xkral {

/** What one render covers. */
struct RenderRequest {
  _Rect_float sourceRect{0, 0, 0, 0};  // the part of the source
  _Rect_int rect{0, 0, 0, 0};          // the part of the output to compute; all zero: all of it
  _Size_int outputSize{0, 0};
  /** f0 is read by the processor; f1 to f4 go into the EffectContext; f2, f3 and f4 also take
   *  part in the pass-through rule of the op builder. */
  uint8_t flags[5] = {0, 0, 0, 0, 0};
  /** Set by whoever holds it to stop the render between operations. */
  std::shared_ptr<AbortFlag> abortFlag;
};

enum RenderOpCode : int32_t {
  kOpCompose = 2,
  kOpPushSnapshotA = 3,  // same as kOpPushSnapshot, never produced
  kOpRenderLayer = 4,
  kOpPushSnapshotB = 5,  // same as kOpPushSnapshot, only on the failing isolated path
  kOpPushSnapshot = 6,
  kOpNone = 7,
};

struct RenderOp {
  int32_t code = kOpNone;
  IBaseLayerPtr layer;
};

struct LayerSnapshot {
  ImageRGBPtr image;
  ImageRGBPtr thumbnail;
  IBaseLayerPtr layer;
};

/** A layer's state as the op list was built. */
struct LayerRenderState {
  bool needsRender = false;
};

class LayerStackRenderer {
public:
  LayerStackRenderer() { init(); }

  /** The request all zero but f0 = 1. */
  void init();
  /** Drops the request, the settings, the working images, the source, the references, the
   *  snapshots and the op list. */
  void reset();

  /** A changed source rectangle or output size resets first; then the request is copied
   *  (its abort flag shared). */
  void setRequest(const RenderRequest& request);
  /** Wires effects to the render's context and settings and builds the op list. Throws
   *  EngineError for an isolated image layer that is not pass-through. */
  void buildOps(const std::vector<IBaseLayerPtr>& layers);
  /** current (and thumbCurrent while compositing) become images filled with 0.2 grey; without
   *  compositing current is left unfilled, as the image layer writes or replaces all of it. */
  void allocateImages(_Size_int thumbnailSize, int32_t colourSpace);
  /** Runs the ops over rect, clears them, and resets when the abort flag was set. Progress is
   *  10 when the ops begin and grows by 10 after every effect; a stop request ends the run
   *  after the current op or effect. Exceptions of effects and layers pass on. */
  void run(_Rect_int rect);

  void setStepImageSize(_Size_int size) { stepImageSize_ = size; }
  void setCompositingEnabled(bool enabled) { compositingEnabled_ = enabled; }
  bool compositingEnabled() const { return compositingEnabled_; }

  // What the processor and tests read.
  const RenderRequest& request() const { return request_; }
  const ImageRGBPtr& current() const { return current_; }
  const ImageRGBPtr& scratch() const { return scratch_; }
  const ImageRGBPtr& thumbCurrent() const { return thumbCurrent_; }
  const ImageRGBPtr& reference() const { return reference_; }
  const std::vector<RenderOp>& ops() const { return ops_; }
  const std::deque<LayerSnapshot>& snapshots() const { return snapshots_; }
  const std::shared_ptr<EffectContext>& effectContext() const { return effectContext_; }

  /** Composes above over below into out at strength s with blend mode m and mask over rect
   *  (strength steps included, see LayerCompositing.cpp). */
  void compose(const ImageRGBPtr& above, const ImageRGBPtr& below, ImageRGBPtr& out, float s, int32_t m,
               const MaskImagePtr& mask, _Rect_int rect);

private:
  bool aborted() const { return request_.abortFlag && request_.abortFlag->load(); }
  void executeFrom(std::size_t position, _Rect_int rect);
  void pushSnapshot(const RenderOp& op);
  void composeSnapshot(const RenderOp& op, _Rect_int rect);
  void renderLayer(const RenderOp& op);
  void loadImageLayer(ImageLayer& layer);
  void ensureScratchImages();
  bool applyEffect(const EffectPtr& effect, const AdjustmentLayer& layer);
  void prepareStepImages(const ImageRGBPtr& above, const ImageRGBPtr& below, const ImageRGBPtr& out, int32_t m,
                         const MaskImagePtr& mask, _Rect_int rect);

  RenderRequest request_;
  std::shared_ptr<EffectAdditionalSettings> additionalSettings_;
  ImageRGBPtr current_;
  ImageRGBPtr scratch_;
  ImageRGBPtr thumbCurrent_;
  ImageRGBPtr thumbScratch_;
  ImagePtr source_;
  std::deque<LayerSnapshot> snapshots_;
  std::vector<RenderOp> ops_;
  std::map<const IBaseLayer*, LayerRenderState> layerStates_;
  std::shared_ptr<EffectContext> effectContext_;
  ImageRGBPtr reference_;
  ImageRGBPtr thumbReference_;
  _Size_int stepImageSize_{0, 0};
  bool compositingEnabled_ = false;
  bool keepsReference_ = false;  // an effect of the stack reads the reference picture
  bool currentShared_ = false;   // current is the image layer's picture, shared and read only
};

}  // namespace xkral
