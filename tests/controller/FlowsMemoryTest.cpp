// Records leave memory once nothing reads them: rounds of adding and clearing many photos
// keep the process at one size.
#include "FlowsFixture.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace flows;

namespace {

/** The resident set of this process in KiB (0 when it cannot be read). */
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

}  // namespace

TEST(FlowsMemory, AddingAndClearingFiveHundredPhotosDoesNotGrowRoundOverRound)
{
    Env::get().reset();
    Controller* c = Env::get().controller();
    // A photo still on show from an earlier test stays held; nothing else may be.
    const int held = c->retiredCount();
#if defined(__SANITIZE_ADDRESS__)
    const int count = 150;   // instrumented, three rounds of 500 take longer than ctest allows
#else
    const int count = 500;
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The smallest photo the list takes, with a little content so each picture is real.
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    {
        QPainter p(&photo);
        p.fillRect(100, 100, 400, 300, QColor(220, 180, 60));
    }
    const QString first = dir.filePath(QStringLiteral("photo_000.jpg"));
    ASSERT_TRUE(photo.save(first, "JPEG", 80));
    QStringList photos{first};
    for (int i = 1; i < count; ++i) {
        const QString copy = dir.filePath(QStringLiteral("photo_%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFile::copy(first, copy));
        photos.append(copy);
    }

    // One round's thumbnails alone: count pictures of 185 x 185 x 4 bytes at the test's scale.
    const qint64 side = qint64(185 * g_scaleFactor);
    const qint64 roundThumbnailsKiB = count * side * side * 4 / 1024;
    QVector<qint64> after;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(addAndWait(photos, 600000)) << "round " << round << ": the add did not end in 10 minutes";
        ASSERT_EQ(c->allItems().size(), count) << round;
        c->deleteAll();
        EXPECT_EQ(c->retiredCount(), held) << "round " << round << ": cleared records were kept";
        after.append(residentKiB());
    }
    Env::get().asked.clear();
    ASSERT_GT(after.first(), 0);
    // The first round settles the caches; the next ones reuse what it freed. Kept records
    // would add a whole round's thumbnails each round.
    std::printf("resident KiB after each round: %lld %lld %lld; one round's thumbnails: %lld KiB\n",
                after[0], after[1], after[2], roundThumbnailsKiB);
    EXPECT_LT(after[2] - after[1], roundThumbnailsKiB / 2)
        << "resident KiB after each round: " << after[0] << " " << after[1] << " " << after[2]
        << "; one round's thumbnails: " << roundThumbnailsKiB;
}
