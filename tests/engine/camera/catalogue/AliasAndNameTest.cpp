// Camera-name normalisation and the alias-group table.
#include "engine/camera/CamerasProfiles.h"
#include "engine/camera_tables/CameraAliases.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using xkral::CameraAliasGroups;
using xkral::findCameraAliases;

std::string norm(std::string s) {
  xkral::normalizeName(s);
  return s;
}

std::string normNoDashes(std::string s) {
  xkral::normalizeNameNoDashes(s);
  return s;
}

TEST(CameraNames, Normalisation) {
  struct Case { std::string in, name, noDashes; };
  const Case cases[] = {
      {"Sony ILCE-7M3/A7 III", "sonyilce-7m3a7iii", "sonyilce7m3a7iii"},
      {"Canon EOS 5D Mark II", "canoneos5dmarkii", "canoneos5dmarkii"},
      {"CANON EOS5D MarkII", "canoneos5dmarkii", "canoneos5dmarkii"},
      {"Leica \"M\" Typ 240", "leicamtyp240", "leicamtyp240"},
      {"Panasonic DMC-G80.x_1", "panasonicdmc-g80.x_1", "panasonicdmcg80.x_1"},
      {"Caf\xC3\x89 \xC3\xA9", "caf\xC3\x89\xC3\xA9", "caf\xC3\x89\xC3\xA9"},  // UTF-8 bytes stay
      {"", "", ""},
      {" / \" -", "-", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(norm(c.in), c.name) << c.in;
    EXPECT_EQ(normNoDashes(c.in), c.noDashes) << c.in;
  }
}

TEST(CameraAliasTable, Shape) {
  ASSERT_EQ(CameraAliasGroups.size(), 40u);
  size_t names = 0, canon = 0, panasonic = 0;
  std::map<size_t, int> sizes;
  std::set<std::string> normalised;
  for (size_t g = 0; g < CameraAliasGroups.size(); ++g) {
    ++sizes[CameraAliasGroups[g].size()];
    for (const std::string& n : CameraAliasGroups[g]) {
      ++names;
      EXPECT_TRUE(normalised.insert(norm(n)).second) << n;
      const bool isCanon = n.rfind("Canon ", 0) == 0;
      EXPECT_EQ(isCanon, g < 22) << n;
      (isCanon ? canon : panasonic)++;
    }
  }
  EXPECT_EQ(names, 123u);
  EXPECT_EQ(canon, 65u);
  EXPECT_EQ(panasonic, 58u);
  EXPECT_EQ(sizes, (std::map<size_t, int>{{2, 8}, {3, 25}, {4, 4}, {5, 2}, {6, 1}}));
  EXPECT_EQ(CameraAliasGroups[15], (std::vector<std::string>{"Canon EOS 550D", "Canon EOS Rebel T2i", "Canon EOS Kiss X4"}));
  EXPECT_EQ(CameraAliasGroups[22].front(), "Panasonic DC-TZ200");
  EXPECT_EQ(CameraAliasGroups[39].back(), "Panasonic DMC-FZ38");
}

TEST(CameraAliasTable, Lookup) {
  using V = std::vector<std::string>;
  const V t2i = {"canoneos550d", "canoneosrebelt2i", "canoneoskissx4"};
  const V g80 = {"panasonicdmc-g85", "panasonicdmc-g80", "panasonicdmc-g8", "panasonicdmc-g81"};
  const std::pair<std::string, V> cases[] = {
      {"Canon EOS Rebel T2i", t2i},
      {"canon eos rebel t2i", t2i},
      {"CANON EOS REBEL T2I", t2i},
      {"CanonEOSRebelT2i", t2i},
      {"Canon EOS Kiss X4", t2i},
      {"Panasonic DMC-G80", g80},
      {"Panasonic DMC-G8", g80},
      {"Canon EOS Kiss X9", {"canoneos200d", "canoneosrebelsl2", "canoneoskissx9"}},
      {"Canon EOS Kiss X9i", {"canoneos800d", "canoneosrebelt7i", "canoneoskissx9i"}},
      {"Canon EOS Kiss X7", {"canoneos100d", "canoneosrebelsl1", "canoneoskissx7"}},
      {"Canon EOS Kiss X7i", {"canoneos700d", "canoneosrebelt5i", "canoneoskissx7i"}},
      {"Canon EOS 77D", {"canoneos77d", "canoneos9000d"}},
      {"Canon EOS 760D", {"canoneos760d", "canoneosrebelt6s", "canoneos8000d"}},
      {"Canon EOS 5D Mark IV", {"canoneos5dmarkiv"}},
      {"Nikon D750", {"nikond750"}},
      {"Canon EOS 550", {"canoneos550"}},  // never a prefix match
      {"", {""}},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(findCameraAliases(norm(name)), expected) << name;
}

}  // namespace
