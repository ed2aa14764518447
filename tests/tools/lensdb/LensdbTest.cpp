// The conversion of lensfun's calibrations: fits that follow lensfun's own formulas, and
// entries that the engine's lookup finds.
#include <gtest/gtest.h>

#include <cmath>

#include "LensDatabaseBuilder.h"
#include "LensfunFit.h"
#include "engine/camera/lens/LensProfileDatabase.h"
#include "engine/filters/ByteReader.h"

using namespace lensdb;

namespace {

// Our model's captured radius for corrected radius u (units of half the short side).
double ours(const Radial& r, double u) {
  const double s = u * u;
  return u * (1.0 + r.k1 * s + r.k2 * s * s + r.k3 * s * s * s);
}

// Largest difference between our model and lensfun's over the radii of a 3:2 frame, in
// pixels of a 24 MP frame (half short side 2000 px).
double worstPx(const Radial& r, const std::function<double(double)>& lensfun) {
  double worst = 0;
  for (double u = 0; u <= std::hypot(1.5, 1.0); u += 0.01) worst = std::max(worst, std::fabs(ours(r, u) - lensfun(u)));
  return worst * 2000.0;
}

}  // namespace

TEST(LensfunFit, DistortionModelsFollowLensfunUpToAZoom) {
  const Frame frame{1.5};
  EXPECT_NEAR(frame.halfShortPixels24MP(), 2000.0, 1e-9);

  struct Case {
    const char* name;
    Distortion d;
    double maxPx;  // what the fit may leave
  };
  Distortion poly5{Distortion::Poly5, 24, 0.02, -0.005};
  Distortion poly3{Distortion::Poly3, 24, -0.03};
  Distortion ptlens{Distortion::PTLens, 24, 0, 0, 0.017263, -0.049244, 0.0};  // EF 24-105 at 24 mm
  Distortion ptlensC{Distortion::PTLens, 10, 0, 0, 0.01, -0.03, 0.01};
  for (const Case& c : {Case{"poly5", poly5, 1e-3}, Case{"poly3", poly3, 1e-3}, Case{"ptlens", ptlens, 1.0},
                        Case{"ptlens with c", ptlensC, 1.0}}) {
    SCOPED_TRACE(c.name);
    const Radial r = fitDistortion(c.d, frame);
    EXPECT_DOUBLE_EQ(r.f, 1.0 / 3.0);  // half the short side of 3:2, in longer sides
    const double s0 = fittedZoom(c.d, frame);
    const double err = worstPx(r, [&](double u) { return s0 * u * c.d.factor(s0 * u); });
    EXPECT_LE(err, c.maxPx);
    EXPECT_NEAR(r.errorPx, err, 0.05 * err + 1e-3);  // the reported error is the real one
  }
  // poly5 and poly3 are carried exactly: poly5 as it is, poly3 with its zoom folded into k1.
  const Radial r5 = fitDistortion(poly5, frame);
  EXPECT_NEAR(r5.k1, 0.02, 1e-9);
  EXPECT_NEAR(r5.k2, -0.005, 1e-9);
  EXPECT_NEAR(fitDistortion(poly3, frame).k1, -0.03 / std::pow(1.03, 3), 1e-9);
}

TEST(LensfunFit, TcaChannelsSitOnTheDistortion) {
  const Frame frame{1.5};
  const Distortion d{Distortion::Poly5, 50, 0.01, 0.0};
  Tca t;
  t.vr = 1.0004;  // linear red scale
  t.br = -0.0000336;
  t.vb = 0.9998;
  const Radial red = fitChannel(d, t, true, frame);
  const Radial blue = fitChannel(d, t, false, frame);
  const auto lf = [&](double u, bool isRed) {
    const double g = u * d.factor(u);
    return g * t.factor(g, isRed);
  };
  EXPECT_LE(worstPx(red, [&](double u) { return lf(u, true); }), red.errorPx + 1e-6);
  EXPECT_LE(worstPx(blue, [&](double u) { return lf(u, false); }), blue.errorPx + 1e-6);
  EXPECT_LT(red.errorPx, 1.0);
  // Red is drawn outwards against green at the frame's edge.
  EXPECT_GT(ours(red, 1.5), ours(fitDistortion(d, frame), 1.5));
}

TEST(LensfunFit, FisheyeProjectionsOntoTheAngleModel) {
  const Frame frame{1.5};
  // An ideal equidistant fisheye is the angle model itself; an equisolid one is close to it.
  const Radial fish = fitFisheye(std::nullopt, Projection::Fisheye, 8.0, 1.0, frame);
  EXPECT_NEAR(fish.k1, 0.0, 1e-9);
  EXPECT_NEAR(fish.k2, 0.0, 1e-9);
  EXPECT_NEAR(fish.f, 8.0 / 36.0, 1e-4);
  const Radial solid = fitFisheye(std::nullopt, Projection::Equisolid, 8.0, 1.0, frame);
  EXPECT_NEAR(solid.k1, -1.0 / 24.0, 2e-3);  // 2 sin(t/2) = t (1 - t^2/24 + ...)
  EXPECT_LT(solid.errorPx, 2.0);
}

TEST(LensfunFit, AspectTexts) {
  for (auto [text, want] : {std::pair<const char*, double>{"3:2", 1.5}, {"4:3", 4.0 / 3.0}, {"2:3", 1.5},
                            {"1.78", 1.78}, {"", 1.5}, {"x", 1.5}, {"3:0", 1.5}})
    EXPECT_DOUBLE_EQ(parseAspect(text), want) << text;
}

TEST(LensDatabaseBuilder, EntriesTheLookupFinds) {
  const std::string xml = R"(<lensdatabase version="1">
  <mount><name>Canon EF</name></mount>
  <camera><maker>Canon</maker><model>Canon PowerShot G12</model><model lang="en">PowerShot G12</model>
          <mount>canonG12</mount><cropfactor>4.6</cropfactor></camera>
  <lens><maker>Canon</maker><model>Canon EF 24-105mm f/4L IS USM</model><mount>Canon EF</mount>
        <cropfactor>1.611</cropfactor>
        <calibration><distortion model="ptlens" focal="24" a="0.005" b="-0.02" c="0"/></calibration></lens>
  <lens><maker>Canon</maker><model>Canon EF 24-105mm f/4L IS USM</model><mount>Canon EF</mount>
        <cropfactor>1</cropfactor>
        <calibration><distortion model="ptlens" focal="24" a="0.017" b="-0.049" c="0"/>
          <tca model="poly3" focal="24" br="-0.0000336" vr="1.0011673" bb="-0.0000857" vb="1.0001820"/>
          <vignetting model="pa" focal="24" aperture="4" distance="0.45" k1="-0.4" k2="0" k3="0"/>
          <vignetting model="pa" focal="24" aperture="4" distance="1000" k1="-0.5" k2="0" k3="0"/>
        </calibration></lens>
  <lens><maker>Sigma</maker><model>17-70mm f/2.8-4 DC Macro OS HSM</model><mount>Canon EF</mount>
        <calibration><distortion model="poly3" focal="17" k1="-0.02"/></calibration></lens>
  <lens><maker>Samyang</maker><model>Samyang 8mm f/3.5 Fish-Eye CS</model><mount>Canon EF</mount>
        <type>stereographic</type><cropfactor>1.5</cropfactor>
        <calibration><distortion model="poly3" focal="8" k1="0.01"/></calibration></lens>
  <lens><maker>Nobody</maker><model>Pano</model><mount>Canon EF</mount><type>panoramic</type>
        <calibration><distortion model="poly3" focal="8" k1="0.01"/></calibration></lens>
  <lens><maker>Canon</maker><model>Canon PowerShot G12 (Standard)</model><model lang="en">fixed lens</model>
        <mount>canonG12</mount><cropfactor>4.6</cropfactor><aspect-ratio>4:3</aspect-ratio>
        <calibration><distortion model="ptlens" focal="6.1" a="0.01" b="-0.03" c="0"/></calibration></lens>
</lensdatabase>)";
  const BuildResult built = buildEntries({xml, "<not xml"});
  EXPECT_EQ(built.lenses, 4);   // the EF zoom once, Sigma, Samyang, the G12's lens
  EXPECT_EQ(built.cameras, 1);  // the G12
  EXPECT_EQ(built.skipped, 1);  // the panoramic lens

  const std::vector<uint8_t> bytes = serialise(built.entries);
  xkral::ByteReader reader;
  reader.reserve(bytes.size());
  std::copy(bytes.begin(), bytes.end(), reader.data);
  reader.size = bytes.size();
  xkral::LensProfileDatabase db;
  db.parse(reader);
  EXPECT_EQ(db.size(), built.entries.size());

  // The 6D's own names: LibRaw's lens model without the maker, Exiv2's name with it.
  const auto zoom = db.findProfile("Canon", "Canon EOS 6D", "", "EF24-105mm f/4L IS USM", "", -1);
  ASSERT_TRUE(zoom);
  EXPECT_FLOAT_EQ(zoom->cropFactor, 1.0f);  // the full-frame calibration, with TCA and vignetting
  EXPECT_EQ(zoom, db.findProfile("Canon", "Canon EOS 6D", "Canon", "", "Canon EF 24-105mm f/4L IS USM", -1));
  ASSERT_EQ(zoom->records.size(), 2u);  // distortion and CA at 24 mm; one vignette record
  EXPECT_NE(zoom->records[0]->ca[1].k1, 0.0f);
  EXPECT_FLOAT_EQ(zoom->records[1]->vignette.k1, -0.5f);  // the far focus distance
  EXPECT_FLOAT_EQ(zoom->records[1]->vignette.fx, float(0.5 * std::sqrt(1.0 + 1.0 / 2.25)));

  EXPECT_TRUE(db.findProfile("Canon", "EOS 80D", "", "", "Sigma 17-70mm f/2.8-4 DC Macro OS HSM", -1));
  const auto fisheye = db.findProfile("Canon", "EOS 80D", "", "", "Samyang 8mm f/3.5 Fish-Eye CS", -1);
  ASSERT_TRUE(fisheye);
  EXPECT_TRUE(fisheye->fisheye);
  EXPECT_FALSE(db.findProfile("Canon", "EOS 80D", "", "", "Pano", -1));

  // A compact reports no lens: its make and model are the lens name.
  const auto g12 = db.findProfile("Canon", "PowerShot G12", "", "", "", -1);
  ASSERT_TRUE(g12);
  EXPECT_FLOAT_EQ(g12->records[0]->distortion.fx, 0.375f);  // half the short side of 4:3
}
