#pragma once
// Per-photo lens correction as the lens-correction effect sees it.

namespace xkral {

class LensCorrection {
public:
  virtual ~LensCorrection() = default;
  /** Replaces (x, y), a position of the corrected picture, by the position of the captured
   *  picture whose value belongs there; scale is the caller's zoom (1 for none). */
  virtual void mapPoint(float& x, float& y, float scale) const = 0;
  virtual bool hasChromaticAberration() const = 0;
  /** Does nothing; kept for the interface's shape. */
  virtual void reservedOperation() const = 0;
  /** The factor that undoes the vignetting at (x, y); 1 at the optical centre. */
  virtual float vignetteGain(float x, float y) const = 0;
};

}  // namespace xkral
