/*
 * Holds FileMediaSource and MemoryMediaSource to the same rules for reading, skipping, rewinding
 * and asking the length, so that callers can use either. A read returns the number of bytes it
 * got, and a skip may go past the end and still report its full count. The file tests share a
 * fixture that creates a ten-byte file and opens it before each test. The memory tests add what a
 * file cannot easily show, such as a device failure at a chosen offset.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "container/file_media_source.h"
#include "container/memory_media_source.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each byte equals its offset, modulo 256, so the bytes a read returns tell where it started.
Bytes Counting(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// A file of the bytes 0, 1, 2, ... 9 in the test's temporary folder.
class FileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "velmora_source_XXXXXX";
    // mkstemp replaces the X's in place, so path_ holds the real file name from here on; the name
    // must end in them.
    const int fd = ::mkstemp(path_.data());
    ASSERT_GE(fd, 0);
    const Bytes bytes = Counting(10);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), 10);
    ::close(fd);
    ASSERT_TRUE(source_.Open(path_));
  }
  void TearDown() override { std::remove(path_.c_str()); }

  std::uint32_t ReadInto(Bytes& out, std::size_t count) {
    // The filler 0xEE does not occur in the file, so a read that claims more bytes than it stored
    // would fail the comparison.
    out.assign(count, 0xEE);
    const std::uint32_t got = source_.Read(out);
    out.resize(got);
    return got;
  }

  std::string path_;
  FileMediaSource source_;
};

TEST_F(FileSourceTest, ReadsSkipsAndRewinds) {
  Bytes got;
  EXPECT_EQ(ReadInto(got, 3), 3u);
  EXPECT_EQ(got, (Bytes{0, 1, 2}));
  EXPECT_EQ(source_.Skip(0), 0u);
  EXPECT_EQ(source_.Position(), 3u);
  // Moves from 3 to 6, which is why the next read starts with byte 6.
  EXPECT_EQ(source_.Skip(3), 3u);
  // Length in the middle does not disturb the read position.
  EXPECT_EQ(source_.Length(), 10u);
  EXPECT_EQ(ReadInto(got, 6), 4u);  // only 4 are left
  EXPECT_EQ(got, (Bytes{6, 7, 8, 9}));
  EXPECT_EQ(ReadInto(got, 1), 0u);
  EXPECT_EQ(source_.Rewind(), 0u);
  EXPECT_EQ(ReadInto(got, 2), 2u);
  EXPECT_EQ(got, (Bytes{0, 1}));
  EXPECT_EQ(source_.Read({}), 0u);
}

TEST_F(FileSourceTest, SkipPastTheEndMovesFullyAndTheNextReadIsEmpty) {
  EXPECT_EQ(source_.Skip(100), 100u);
  EXPECT_EQ(source_.Position(), 100u);
  Bytes got;
  EXPECT_EQ(ReadInto(got, 6), 0u);
  // From position 100 the target lies beyond 32 bits, and the skip still reports the full
  // distance.
  EXPECT_EQ(source_.Skip(0xFFFFFFFFu), 0xFFFFFFFFu) << "a seek far past the end is allowed";
}

TEST_F(FileSourceTest, SeesWhatAnotherWriterAppends) {
  // A second handle appends while source_ stays open. It is closed before the checks because
  // buffered bytes reach the file at fclose, and Length must then say 12, not the 10 it had at
  // Open.
  std::FILE* other = std::fopen(path_.c_str(), "ab");
  ASSERT_NE(other, nullptr);
  std::fputs("xy", other);
  std::fclose(other);
  EXPECT_EQ(source_.Length(), 12u);
  EXPECT_EQ(source_.Skip(10), 10u);
  Bytes got;
  EXPECT_EQ(ReadInto(got, 4), 2u);
  EXPECT_EQ(got, (Bytes{'x', 'y'}));
}

TEST_F(FileSourceTest, ReopeningReplacesTheFile) {
  // A failed Open also gives up the file that was open before, so the calls below answer 0 instead
  // of reading the old one.
  EXPECT_FALSE(source_.Open(path_ + ".missing"));
  EXPECT_FALSE(source_.is_open());
  Bytes got;
  EXPECT_EQ(ReadInto(got, 4), 0u);
  EXPECT_EQ(source_.Skip(4), 0u);
  EXPECT_EQ(source_.Length(), 0u);
  EXPECT_TRUE(source_.Open(path_));
  EXPECT_EQ(ReadInto(got, 1), 1u);
}

TEST(FileSource, RefusesWhatItCannotReadAndCreatesNothing) {
  const std::string missing = ::testing::TempDir() + "velmora_no_such_file.vlm";
  // A leftover of this name would make Open succeed and the test fail for the wrong reason.
  std::remove(missing.c_str());
  FileMediaSource source;
  EXPECT_FALSE(source.Open(missing));
  struct stat status {};
  EXPECT_NE(::stat(missing.c_str(), &status), 0) << "the missing file was created";

  EXPECT_FALSE(source.Open(::testing::TempDir())) << "a directory is not a media file";

  const std::string fifo = ::testing::TempDir() + "velmora_fifo_" + std::to_string(::getpid());
  // The process id keeps parallel runs apart, as mkfifo fails on an existing name. Nobody opens
  // the other end, so Open has to refuse without waiting for a writer.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(source.Open(fifo)) << "a FIFO would block the reads";
  std::remove(fifo.c_str());

  // A closed source answers every call without failing.
  std::uint8_t byte = 0;
  EXPECT_EQ(source.Read({&byte, 1}), 0u);
  EXPECT_EQ(source.Rewind(), 0u);
  EXPECT_EQ(source.Position(), 0u);
}

TEST(MemorySource, BehavesLikeAFile) {
  MemoryMediaSource source(Counting(10));
  Bytes got(6);
  EXPECT_EQ(source.Skip(6), 6u);
  EXPECT_EQ(source.Length(), 10u);
  EXPECT_EQ(source.Read(got), 4u);
  EXPECT_EQ(source.Skip(1000), 1000u);
  EXPECT_EQ(source.Position(), 1010u);
  EXPECT_EQ(source.Read(got), 0u);
  // 1010 + 0xFFFFFFFF does not fit 32 bits: the skip reports its full count while the position
  // stops at the maximum.
  EXPECT_EQ(source.Skip(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(source.Position(), 0xFFFFFFFFu) << "positions saturate instead of wrapping";
  EXPECT_EQ(source.Rewind(), 0u);
  EXPECT_EQ(source.Read(got), 6u);
  EXPECT_EQ(got, (Bytes{0, 1, 2, 3, 4, 5}));
}

TEST(MemorySource, ViewsBytesItDoesNotOwn) {
  // A named vector, because the source only views the bytes and they must outlive it.
  const Bytes bytes = Counting(4);
  MemoryMediaSource source(MemoryMediaSource::kView, bytes);
  Bytes got(4);
  EXPECT_EQ(source.Read(got), 4u);
  EXPECT_EQ(got, bytes);
}

TEST(MemorySource, ADeviceFailureGivesShortReadsAndFailedSkips) {
  MemoryMediaSource source(Counting(10));
  source.FailFrom(5);
  Bytes got(8);
  EXPECT_EQ(source.Read(got), 5u);
  // At the failure point a skip moves nothing, unlike a skip past the end, while after the rewind
  // a skip that ends exactly at 5 still succeeds.
  EXPECT_EQ(source.Skip(1), 0u);
  EXPECT_EQ(source.Position(), 5u);
  source.Rewind();
  EXPECT_EQ(source.Skip(5), 5u);
  EXPECT_EQ(source.Length(), 10u) << "the size is still known";
}

}  // namespace
}  // namespace velmora
