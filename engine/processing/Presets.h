#pragma once
// The four built-in effect chains and the builder that turns a chain of records into the
// effects of one adjustment layer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/Effect.h"
#include "engine/image/Image.h"

namespace xkral {

class AdjustmentLayer;

/** Record types: the effect each one creates. 0 ends a list; 7 carries two values and
 *  creates nothing. */
enum PresetRecordType : int32_t {
  kPresetEnd = 0,
  kPresetDenoise = 1,
  kPresetSaturation = 2,
  kPresetVibrance = 3,
  kPresetContrastAuto = 4,
  kPresetDynamicContrast = 5,
  kPresetFace = 6,
  kPresetUnbound = 7,
  kPresetLensCorrection = 8,
  kPresetLutMapping = 9,
};

inline constexpr int kPresetValueCount = 32;

/** One effect of a chain: its type, its values in the order of the type's parameter names,
 *  and for a LUT record (type 9, values 0 to 3) the LUT file name in the data folder. */
struct PresetRecord {
  int32_t type = kPresetEnd;
  float values[kPresetValueCount] = {};
  const char* lutFile = nullptr;
};

/** A chain: records ending with one of type 0. */
using PresetRecordList = std::vector<PresetRecord>;

// The presets by number, as the processing run chooses them.
inline constexpr int kPresetNonRawFaces = 1;
inline constexpr int kPresetNonRaw = 2;
inline constexpr int kPresetRawFaces = 3;
inline constexpr int kPresetRaw = 4;

/** Ordinary photo with faces: denoise, dynamic contrast, saturation, vibrance, contrast, face. */
PresetRecordList presetNonRawFaces();
/** Ordinary photo without faces: denoise, dynamic contrast, saturation, vibrance, contrast, 7. */
PresetRecordList presetNonRaw();
/** RAW photo with faces: dynamic contrast, saturation, vibrance, contrast, face. */
PresetRecordList presetRawFaces();
/** RAW photo without faces: denoise, 7, dynamic contrast, saturation, vibrance, contrast. */
PresetRecordList presetRaw();
/** The maker of preset 1 to 4; an empty list for any other number. */
PresetRecordList presetRecords(int preset);

/** The effect identifier of a record type; nullptr for types that create no effect. */
const char* presetEffectId(int32_t type);
/** The parameter names that a record's values set, in order (type 9: "Texture", "Amount",
 *  "Contrast", "Saturation"; empty for types without an effect). */
const std::vector<std::string>& presetParameterNames(int32_t type);

/** Creates the effect id through the registry, gives it the photo as its source and adds it
 *  to layer. Empty, with nothing added, for an identifier the registry does not know. */
EffectPtr createLayerEffect(const ImagePtr& source, const std::shared_ptr<AdjustmentLayer>& layer,
                            const std::string& id);

/** Sets the parameter named name of effect (clamped to its range); a name the effect does
 *  not define is skipped. While eye enlargement is switched on, "Enlarge Eyes" becomes 40. */
void setEffectParameter(const EffectPtr& effect, const std::string& name, float value);

/** The record's effect with the record's values and the photo as its source, in no layer;
 *  empty when the type creates no effect or the registry does not know it. */
EffectPtr createPresetEffect(const ImagePtr& source, const PresetRecord& record);

/** Adds the record's effect to layer with the record's values; false when the type creates
 *  no effect or the registry does not know it. */
bool addPresetEffect(const ImagePtr& source, const std::shared_ptr<AdjustmentLayer>& layer,
                     const PresetRecord& record);

/** addPresetEffect for every record up to the type-0 end or the end of the list (a record
 *  that attaches nothing does not stop the walk). */
void applyPresetRecords(const ImagePtr& source, const std::shared_ptr<AdjustmentLayer>& layer,
                        const PresetRecordList& records);

}  // namespace xkral
