// lensfun's lenses and fixed-lens cameras as lens-database entries.
#include "LensDatabaseBuilder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include <pugixml.hpp>

#include "LensfunFit.h"
#include "engine/camera/CamerasProfiles.h"
#include "engine/core/TextHelpers.h"

namespace lensdb {
namespace {

// Turns lensfun's XML into database entries and packs them into bytes. buildEntries() reads all
// texts before it sorts anything, because a lens counts as fixed only if no text declares its
// mount. It then picks one lens per name or per fixed mount, has recordsOf() fit the models and
// makeEntry() hash the names. Interchangeable lenses are entered before fixed-lens cameras, and
// the first entry under a name wins. Fit errors and counts gather in the same BuildResult, while
// serialise() is a separate last step.
struct Camera {
  std::string maker, model, shortModel, mount;
};

// One lens element as read, before any fitting. The defaults for crop and aspect match what
// readLens() falls back to, a crop factor of 1 and a 3:2 frame.
struct Lens {
  std::string maker, model, shortModel, type;
  std::vector<std::string> mounts;
  double crop = 1.0, aspect = 1.5;
  std::vector<Distortion> distortion;
  std::vector<Tca> tca;
  std::vector<Vignetting> vignetting;
  // The number of measured points of all three kinds. Zero drops the lens, and among lenses of one
  // name the highest number wins.
  std::size_t calibrations() const { return distortion.size() + tca.size() + vignetting.size(); }
};

// Works on its own copy because the normaliser changes the text in place. The result serves both
// for comparing names and as input to the hashes, so two spellings that normalise alike count as
// one name.
std::string normalised(std::string s) {
  xkral::normalizeNameNoDashes(s);
  return s;
}

// Takes the first child without a lang attribute and so passes over translated names. Returns an
// empty text if there is none.
std::string plainChild(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node c : node.children(name))
    if (!c.attribute("lang")) return c.text().as_string();
  return {};
}

// A child without the attribute reads as an empty language and so does not match "en".
std::string langChild(const pugi::xml_node& node, const char* name, const char* lang) {
  for (pugi::xml_node c : node.children(name))
    if (std::strcmp(c.attribute("lang").as_string(), lang) == 0) return c.text().as_string();
  return {};
}

// The fallback covers a missing attribute only. One that is present but not a number reads as 0.
double attr(const pugi::xml_node& n, const char* name, double fallback = 0.0) {
  return n.attribute(name) ? n.attribute(name).as_double(fallback) : fallback;
}

Lens readLens(const pugi::xml_node& node) {
  Lens l;
  l.maker = plainChild(node, "maker");
  l.model = plainChild(node, "model");
  l.shortModel = langChild(node, "model", "en");
  l.type = node.child("type").text().as_string("rectilinear");
  for (pugi::xml_node m : node.children("mount")) l.mounts.push_back(m.text().as_string());
  l.crop = node.child("cropfactor").text().as_double(1.0);
  // Written as a negation so that it catches not a number as well as zero and negative values.
  if (!(l.crop > 0)) l.crop = 1.0;
  l.aspect = parseAspect(node.child("aspect-ratio").text().as_string("3:2"));
  const pugi::xml_node cal = node.child("calibration");
  for (pugi::xml_node d : cal.children("distortion")) {
    Distortion x;
    x.focal = attr(d, "focal");
    const std::string model = d.attribute("model").as_string();
    if (model == "poly3") {
      x.kind = Distortion::Poly3;
      x.k1 = attr(d, "k1");
    } else if (model == "poly5") {
      x.kind = Distortion::Poly5;
      x.k1 = attr(d, "k1");
      x.k2 = attr(d, "k2");
    } else if (model == "ptlens") {
      x.kind = Distortion::PTLens;
      x.a = attr(d, "a");
      x.b = attr(d, "b");
      x.c = attr(d, "c");
    } else {
      // A point with an unknown model is left out, while the other points of the lens are still
      // used.
      continue;
    }
    // The focal length is what the records are grouped by. A missing one reads as 0, so this test
    // drops such points as well.
    if (x.focal > 0) l.distortion.push_back(x);
  }
  for (pugi::xml_node t : cal.children("tca")) {
    Tca x;
    x.focal = attr(t, "focal");
    const std::string model = t.attribute("model").as_string();
    if (model == "linear") {
      // The linear model has a single factor per channel, which becomes the constant term. A
      // missing factor is 1, meaning the channel is not scaled.
      x.vr = attr(t, "kr", 1.0);
      x.vb = attr(t, "kb", 1.0);
    } else if (model == "poly3") {
      x.vr = attr(t, "vr", 1.0);
      x.cr = attr(t, "cr");
      x.br = attr(t, "br");
      x.vb = attr(t, "vb", 1.0);
      x.cb = attr(t, "cb");
      x.bb = attr(t, "bb");
    } else {
      continue;
    }
    if (x.focal > 0) l.tca.push_back(x);
  }
  for (pugi::xml_node v : cal.children("vignetting")) {
    if (std::strcmp(v.attribute("model").as_string(), "pa") != 0) continue;
    Vignetting x;
    x.focal = attr(v, "focal");
    x.aperture = attr(v, "aperture");
    // A missing distance counts as 1000, so in recordsOf() such a point wins over those measured
    // closer.
    x.distance = attr(v, "distance", 1000.0);
    x.k1 = attr(v, "k1");
    x.k2 = attr(v, "k2");
    x.k3 = attr(v, "k3");
    if (x.focal > 0) l.vignetting.push_back(x);
  }
  return l;
}

// An empty type counts as rectilinear. No value means recordsOf() returns no records, and the lens
// is then counted as skipped.
std::optional<Projection> projectionOf(const std::string& type) {
  if (type == "rectilinear" || type.empty()) return Projection::Rectilinear;
  if (type == "fisheye") return Projection::Fisheye;
  if (type == "equisolid") return Projection::Equisolid;
  if (type == "stereographic") return Projection::Stereographic;
  if (type == "orthographic") return Projection::Orthographic;
  if (type == "fisheye_thoby") return Projection::Thoby;
  return std::nullopt;  // panoramic, equirectangular: not a lens our models describe
}

// The fit has one focal length and only radial terms, so both axes share it and the centre stays
// at 0.5. Fields not set here keep the defaults of the model.
xkral::LensModelParams toModel(const Radial& r) {
  xkral::LensModelParams m;
  m.fx = m.fy = float(r.f);
  m.cx = m.cy = 0.5f;
  m.k1 = float(r.k1);
  m.k2 = float(r.k2);
  m.k3 = float(r.k3);
  m.errorScore = float(r.errorPx);
  return m;
}

/** The camera make as cameras write it: lensfun's maker without its company words. */
std::string shortMaker(const std::string& maker) {
  // Lists makers whose name cannot simply be cut at the first space: "Konica Minolta" would become
  // "Konica" and "Eastman Kodak Company" would become "Eastman".
  static const std::map<std::string, std::string> known = {
      {"Eastman Kodak Company", "Kodak"}, {"Konica Minolta Camera, Inc.", "Konica Minolta"},
      {"Minolta Co., Ltd.", "Minolta"},  {"Konica Minolta", "Konica Minolta"}};
  if (auto it = known.find(maker); it != known.end()) return it->second;
  const std::size_t space = maker.find(' ');
  return space == std::string::npos ? maker : maker.substr(0, space);
}

// Only a strictly larger error replaces the worst so far, so of two equal ones the first lens
// keeps its name.
void note(double px, const std::string& name, double& worst, std::string& worstName) {
  if (px > worst) {
    worst = px;
    worstName = name;
  }
}

// Returns one record per focal length with distortion and colour errors, followed by separate
// records for vignetting. An empty result means the lens cannot be used. The caller must start
// with fisheye false, since an unknown projection returns before it is set.
std::vector<xkral::LensPersModel> recordsOf(const Lens& l, BuildResult& result, bool& fisheye) {
  std::vector<xkral::LensPersModel> records;
  const Frame frame{l.aspect};
  const std::optional<Projection> projection = projectionOf(l.type);
  if (!projection) return records;
  fisheye = *projection != Projection::Rectilinear;

  std::set<double> focals;
  for (const auto& d : l.distortion) focals.insert(d.focal);
  // For a fisheye only the distortion points give focal lengths, so the search below always finds
  // its point and the fisheye branch may dereference it. Adding the colour points here would break
  // that.
  if (!fisheye)
    for (const auto& t : l.tca) focals.insert(t.focal);
  for (double F : focals) {
    xkral::LensPersModel r;
    r.focalLength = float(F);
    // Comparing doubles exactly is fine here, because F is an unchanged copy of a value from these
    // lists. If two points share a focal length, the first is used.
    const auto exact = std::find_if(l.distortion.begin(), l.distortion.end(),
                                    [F](const Distortion& d) { return d.focal == F; });
    if (fisheye) {
      const Radial fit = fitFisheye(*exact, *projection, F, l.crop, frame);
      r.distortion = toModel(fit);
      note(fit.errorPx, l.model, result.worstFisheyePx, result.worstFisheyeLens);
    } else {
      if (exact != l.distortion.end()) {
        const Radial fit = fitDistortion(*exact, frame);
        r.distortion = toModel(fit);
        note(fit.errorPx, l.model, result.worstDistortionPx, result.worstDistortionLens);
        result.distortionErrorsPx.push_back(fit.errorPx);
      }
      const auto tca = std::find_if(l.tca.begin(), l.tca.end(), [F](const Tca& t) { return t.focal == F; });
      // Colour errors may be measured where distortion was not. With distortion at 24 and 70 and
      // colour at 35, the record for 35 gets no distortion of its own, but its channels are fitted
      // on whatever distortionAt() returns for 35.
      const std::optional<Distortion> d = distortionAt(l.distortion, F);
      // The channels are fitted with the distortion they sit on; a lens without distortion
      // data has an undistorted green channel, which no model can carry.
      if (tca != l.tca.end() && d) {
        const Radial red = fitChannel(d, *tca, true, frame);
        const Radial green = fitDistortion(*d, frame);
        const Radial blue = fitChannel(d, *tca, false, frame);
        r.ca[0] = toModel(red);
        r.ca[1] = toModel(green);
        r.ca[2] = toModel(blue);
        note(std::max(red.errorPx, blue.errorPx), l.model, result.worstTcaPx, result.worstTcaLens);
        result.tcaErrorsPx.push_back(std::max(red.errorPx, blue.errorPx));
      }
    }
    records.push_back(r);
  }

  // Vignetting at one focus distance per focal length and aperture: the farthest.
  std::map<std::pair<double, double>, Vignetting> vig;
  for (const auto& v : l.vignetting) {
    auto [it, fresh] = vig.emplace(std::make_pair(v.focal, v.aperture), v);
    // With points at 0.5, 10 and 1000 for the same focal length and aperture, the one at 1000
    // stays. Equal distances keep the first.
    if (!fresh && v.distance > it->second.distance) it->second = v;
  }
  for (const auto& [key, v] : vig) {
    xkral::LensPersModel r;
    r.focalLength = float(v.focal);
    r.aperture = float(v.aperture);
    r.focusDistance = float(v.distance);
    r.vignette = toModel(vignetting(v, frame));
    records.push_back(r);
  }
  return records;
}

Entry makeEntry(const std::string& name, const std::string& maker, const Lens& l,
                const std::vector<xkral::LensPersModel>& records, bool fisheye) {
  Entry e;
  e.name = name;
  const std::string key = normalised(name);
  e.lensKey = xkral::profileNameHash(key);
  // The prefix makes this a different hash input from the one for lensKey, although both come from
  // the same name.
  e.entryKey = xkral::profileNameHash("entry:" + key);
  e.makerKey = xkral::profileNameHash(normalised(maker));
  e.fisheye = fisheye;
  e.cropFactor = float(l.crop);
  e.records = records;
  return e;
}

}  // namespace

BuildResult buildEntries(const std::vector<std::string>& xmlTexts) {
  std::set<std::string> declaredMounts;
  std::vector<Camera> cameras;
  std::vector<Lens> lenses;
  for (const std::string& text : xmlTexts) {
    pugi::xml_document doc;
    // A text that does not parse is passed over, and the others are still used.
    if (!doc.load_string(text.c_str())) continue;
    const pugi::xml_node root = doc.child("lensdatabase");
    for (pugi::xml_node m : root.children("mount")) declaredMounts.insert(plainChild(m, "name"));
    for (pugi::xml_node c : root.children("camera"))
      cameras.push_back({plainChild(c, "maker"), plainChild(c, "model"), langChild(c, "model", "en"),
                         c.child("mount").text().as_string()});
    for (pugi::xml_node l : root.children("lens")) lenses.push_back(readLens(l));
  }

  BuildResult result;
  // One lens a name: of lensfun's calibrations under one name (often one per crop factor)
  // the richest stays, and of equally rich ones the one calibrated on the larger sensor.
  std::map<std::string, const Lens*> byName;
  std::map<std::string, std::vector<const Lens*>> byFixedMount;
  // Both maps hold pointers into this vector, so it must not grow from here on.
  for (const Lens& l : lenses) {
    if (l.calibrations() == 0) continue;
    // A lens that names no mount at all is not fixed; it goes in by name like an interchangeable
    // one.
    const bool fixed = !l.mounts.empty() && std::none_of(l.mounts.begin(), l.mounts.end(), [&](const std::string& m) {
      return declaredMounts.count(m) != 0;
    });
    if (fixed) {
      byFixedMount[l.mounts.front()].push_back(&l);
      continue;
    }
    const std::string key = normalised(l.model);
    auto [it, fresh] = byName.emplace(key, &l);
    if (!fresh) {
      const Lens* o = it->second;
      // For example, 12 points at crop 1.5 beat 9 points at crop 1.0, but against another 12
      // points at crop 1.0 they lose.
      if (l.calibrations() > o->calibrations() || (l.calibrations() == o->calibrations() && l.crop < o->crop))
        it->second = &l;
    }
  }

  std::set<std::string> taken;
  const auto add = [&](Entry e) {
    // Compares normalised names and returns false, adding nothing, when the name is taken.
    if (!taken.insert(normalised(e.name)).second) return false;
    result.entries.push_back(std::move(e));
    return true;
  };

  for (const auto& [key, l] : byName) {
    bool fisheye = false;
    const auto records = recordsOf(*l, result, fisheye);
    if (records.empty()) {
      ++result.skipped;
      continue;
    }
    // Counts the lens once, even if a second entry is added for it below.
    ++result.lenses;
    add(makeEntry(l->model, l->maker, *l, records, fisheye));
    // Cameras that name the lens without its maker find it through the camera make; a lens
    // of another maker is also stored under "maker model".
    const std::string maker = normalised(l->maker);
    if (!maker.empty() && key.compare(0, maker.size(), maker) != 0)
      add(makeEntry(l->maker + " " + l->model, l->maker, *l, records, fisheye));
  }

  // Fixed lenses: found by the camera's make and model, which is what the lookup tries when
  // a camera reports no lens.
  for (const auto& [mount, list] : byFixedMount) {
    // Several lenses can share one fixed mount. The first one marked as the plain lens is taken,
    // otherwise the first in the list, which has at least one because a list is created only to
    // add to it.
    const Lens* standard = list.front();
    for (const Lens* l : list)
      if (l->shortModel == "fixed lens" || l->model.find("(Standard)") != std::string::npos) {
        standard = l;
        break;
      }
    bool fisheye = false;
    const auto records = recordsOf(*standard, result, fisheye);
    if (records.empty()) {
      ++result.skipped;
      continue;
    }
    bool any = false;
    for (const Camera& c : cameras) {
      if (c.mount != mount) continue;
      const std::string maker = shortMaker(c.maker);
      std::string model = c.shortModel.empty() ? c.model : c.shortModel;
      const std::string nm = normalised(maker), nmodel = normalised(model);
      // Without this cut, maker and model joined below would give "Canon Canon PowerShot G12". A
      // short model is used as it stands.
      if (nmodel.compare(0, nm.size(), nm) == 0 && c.shortModel.empty()) {
        // "Canon PowerShot G12": the model already carries the maker.
        const std::size_t space = model.find(' ');
        if (space != std::string::npos) model = model.substr(space + 1);
      }
      if (add(makeEntry(maker + " " + model, maker, *standard, records, fisheye))) {
        ++result.cameras;
        any = true;
      }
    }
    // One fixed lens can serve many cameras. Each new camera entry is counted above, but the lens
    // only once, and only if a camera was really added.
    if (any) ++result.lenses;
  }
  return result;
}

// Writes the number of entries, then for each one a head of 38 bytes and its records. A model
// takes 45 bytes, eleven floats and a flag, so a record with three colour models takes 12 + 5 * 45
// = 237. There are no field names or padding, so a reader must follow exactly this order.
std::vector<uint8_t> serialise(const std::vector<Entry>& entries) {
  std::vector<uint8_t> out;
  const auto u8 = [&](uint8_t v) { out.push_back(v); };
  const auto u32 = [&](uint32_t v) {
    // Lowest byte first, whatever the machine: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  const auto u64 = [&](uint64_t v) {
    // The low half goes first, which keeps the whole 64-bit value in the same byte order.
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
  };
  const auto f32 = [&](float v) {
    uint32_t b;
    // Copies the bits of the float unchanged; a cast would round the value to an integer.
    std::memcpy(&b, &v, 4);
    u32(b);
  };
  const auto model = [&](const xkral::LensModelParams& m) {
    for (float v : {m.fx, m.fy, m.cx, m.cy, m.k1, m.k2, m.k3, m.p1, m.p2, m.scale, m.errorScore}) f32(v);
    u8(m.disabled ? 1 : 0);
  };
  u32(uint32_t(entries.size()));
  for (const Entry& e : entries) {
    u64(e.entryKey);
    u64(e.makerKey);
    u64(e.lensKey);
    u8(0);
    u8(e.fisheye ? 1 : 0);
    f32(e.cropFactor);
    u32(uint32_t(int32_t(-1)));
    u32(uint32_t(e.records.size()));
    for (const auto& r : e.records) {
      f32(r.focalLength);
      f32(r.focusDistance);
      f32(r.aperture);
      model(r.distortion);
      for (const auto& c : r.ca) model(c);
      model(r.vignette);
    }
  }
  return out;
}

}  // namespace lensdb
