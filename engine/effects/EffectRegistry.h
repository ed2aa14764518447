// engine/effects/EffectRegistry.h: effects by identifier.
//
// The pipeline never names an effect class; it asks the registry for "KRALFaceEffect". Each
// effect file registers itself with one XKRAL_REGISTER_EFFECT line, which defines that
// file's registration function; the registry calls every one of them when it is first
// built, so the effects are linked in from a static library without whole-archive.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/Effect.h"

namespace xkral {

class EffectRegistry {
public:
  using Creator = std::function<EffectPtr()>;

  /** The process-wide registry, built on first use (thread-safe), read-only afterwards. */
  static EffectRegistry& instance();

  /** A new effect for exactly this identifier (case-sensitive), with setSource(source)
   *  called when source is not empty; an empty pointer for an unknown identifier. A failing
   *  creator's exception reaches the caller. */
  EffectPtr createEffect(const std::string& id, std::shared_ptr<EffectParametersContext> source = {}) const;

  /** The identifiers in registration order. */
  std::vector<std::string> registeredEffectIds() const;
  bool isRegistered(const std::string& id) const;

  /** Adds or replaces an entry. Used by the registration functions while the registry is
   *  built; not safe against concurrent createEffect. */
  void add(const std::string& id, Creator creator);

private:
  EffectRegistry();
  void registerBuiltinEffects();

  std::map<std::string, Creator> creators_;
  std::vector<std::string> order_;
};

/** EffectRegistry::instance().registeredEffectIds(). */
std::vector<std::string> registeredEffectIds();

}  // namespace xkral

/** Defines the registration function of an effect class; one line at the end of its file. */
#define XKRAL_REGISTER_EFFECT(IdText, Class)                                                   \
  void registerEffect_##Class(::xkral::EffectRegistry& registry) {                             \
    registry.add(IdText, [] { return ::xkral::EffectPtr(std::make_shared<Class>()); });        \
  }
