// Lumaris entry point. Until the program shell exists this only starts the engine.
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QDir>

#include "engine/api/Vexel.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string dir = QCoreApplication::applicationDirPath().toStdString();
  const std::string data = dir + "/data/";
  const bool ok = Vexel_init(dir.c_str(), data.c_str(), (data + "CamerasProfiles.plist").c_str(),
                             "", (data + "profiles/").c_str());
  std::printf("Lumaris: engine %s\n", ok ? "initialised" : "failed to initialise");
  return ok ? 0 : 1;
}
