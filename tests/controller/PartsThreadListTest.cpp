// The registry of preview workers and pending handle openers.
#include "controller/ThreadList.h"

#include <QThread>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace {

QThread* worker(int n)
{
    return reinterpret_cast<QThread*>(quintptr(0x1000 * n));
}

}  // namespace

TEST(PartsThreadList, JobsOfOnePhotoCountOneEachAndRemoveByPair)
{
    ThreadList list;
    list.add("/a/IMG_0001.JPG", 3, worker(1));
    list.add("/a/IMG_0001.JPG", 4, worker(2));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.find("/a/IMG_0001.JPG", 3), worker(1));
    list.remove("/a/IMG_0001.JPG", 3);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.find("/a/IMG_0001.JPG", 4), worker(2));
    EXPECT_EQ(list.find("/a/IMG_0001.JPG", 3), nullptr);
    list.remove("/a/IMG_0001.JPG", 4);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.find("/a/IMG_0001.JPG", 4), nullptr);
}

TEST(PartsThreadList, SameFileNameFromTwoFoldersAndLetterCaseAreTwoPhotos)
{
    ThreadList list;
    list.add("/a/IMG_0001.JPG", 1, worker(1));
    list.add("/b/IMG_0001.JPG", 2, worker(2));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.find("/a/IMG_0001.JPG", 2), nullptr);
    EXPECT_EQ(list.find("/b/IMG_0001.JPG", 2), worker(2));
    EXPECT_EQ(list.find("/b/img_0001.jpg", 2), nullptr);
}

// Removing a pair that is not registered, under a name that is or is not, changes nothing:
// a count that drifts would let two previews run at once or none at all.
TEST(PartsThreadList, RemovingAnUnregisteredPairLeavesTheCount)
{
    ThreadList list;
    list.add("/a/x.jpg", 1, worker(1));
    list.add("/a/x.jpg", 2, worker(2));
    list.remove("/a/x.jpg", 99);
    list.remove("/nowhere.jpg", 1);
    EXPECT_EQ(list.count(), 2);
    list.remove("/a/x.jpg", 1);
    list.remove("/a/x.jpg", 1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.find("/a/x.jpg", 2), worker(2));
}

TEST(PartsThreadList, OneHandleResultEmptiesTheWholeOpenList)
{
    ThreadList list;
    list.addOpenThread(worker(1));
    list.addOpenThread(worker(2));
    EXPECT_EQ(list.openCount(), 2);
    list.clearOpenThreads();
    EXPECT_EQ(list.openCount(), 0);
}

// Workers read the counts from their own threads while the GUI thread changes the registry.
TEST(PartsThreadList, CountsStayConsistentUnderConcurrentReaders)
{
    ThreadList list;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            const int n = list.count();
            if (n < 0 || n > 2)
                ++bad;
        }
    });
    for (int i = 1; i <= 20000; ++i) {
        list.add("/p.jpg", i, worker(1));
        list.add("/q.jpg", -i, worker(2));
        list.remove("/p.jpg", i);
        list.remove("/q.jpg", -i);
    }
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(list.count(), 0);
}
