#pragma once
// One-dimensional functions of the camera colour model, in double precision: the base with a
// general inverse, identity, exposure tone, chaining, sRGB encoding, a 4096-interval table and
// a cubic spline solver for profile tone curves.
#include <cstdint>
#include <vector>

namespace xkral {

class dng_1d_function {
public:
  virtual ~dng_1d_function() = default;
  virtual bool IsIdentity() const { return false; }
  virtual double Evaluate(double x) const = 0;
  /** The x in 0..1 with Evaluate(x) = y: a secant search from 0 and 1, each estimate kept in
   *  0..1, at most 30 steps, ending when two successive values differ by less than 1e-10. */
  virtual double EvaluateInverse(double y) const;
};

class dng_1d_identity : public dng_1d_function {
public:
  bool IsIdentity() const override { return true; }
  double Evaluate(double x) const override { return x; }
  double EvaluateInverse(double y) const override { return y; }
  static const dng_1d_function& Get();
};

/** Exposure for e stops below 0: slope 2^e up to 0.25, then a quadratic that meets 1 at 1 with
 *  a continuous slope. The identity for e >= 0 (its inverse then limits to 0..1). */
class dng_function_exposure_tone : public dng_1d_function {
public:
  explicit dng_function_exposure_tone(double exposure);
  bool IsIdentity() const override { return isIdentity_; }
  double Evaluate(double x) const override;

private:
  bool isIdentity_;
  double slope_ = 1.0;
  double a_ = 0.0, b_ = 0.0, c_ = 0.0;  // (a x + b) x + c above 0.25
};

/** function2 after function1: the value at x is function2(function1(x) limited to 0..1). Both
 *  functions must outlive the chain. */
class dng_1d_concatenate : public dng_1d_function {
public:
  dng_1d_concatenate(const dng_1d_function& function1, const dng_1d_function& function2)
      : function1_(function1), function2_(function2) {}
  bool IsIdentity() const override { return function1_.IsIdentity() && function2_.IsIdentity(); }
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

private:
  const dng_1d_function& function1_;
  const dng_1d_function& function2_;
};

/** The inverse of a function as a function of its own (it must outlive this object). */
class dng_1d_inverse : public dng_1d_function {
public:
  explicit dng_1d_inverse(const dng_1d_function& function) : function_(function) {}
  bool IsIdentity() const override { return function_.IsIdentity(); }
  double Evaluate(double x) const override { return function_.EvaluateInverse(x); }
  double EvaluateInverse(double y) const override { return function_.Evaluate(y); }

private:
  const dng_1d_function& function_;
};

/** sRGB encoding (linear to display values), with its exact inverse. */
class dng_function_GammaEncode_sRGB : public dng_1d_function {
public:
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;
};

/** A function sampled at 4096 intervals: 4098 single-precision entries, entry i the value at
 *  i / 4096 and entry 4097 a copy of entry 4096, so arguments just above 1 still have a right
 *  neighbour. */
class dng_1d_table {
public:
  static constexpr uint32_t kTableDivisions = 4096;

  void Initialize(const dng_1d_function& function);
  bool IsEmpty() const { return table_.empty(); }
  const std::vector<float>& Table() const { return table_; }

  /** y = 4096 x, i its integer part, linear interpolation between entries i and i + 1 with no
   *  limit on the fraction; i itself is kept in the table, so any x is safe. */
  float Interpolate(float x) const;

private:
  std::vector<float> table_;
};

/** Cubic spline through the points added in increasing x: natural ends, except that the
 *  slopes at the two ends may be fixed. Below the first point it gives the first value, above
 *  the last the last value; one point gives a constant, two a straight line. */
class dng_spline_solver : public dng_1d_function {
public:
  void Reset();
  void Add(double x, double y);
  /** Fixed end slopes; call before Solve. */
  void SetEndSlopes(double startSlope, double endSlope);
  void Solve();
  double Evaluate(double x) const override;

  uint32_t Count() const { return static_cast<uint32_t>(X_.size()); }

private:
  std::vector<double> X_, Y_, S_;  // S_: second derivatives at the points
  bool fixedEnds_ = false;
  double startSlope_ = 0.0, endSlope_ = 0.0;
};

}  // namespace xkral
