// A batch export through the controller, as the program runs it: the photos added to the list,
// then every one exported to JPEG at its own size. Prints one line per photo, the seconds from
// the end of the one before (the first from the start of the export):
//   bench_batch_run <out folder> <photo> [<photo> ...]
//   photo 1 3.21 s
// The exit code is 0 when every photo was written.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/Controller.h"
#include "controller/TPartModel.h"
#include "controller/WorkFolders.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <out folder> <photo> [<photo> ...]\n", argv[0]);
    return 2;
  }
  // The program's user folders in a scratch folder, so the user's own settings stay untouched.
  QTemporaryDir home;
  for (const char* v : {"APPDATA", "ALLUSERSPROFILE", "HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    QDir().mkpath(home.filePath(QLatin1String(v)));
    qputenv(v, home.filePath(QLatin1String(v)).toUtf8());
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  createApplicationData();
  g_config = new MyConfig;
  setProgramFolder(QStringLiteral(LUMARIS_PROGRAM_DIR_FOR_BENCH));
  g_config->setOutputPath(QString::fromLocal8Bit(argv[1]));
  g_config->setFormat("JPEG");
  g_config->setQuality(92);
  g_config->setResizeType("Original");
  g_config->setNamingType("Prefix");
  g_config->setDetailedType("None");

  auto part = std::make_unique<TPartModel>();
  Controller* c = Controller::instance();
  c->setPartModel(part.get());
  c->setMessageHandler([](const Controller::Message& m) { return int(m.buttons & 0x4000 ? 0x4000 : 0x400); });

  QStringList photos;
  for (int i = 2; i < argc; ++i) photos << QString::fromLocal8Bit(argv[i]);
  int status = 1;
  QElapsedTimer clock;
  qint64 last = 0;
  int reported = 0;
  QObject::connect(c, &Controller::SglAddDone, [&] {
    clock.start();
    c->exportAll();
  });
  QObject::connect(c, &Controller::SglExportProgress, [&](int percent) {
    // One report per photo: percent of the whole batch.
    const int done = int((qint64(percent) * photos.size() + 50) / 100);
    for (; reported < done; ++reported) {
      const qint64 now = clock.elapsed();
      std::printf("photo %d %.2f s\n", reported + 1, double(now - last) / 1000.0);
      std::fflush(stdout);
      last = now;
    }
  });
  QObject::connect(c, &Controller::SglExportDone, [&](const QStringList& written, const QStringList& failed) {
    status = written.size() == photos.size() && failed.isEmpty() ? 0 : 1;
    if (status) std::fprintf(stderr, "written %d, failed %d\n", int(written.size()), int(failed.size()));
    app.quit();
  });
  QTimer::singleShot(0, [&] {
    if (c->addPhotos(photos) != 0) app.exit(1);
  });
  app.exec();
  c->deleteAll();
  return status;
}
