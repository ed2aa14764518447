// Colour comparison helpers.
#include "RawColourCompare.h"

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rawtest {

namespace {

struct Lab {
  double L, a, b;
};

double toLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

Lab linearToLab(double r, double g, double b) {
  // Each row is divided by the sum of its factors (1 for Y), so equal r, g and b give X = Y = Z
  // and a colour with a = b = 0.
  const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  // The straight piece meets the cube root at 216/24389, where both give 24/116, and it makes
  // black come out as L = 0.
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(X), fy = f(Y), fz = f(Z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double deltaE2000(const Lab& p, const Lab& q) {
  const double pi = 3.14159265358979323846;
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cm = (c1 + c2) / 2;
  // Near grey g approaches 0.5 and stretches a by half; at high chroma it fades to 0 and leaves a
  // as it was.
  const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double C1 = std::hypot(a1, p.b), C2 = std::hypot(a2, q.b);
  auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = std::atan2(b, a) * 180 / pi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dL = q.L - p.L, dC = C2 - C1;
  double dh = 0;
  // Takes the short way round the circle: from 350 to 10 degrees, -340 becomes 20. A colour
  // without chroma has no hue, so the difference stays 0.
  if (C1 * C2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(C1 * C2) * std::sin(dh * pi / 360);
  const double Lm = (p.L + q.L) / 2, Cm = (C1 + C2) / 2;
  double hm = h1 + h2;
  // The mean hue has to lie on the short side between the two: 350 and 4 sum to 354, and 714 / 2
  // gives 357, not 177. With one colour grey the sum already is the other's hue, since hue()
  // returns 0 for grey.
  if (C1 * C2 != 0) {
    if (std::fabs(h1 - h2) > 180) hm += (h1 + h2 < 360) ? 360 : -360;
    hm /= 2;
  }
  const double T = 1 - 0.17 * std::cos((hm - 30) * pi / 180) + 0.24 * std::cos(2 * hm * pi / 180) +
                   0.32 * std::cos((3 * hm + 6) * pi / 180) - 0.20 * std::cos((4 * hm - 63) * pi / 180);
  const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double Rc = 2 * std::sqrt(std::pow(Cm, 7) / (std::pow(Cm, 7) + std::pow(25.0, 7)));
  const double Sl = 1 + 0.015 * std::pow(Lm - 50, 2) / std::sqrt(20 + std::pow(Lm - 50, 2));
  const double Sc = 1 + 0.045 * Cm, Sh = 1 + 0.015 * Cm * T;
  const double Rt = -std::sin(2 * dTheta * pi / 180) * Rc;
  return std::sqrt(std::pow(dL / Sl, 2) + std::pow(dC / Sc, 2) + std::pow(dH / Sh, 2) + Rt * (dC / Sc) * (dH / Sh));
}

// Mean linear colour of every cell of a w x h grid.
std::vector<std::array<double, 3>> grid(const xkral::ImageRGB& image, int w, int h) {
  std::vector<std::array<double, 3>> cells(std::size_t(w) * h, {0, 0, 0});
  std::vector<int> counts(cells.size(), 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Integer division sends x = 999 of 1000 to column 95 of 96, so a column never reaches w,
      // nor a row h.
      const std::size_t c = std::size_t(y * h / image.height) * w + std::size_t(x * w / image.width);
      const auto& p = image.at(x, y);
      cells[c][0] += toLinear(std::clamp(double(p.r), 0.0, 1.0));
      cells[c][1] += toLinear(std::clamp(double(p.g), 0.0, 1.0));
      cells[c][2] += toLinear(std::clamp(double(p.b), 0.0, 1.0));
      ++counts[c];
    }
  // An image smaller than the grid leaves cells without pixels; they stay black instead of
  // becoming NaN.
  for (std::size_t i = 0; i < cells.size(); ++i)
    for (double& v : cells[i]) v /= std::max(1, counts[i]);
  return cells;
}

// Clips just as compareColours does after applying the gain, and never falls as the gain rises,
// which the bisection there relies on.
double meanLightness(const std::vector<std::array<double, 3>>& cells, double gain) {
  double sum = 0;
  for (const auto& c : cells)
    sum += linearToLab(std::min(1.0, c[0] * gain), std::min(1.0, c[1] * gain), std::min(1.0, c[2] * gain)).L;
  return sum / double(cells.size());
}

}  // namespace

bool runProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1), dup2(devnull, 2);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers inherited
    // from the parent, and 127 makes the parent return false.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ColourFigures compareColours(const xkral::ImageRGB& engine, const xkral::ImageRGB& reference, int width) {
  const int height = std::max(1, width * reference.height / reference.width);
  const auto e = grid(engine, width, height), r = grid(reference, width, height);
  const double target = meanLightness(r, 1.0);
  // Searches four stops either way; the geometric mean halves the range in stops, starting at a
  // gain of 1. A target out of reach leaves the gain at the nearer limit.
  double lo = 1.0 / 16, hi = 16;
  for (int i = 0; i < 60; ++i) {
    const double mid = std::sqrt(lo * hi);
    (meanLightness(e, mid) < target ? lo : hi) = mid;
  }
  const double gain = std::sqrt(lo * hi);
  std::vector<double> deltas;
  ColourFigures figures;
  double hueSum = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const Lab a = linearToLab(std::min(1.0, e[i][0] * gain), std::min(1.0, e[i][1] * gain), std::min(1.0, e[i][2] * gain));
    const Lab b = linearToLab(r[i][0], r[i][1], r[i][2]);
    deltas.push_back(deltaE2000(a, b));
    if (std::hypot(b.a, b.b) > 20) {
      double dh = std::fabs(std::atan2(a.b, a.a) - std::atan2(b.b, b.a)) * 180 / 3.14159265358979323846;
      // 175 and -175 degrees differ by 350 as computed, but by 10 on the circle.
      if (dh > 180) dh = 360 - dh;
      hueSum += dh;
      ++figures.saturatedCells;
    }
  }
  std::nth_element(deltas.begin(), deltas.begin() + deltas.size() / 2, deltas.end());
  figures.medianDeltaE = deltas[deltas.size() / 2];
  // A 0 can also mean that no cell was saturated, so saturatedCells has to be read with it.
  figures.meanHueDifference = figures.saturatedCells ? hueSum / figures.saturatedCells : 0;
  return figures;
}

// Each call writes the same reference.tiff in scratchDir, so calls that share a directory must not
// overlap.
xkral::ImageRGBPtr librawReference(const std::string& path, const std::string& scratchDir) {
  const std::string out = scratchDir + "/reference.tiff";
  if (!runProgram({"dcraw_emu", "-w", "-o", "1", "-T", "-Z", out, path})) return nullptr;
  Magick::Image image;
  try {
    image.read(out);
  } catch (...) {
    return nullptr;
  }
  const int w = int(image.columns()), h = int(image.rows());
  auto result = xkral::ImageRGB::create(_Size_int{w, h}, xkral::kColourSpaceSRGB);
  std::vector<float> pixels(std::size_t(w) * h * 3);
  image.write(0, 0, std::size_t(w), std::size_t(h), "RGB", Magick::FloatPixel, pixels.data());
  // Copies through the first channel of the first pixel, which relies on pixels being three packed
  // floats in r, g, b order without row padding.
  std::copy(pixels.begin(), pixels.end(), &result->data[0].r);
  return result;
}

}  // namespace rawtest
