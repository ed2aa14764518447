// engine/effects/EffectRegistry.cpp: the registry of the built-in effects.
#include "engine/effects/EffectRegistry.h"

namespace xkral {

// Defined by XKRAL_REGISTER_EFFECT in each effect's own file.
void registerEffect_ContrastAutoEffect(EffectRegistry&);
void registerEffect_DenoiseLaplacianEffect(EffectRegistry&);
void registerEffect_FaceEffect(EffectRegistry&);
void registerEffect_HighlightsEffect(EffectRegistry&);
void registerEffect_TarselDynamicContrastEffect(EffectRegistry&);
void registerEffect_SaturationEffect(EffectRegistry&);
void registerEffect_VibranceEffect(EffectRegistry&);
void registerEffect_LensCorrectionEffect(EffectRegistry&);
void registerEffect_LUTMappingEffect(EffectRegistry&);

EffectRegistry::EffectRegistry() { registerBuiltinEffects(); }

EffectRegistry& EffectRegistry::instance() {
  static EffectRegistry registry;
  return registry;
}

void EffectRegistry::registerBuiltinEffects() {
  registerEffect_ContrastAutoEffect(*this);
  registerEffect_DenoiseLaplacianEffect(*this);
  registerEffect_FaceEffect(*this);
  registerEffect_HighlightsEffect(*this);
  registerEffect_TarselDynamicContrastEffect(*this);
  registerEffect_SaturationEffect(*this);
  registerEffect_VibranceEffect(*this);
  registerEffect_LensCorrectionEffect(*this);
  registerEffect_LUTMappingEffect(*this);
}

void EffectRegistry::add(const std::string& id, Creator creator) {
  if (creators_.find(id) == creators_.end()) order_.push_back(id);
  creators_[id] = std::move(creator);
}

EffectPtr EffectRegistry::createEffect(const std::string& id, std::shared_ptr<EffectParametersContext> source) const {
  const auto it = creators_.find(id);
  if (it == creators_.end()) return nullptr;
  EffectPtr effect = it->second();
  if (effect && source) effect->setSource(std::move(source));
  return effect;
}

std::vector<std::string> EffectRegistry::registeredEffectIds() const { return order_; }

bool EffectRegistry::isRegistered(const std::string& id) const { return creators_.count(id) != 0; }

std::vector<std::string> registeredEffectIds() { return EffectRegistry::instance().registeredEffectIds(); }

}  // namespace xkral
