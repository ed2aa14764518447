// engine/effects/Effect.h: the effect framework.
//
// An effect is made by the registry from its identifier ("KRALContrastAutoEffect"), given the
// opened photo as its source, has its named float parameters set by the pipeline, and then
// renders: Apply() reads record.input and writes every pixel of record.output.
//
// Parameters are clamped in one place (ParameterDescriptor::setValue). Looking a parameter
// up by a name the effect does not define is an error (ParameterNotFound); the pipeline's
// by-name setter instead reports false and changes nothing.
//
//   auto e = EffectRegistry::instance().createEffect("KRALSaturationEffect");
//   e->setSource(std::make_shared<EffectParametersContext>(EffectParametersContext{image}));
//   e->setParameterValue("Saturation", 30.f);
//   if (e->isActive()) e->run(record);
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "engine/image/Geometry.h"
#include "engine/image/ImageData.h"
#include "engine/core/EngineError.h"

namespace xkral {

class Image;                   // the opened photo (engine/image/Image.h)
class ImageTransformSettings;  // the render's transform settings (engine/processing/cache/)
class Effect;
using EffectPtr = std::shared_ptr<Effect>;

// ---------------------------------------------------------------------------------------
// Parameters

/** One entry of payload alternative 2: a name and an ordered map of named floats. */
struct NamedFloatMap {
  std::string name;
  std::map<std::string, float> values;
  bool operator==(const NamedFloatMap& o) const { return name == o.name && values == o.values; }
  bool operator!=(const NamedFloatMap& o) const { return !(*this == o); }
};

/** What a parameter may carry besides its float: 0 a list of floats (the default, empty),
 *  1 a text (the LUT effect's file path), 2 a list of named float maps, 3 a shared object
 *  (equal only to the same object). */
using ParameterPayload =
    std::variant<std::vector<float>, std::string, std::vector<NamedFloatMap>, std::shared_ptr<void>>;

/** One named float parameter with its bounds and default. */
struct ParameterDescriptor {
  std::function<void()> onChange;  // kept and copied; never invoked by the engine
  std::string name;
  float minimum = 0.f;
  float maximum = 0.f;
  float defaultValue = 0.f;
  float value = 0.f;
  bool changed = false;  // value or payload differs from its default
  bool flagged = false;  // carried along; nothing reads it
  ParameterPayload payload;
  ParameterPayload defaultPayload;

  ParameterDescriptor() = default;
  /** value = defaultValue, changed false, both payloads an empty float list. */
  ParameterDescriptor(std::string name, float minimum, float maximum, float defaultValue,
                      bool flagged = false, std::function<void()> onChange = {});

  /** Clamps x to [minimum, maximum]. The default value with the default payload clears
   *  `changed` (value = default); anything else becomes the value and sets it. True when
   *  `value` changed. */
  bool setValue(float x);
  /** Stores p; p equal to the default payload while value is the default clears `changed`
   *  (payload = a copy of the default), anything else sets it. Callers ignore the result. */
  bool setPayload(const ParameterPayload& p);
  ParameterPayload getPayload() const { return payload; }
  /** Same name, bounds, default and default payload (floats compared exactly). */
  bool sameDefinition(const ParameterDescriptor& other) const;
};

using ParameterList = std::vector<ParameterDescriptor>;

/** A row of an effect's descriptor table (one static table per effect file). */
struct ParameterSpec {
  const char* name;
  float minimum;
  float maximum;
  float defaultValue;
  bool flagged;
};

/** Appends one descriptor per row of the table, in table order. */
void appendParameters(ParameterList& list, const ParameterSpec* specs, std::size_t count);
template <std::size_t N>
void appendParameters(ParameterList& list, const ParameterSpec (&specs)[N]) {
  appendParameters(list, specs, N);
}

/** Thrown when an effect looks up a parameter it does not have. */
class ParameterNotFound : public EngineError {
public:
  explicit ParameterNotFound(std::string parameterName)
      : EngineError("effects/parameters", "Warning! Mapping parameter"), name_(std::move(parameterName)) {}
  const std::string& name() const noexcept { return name_; }

private:
  std::string name_;
};

/** First descriptor whose name equals `name` exactly; nullptr when none. */
const ParameterDescriptor* findParameter(const ParameterList& list, const std::string& name);
ParameterDescriptor* findParameter(ParameterList& list, const std::string& name);

/** `value` of the named parameter; ParameterNotFound when absent. */
float getParameterValue(const ParameterList& list, const std::string& name);

/** Maps the descriptor's value piecewise-linearly: minimum -> lo, (minimum + maximum) / 2 ->
 *  centre, maximum -> hi. A 0..100 parameter at 25 with (0, 1, 0.5) gives 0.25. */
float mapParameterRange(const ParameterDescriptor& p, float lo, float hi, float centre);
/** By name, centre (lo + hi) / 2; ParameterNotFound when absent. */
float mapParameterRange(const ParameterList& list, const std::string& name, float lo, float hi);
/** By name with an explicit centre; ParameterNotFound when absent. */
float mapParameterRange(const ParameterList& list, const std::string& name, float lo, float hi,
                        float centre);

// ---------------------------------------------------------------------------------------
// Records the pipeline hands to effects

/** Set by whoever wants a render to stop; effects that honour it poll it between rows. */
using AbortFlag = std::atomic<bool>;

/** Per-render context shared by every effect of the render (setPrimaryInput). */
struct EffectContext {
  ImageRGBPtr reference;  // the layer's picture as it was when the layer began
  bool flag1 = false;     // flags f1..f4 of the render request
  bool flag2 = true;
  bool flag3 = true;
  bool flag4 = false;
  std::shared_ptr<AbortFlag> abortFlag;  // may be empty
};

/** Run settings handed to every effect (setSecondaryInput). */
struct EffectAdditionalSettings {
  std::shared_ptr<ImageTransformSettings> transformSettings;
  bool imageLayerOwn = false;  // true: an image layer's own settings; false: passed on
};

/** The effect's source object: the opened photo. */
struct EffectParametersContext {
  std::shared_ptr<Image> image;
};

/** The argument of Effect::Apply. input and output are allocated at the same size by the
 *  caller; the effect writes every pixel of output. */
struct EffectRenderRecord {
  ImageRGBPtr input;
  ImageRGBPtr output;
  ImageRGBPtr base;                   // a further picture of the layer, may be empty
  _Rect_int region{0, 0, 0, 0};       // rendered area in the photo's own pixels
  std::shared_ptr<Image> imageSource;  // the opened photo, may be empty
  const AbortFlag* abort = nullptr;   // the render's abort flag, or none
};

// ---------------------------------------------------------------------------------------
// Effects

/** The pure interface, in slot order. */
class IEffect {
public:
  virtual ~IEffect() = default;
  virtual void reserved1() = 0;
  /** Reads record.input, writes record.output; true on completion, failure by exception. */
  virtual bool Apply(const EffectRenderRecord& record) = 0;
  /** Same identifier and source, a copy of the parameter values. */
  virtual EffectPtr clone() const = 0;
  /** Fresh parameters at their defaults; marks the effect dirty. */
  virtual void resetParameters() = 0;
  virtual void reserved5() = 0;
  /** Stores the source and redefines the parameters at their defaults (dirty flag untouched). */
  virtual void setSource(std::shared_ptr<EffectParametersContext> source) = 0;
  /** Appends the effect's descriptors, in its fixed order. */
  virtual void defineParameters(ParameterList& list) const = 0;
  /** True when any parameter is changed from its default. */
  virtual bool isActive() const = 0;
  virtual void setSecondaryInput(std::shared_ptr<EffectAdditionalSettings> settings) = 0;
  /** Part of a rendered rectangle (output pixels) the effect computes exactly; the argument
   *  unchanged unless an effect says otherwise. */
  virtual _Rect_int getGridSize(const _Rect_int& rect) const = 0;
  /** The same on a copy of the argument. */
  virtual _Rect_int getGridSizeCopy(_Rect_int rect) const = 0;
  virtual void setPrimaryInput(std::shared_ptr<EffectContext> context) = 0;
  /** Called with an empty text right before Apply; ignored by every built-in effect. */
  virtual void beforeApply(std::string note) = 0;
};

/** Base of every effect: identifier, parameters, inputs, dirty flag, settings tree and
 *  published mask. Concrete constructors end with finishConstruction(registry key). */
class Effect : public IEffect {
public:
  ~Effect() override = default;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  void reserved1() override {}
  EffectPtr clone() const override;
  void resetParameters() override;
  void reserved5() override {}
  void setSource(std::shared_ptr<EffectParametersContext> source) override;
  bool isActive() const override;
  void setSecondaryInput(std::shared_ptr<EffectAdditionalSettings> settings) override;
  _Rect_int getGridSize(const _Rect_int& rect) const override { return rect; }
  _Rect_int getGridSizeCopy(_Rect_int rect) const override { return rect; }
  void setPrimaryInput(std::shared_ptr<EffectContext> context) override;
  void beforeApply(std::string) override {}

  /** The run wrapper of the pipeline: beforeApply(""), then Apply. */
  bool run(const EffectRenderRecord& record);

  /** The identifier (registry key). */
  std::string getName() const { return id_; }
  ParameterList getParameters() const { return parameters_; }
  const ParameterList& parameters() const { return parameters_; }
  std::shared_ptr<EffectParametersContext> getSource() const { return source_; }
  /** A list matching the definitions is taken whole (values, flags, payloads); an empty or
   *  non-matching list resets every parameter to its default. Always marks dirty. */
  void setParameters(const ParameterList& list);
  /** Same length as a fresh definition and every entry of the same definition. */
  bool matchesDefinitions(const ParameterList& list) const;

  /** The named descriptor of this effect, nullptr when none. */
  ParameterDescriptor* findParameter(const std::string& name);
  const ParameterDescriptor* findParameter(const std::string& name) const;
  /** setValue on the named parameter; false, with nothing changed, when there is none.
   *  Does not touch the dirty flag. */
  bool setParameterValue(const std::string& name, float value);
  /** setPayload on the named parameter; false when there is none. */
  bool setParameterPayload(const std::string& name, const ParameterPayload& payload);

  bool isDirty() const { return needsRender_; }
  void setDirty(bool dirty) { needsRender_ = dirty; }

  const std::shared_ptr<EffectContext>& primaryInput() const { return primaryInput_; }
  const std::shared_ptr<EffectAdditionalSettings>& secondaryInput() const { return secondaryInput_; }
  /** Optional tuning keys ("." separated); nothing in the engine fills it. */
  boost::property_tree::ptree& settings() { return settings_; }
  const boost::property_tree::ptree& settings() const { return settings_; }
  /** A mask the effect publishes for the pipeline (lens correction's coverage); may be empty. */
  const MaskImagePtr& publishedMask() const { return publishedMask_; }

protected:
  Effect() = default;
  /** Defines the parameters and sets the identifier; the last step of every constructor. */
  void finishConstruction(std::string id);

  /** Value of a parameter / mapped value; ParameterNotFound when absent. */
  float parameterValue(const std::string& name) const;
  float mapParameter(const std::string& name, float lo, float hi) const;
  float mapParameter(const std::string& name, float lo, float hi, float centre) const;

  /** Copies input into output (the same size); the whole work of an effect that changes
   *  nothing. */
  static void copyInputToOutput(const EffectRenderRecord& record);
  /** Throws EngineError(domain, ...) unless input and output are present and of one size. */
  static void requireSameSizeImages(const EffectRenderRecord& record, const char* domain);

  void setPublishedMask(MaskImagePtr mask) { publishedMask_ = std::move(mask); }

private:
  std::shared_ptr<EffectContext> primaryInput_;
  std::string id_ = "KRALEffect";
  ParameterList parameters_;
  bool needsRender_ = true;
  std::shared_ptr<EffectAdditionalSettings> secondaryInput_;
  std::shared_ptr<EffectParametersContext> source_;
  boost::property_tree::ptree settings_;
  MaskImagePtr publishedMask_;
};

/** A new reference to the effect's published mask (the lens correction's coverage mask). */
MaskImagePtr copySharedPointer(const Effect& effect);

}  // namespace xkral
