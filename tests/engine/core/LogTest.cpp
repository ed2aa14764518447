// The engine log file: byte-order mark, first line, line format, CRLF, appending.
#include "engine/core/Log.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestData.h"

namespace {

// Writes through the log functions and compares the raw bytes of the file with patterns built from
// the constants below. Files are read while the log is still open, so a record must have reached
// the file by then. The open log is shared by all tests, so the fixture closes it after each one
// and gives each a scratch folder.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kBom = "\xEF\xBB\xBF";
// "[yyyy-mm-dd hh:mm:ss.mmm] " before every message.
const std::string kStamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] )";
// Built from kStamp, so it must stay below it: constants in one file are initialised in the order
// they are written.
const std::string kBeginRe = kStamp + R"(\*{20} LOG INFO BEGIN \*{20}\r\n)";

class EngineLog : public ::testing::Test {
protected:
  // Runs before the members are destroyed, so the log is closed before dir_ goes. path_ is made
  // from dir_ and has to be declared after it.
  void TearDown() override { xkral::log::close(); }
  testsupport::ScratchDir dir_{"log"};
  std::string path_ = dir_.file("sub/dir/vexel.log");
};

TEST_F(EngineLog, NewFileBeginsWithBomAndTheBeginLine) {
  ASSERT_TRUE(xkral::log::open(path_));
  xkral::log::info("Vexel init");
  xkral::log::infof("start to processing, {} X {}", 1440, 960);
  xkral::log::info("caf\xC3\xA9");
  const std::string text = readAll(path_);
  // substr(3) throws on a shorter text, so the test stops here first.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), kBom);
  EXPECT_TRUE(std::regex_match(text.substr(3), std::regex(kBeginRe + kStamp + "Vexel init\r\n" + kStamp +
                                                          "start to processing, 1440 X 960\r\n" + kStamp +
                                                          "caf\xC3\xA9\r\n")))
      << text;
  EXPECT_EQ(xkral::log::currentPath(), path_);
}

TEST_F(EngineLog, ReopeningAppendsWithoutASecondBom) {
  ASSERT_TRUE(xkral::log::open(path_));
  xkral::log::info("first");
  xkral::log::close();
  ASSERT_TRUE(xkral::log::open(path_));
  xkral::log::info("second");
  const std::string text = readAll(path_);
  // rfind finds the last mark; if that is at 0, there is no second one further on.
  EXPECT_EQ(text.rfind(kBom), 0u);
  EXPECT_TRUE(std::regex_match(text.substr(3), std::regex(kBeginRe + kStamp + "first\r\n" + kBeginRe + kStamp +
                                                          "second\r\n")))
      << text;
}

TEST_F(EngineLog, ExistingFileWithoutBomIsKeptAsItIs) {
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
  // The temporary stream closes at the end of the statement, so the line is in the file before the
  // log opens it.
  std::ofstream(path_, std::ios::binary) << "old line\r\n";
  ASSERT_TRUE(xkral::log::open(path_));
  const std::string text = readAll(path_);
  EXPECT_TRUE(std::regex_match(text, std::regex("old line\r\n" + kBeginRe))) << text;
}

TEST_F(EngineLog, RecordsWithoutAnOpenLogGoNowhere) {
  xkral::log::close();
  xkral::log::info("dropped");
  xkral::log::infof("dropped {}", 2);
  EXPECT_EQ(xkral::log::currentPath(), "");
  ASSERT_TRUE(xkral::log::open(path_));
  // Opening later must not bring back records made while no log was open.
  EXPECT_EQ(readAll(path_).find("dropped"), std::string::npos);
}

TEST_F(EngineLog, UnopenablePathKeepsTheFormerLog) {
  ASSERT_TRUE(xkral::log::open(path_));
  EXPECT_FALSE(xkral::log::open(dir_.path()));  // a folder
  EXPECT_FALSE(xkral::log::open(""));
  xkral::log::info("still here");
  // The record lands in the first file, so the two failed calls neither closed it nor led the log
  // elsewhere.
  EXPECT_NE(readAll(path_).find("still here\r\n"), std::string::npos);
}

TEST_F(EngineLog, ManyThreadsWriteWholeLines) {
  ASSERT_TRUE(xkral::log::open(path_));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) xkral::log::infof("thread {} record {}", t, i);
    });
  for (auto& th : threads) th.join();
  const std::string text = readAll(path_).substr(3);
  // The text is cut at each line feed, which leaves the carriage return at the end of the piece.
  // Two records mixed within a line would not match.
  const std::regex line(kStamp + R"((\*{20} LOG INFO BEGIN \*{20}|thread \d record \d+)\r)");
  std::size_t lines = 0, start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
    EXPECT_TRUE(std::regex_match(text.substr(start, end - start), line)) << text.substr(start, end - start);
  // Four threads with 200 records each, plus the begin line.
  EXPECT_EQ(lines, 801u);
  // Nothing may follow the last line feed, so a record cut short at the end fails too.
  EXPECT_EQ(start, text.size());
}

TEST(EngineLogPath, UnderTheUsersDataFolder) {
  const std::string path = xkral::log::engineLogPath();
  ASSERT_FALSE(path.empty());
  const std::string tail = "/.local/share/Norvale/Lumaris/log/vexel.log";
  ASSERT_GT(path.size(), tail.size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
  EXPECT_EQ(path[0], '/');
  // The test creates no folder itself, so it relies on the log's folder being there once the path
  // has been asked for.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
}

}  // namespace
