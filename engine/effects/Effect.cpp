// engine/effects/Effect.cpp: parameter rules and the base of every effect.
#include "engine/effects/Effect.h"

#include <algorithm>

#include "engine/effects/EffectRegistry.h"

namespace xkral {

// ---------------------------------------------------------------------------------------
// ParameterDescriptor

ParameterDescriptor::ParameterDescriptor(std::string name_, float minimum_, float maximum_, float defaultValue_,
                                         bool flagged_, std::function<void()> onChange_)
    : onChange(std::move(onChange_)),
      name(std::move(name_)),
      minimum(minimum_),
      maximum(maximum_),
      defaultValue(defaultValue_),
      value(defaultValue_),
      changed(false),
      flagged(flagged_) {}

bool ParameterDescriptor::setValue(float x) {
  const float before = value;
  // max() first: a NaN argument ends up as the minimum, never in the value.
  const float v = std::min(maximum, std::max(minimum, x));
  if (v == defaultValue && payload == defaultPayload) {
    value = defaultValue;
    changed = false;
  } else {
    value = v;
    changed = true;
  }
  return value != before;
}

bool ParameterDescriptor::setPayload(const ParameterPayload& p) {
  if (p == defaultPayload && value == defaultValue) {
    changed = false;
    payload = defaultPayload;
  } else {
    changed = true;
    payload = p;
  }
  return changed;
}

bool ParameterDescriptor::sameDefinition(const ParameterDescriptor& other) const {
  return name == other.name && minimum == other.minimum && maximum == other.maximum &&
         defaultValue == other.defaultValue && defaultPayload == other.defaultPayload;
}

void appendParameters(ParameterList& list, const ParameterSpec* specs, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const ParameterSpec& s = specs[i];
    list.emplace_back(s.name, s.minimum, s.maximum, s.defaultValue, s.flagged);
  }
}

// ---------------------------------------------------------------------------------------
// Lookups

const ParameterDescriptor* findParameter(const ParameterList& list, const std::string& name) {
  for (const auto& p : list)
    if (p.name == name) return &p;
  return nullptr;
}

ParameterDescriptor* findParameter(ParameterList& list, const std::string& name) {
  for (auto& p : list)
    if (p.name == name) return &p;
  return nullptr;
}

float getParameterValue(const ParameterList& list, const std::string& name) {
  const ParameterDescriptor* p = findParameter(list, name);
  if (!p) throw ParameterNotFound(name);
  return p->value;
}

float mapParameterRange(const ParameterDescriptor& p, float lo, float hi, float centre) {
  const float mid = (p.minimum + p.maximum) * 0.5f;
  // A parameter without a range has only its centre.
  if (!(p.maximum > p.minimum)) return centre;
  if (p.value >= mid) return centre + (hi - centre) / (p.maximum - mid) * (p.value - mid);
  return lo + (centre - lo) / (mid - p.minimum) * (p.value - p.minimum);
}

float mapParameterRange(const ParameterList& list, const std::string& name, float lo, float hi) {
  return mapParameterRange(list, name, lo, hi, (lo + hi) * 0.5f);
}

float mapParameterRange(const ParameterList& list, const std::string& name, float lo, float hi, float centre) {
  const ParameterDescriptor* p = findParameter(list, name);
  if (!p) throw ParameterNotFound(name);
  return mapParameterRange(*p, lo, hi, centre);
}

// ---------------------------------------------------------------------------------------
// Effect

void Effect::finishConstruction(std::string id) {
  resetParameters();
  id_ = std::move(id);
}

EffectPtr Effect::clone() const {
  EffectPtr copy = EffectRegistry::instance().createEffect(id_, source_);
  if (!copy) throw EngineError("effects", "cannot clone unregistered effect \"" + id_ + "\"");
  copy->setParameters(parameters_);
  return copy;
}

void Effect::resetParameters() {
  ParameterList fresh;
  defineParameters(fresh);
  parameters_ = std::move(fresh);
  needsRender_ = true;
}

void Effect::setSource(std::shared_ptr<EffectParametersContext> source) {
  source_ = std::move(source);
  ParameterList fresh;
  defineParameters(fresh);
  parameters_ = std::move(fresh);
}

bool Effect::isActive() const {
  return std::any_of(parameters_.begin(), parameters_.end(), [](const ParameterDescriptor& p) { return p.changed; });
}

void Effect::setSecondaryInput(std::shared_ptr<EffectAdditionalSettings> settings) {
  secondaryInput_ = std::move(settings);
}

void Effect::setPrimaryInput(std::shared_ptr<EffectContext> context) { primaryInput_ = std::move(context); }

bool Effect::run(const EffectRenderRecord& record) {
  beforeApply(std::string());
  // Read for parity with the tuning keys of the effects; no effect uses it.
  (void)settings_.get<bool>("disable_parallel_processing", false);
  return Apply(record);
}

void Effect::setParameters(const ParameterList& list) {
  if (!list.empty() && matchesDefinitions(list))
    parameters_ = list;
  else
    resetParameters();
  needsRender_ = true;
}

bool Effect::matchesDefinitions(const ParameterList& list) const {
  ParameterList fresh;
  defineParameters(fresh);
  if (list.size() != fresh.size() || parameters_.size() != list.size()) return false;
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (!parameters_[i].sameDefinition(list[i])) return false;
  return true;
}

ParameterDescriptor* Effect::findParameter(const std::string& name) { return xkral::findParameter(parameters_, name); }

const ParameterDescriptor* Effect::findParameter(const std::string& name) const {
  return xkral::findParameter(parameters_, name);
}

bool Effect::setParameterValue(const std::string& name, float value) {
  ParameterDescriptor* p = findParameter(name);
  if (!p) return false;
  p->setValue(value);
  return true;
}

bool Effect::setParameterPayload(const std::string& name, const ParameterPayload& payload) {
  ParameterDescriptor* p = findParameter(name);
  if (!p) return false;
  p->setPayload(payload);
  return true;
}

float Effect::parameterValue(const std::string& name) const { return getParameterValue(parameters_, name); }

float Effect::mapParameter(const std::string& name, float lo, float hi) const {
  return mapParameterRange(parameters_, name, lo, hi);
}

float Effect::mapParameter(const std::string& name, float lo, float hi, float centre) const {
  return mapParameterRange(parameters_, name, lo, hi, centre);
}

void Effect::requireSameSizeImages(const EffectRenderRecord& record, const char* domain) {
  if (!record.input || !record.output) throw EngineError(domain, "render record without input or output image");
  if (!sameSize(record.input->size(), record.output->size()))
    throw EngineError(domain, "input and output images differ in size");
}

void Effect::copyInputToOutput(const EffectRenderRecord& record) {
  ImageRGBPtr out = record.output;
  record.input->copyTo(out, kWholeImage);
}

MaskImagePtr copySharedPointer(const Effect& effect) { return effect.publishedMask(); }

}  // namespace xkral
