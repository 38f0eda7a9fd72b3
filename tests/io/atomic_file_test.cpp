/*
 * Checks that one call swaps a file's contents in a single step and that another tests a name in
 * advance without touching the disk. The evidence is the file's inode, its text and a listing of
 * the whole current directory, so a leftover temporary under any name shows up. All names are
 * relative, and the listings are compared as complete sets, so the fixture has to start each test
 * in an empty current directory.
 */
#include "io/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "io/input_error.h"
#include "io/temp_directory.h"

namespace kelbrix {
namespace {

using testing::read_file;
using testing::write_file;

std::set<std::string> folder_listing() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

// A failed stat is recorded as a test failure without stopping the test; the zeroed struct then
// makes the result 0.
ino_t inode_of(const std::string& name) {
  struct stat status {};
  EXPECT_EQ(stat(name.c_str(), &status), 0);
  return status.st_ino;
}

class AtomicFile : public testing::TempDirectoryTest {};

// The new contents arrive as another file renamed over the name: a reader that
// opened the old file goes on reading all of it, and no reader can find the
// name holding part of either.
TEST_F(AtomicFile, NewContentsArriveByRenameOverTheName) {
  // The text is larger than a usual stream buffer, so the early reader must go back to the file
  // after the replacement and cannot pass on buffered bytes alone.
  const std::string old_text(100000, 'o');
  write_file("minimized_run.in", old_text);
  const ino_t old_inode = inode_of("minimized_run.in");
  std::ifstream early_reader("minimized_run.in", std::ios::binary);

  replace_file_contents("minimized_run.in", "new contents\n", "the minimized data file");

  // The early reader still holds the old file open, so its inode number cannot have been reused
  // for the new file.
  EXPECT_NE(inode_of("minimized_run.in"), old_inode);
  EXPECT_EQ(read_file("minimized_run.in"), "new contents\n");
  const std::string seen_by_early_reader(std::istreambuf_iterator<char>(early_reader), {});
  EXPECT_EQ(seen_by_early_reader, old_text);
  EXPECT_EQ(folder_listing(), (std::set<std::string>{"minimized_run.in"}));
}

TEST_F(AtomicFile, AFileThatCannotBeWrittenLeavesTheOldOneAndNoTemporary) {
  write_file("kept", "old\n");
  std::filesystem::create_directory("folder");
  try {
    // A file cannot be renamed over a directory, which makes the failure certain.
    replace_file_contents("folder", "new\n", "the minimized data file");
    ADD_FAILURE() << "no OutputError";
  } catch (const OutputError& error) {
    EXPECT_EQ(error.file(), "folder");
    EXPECT_EQ(error.cause(), "cannot write the minimized data file (Is a directory)");
  }
  // The full listing proves that no temporary stayed behind.
  EXPECT_EQ(folder_listing(), (std::set<std::string>{"folder", "kept"}));
  EXPECT_THROW(replace_file_contents("absent/kept", "new\n", "the minimized data file"), OutputError);
  EXPECT_EQ(read_file("kept"), "old\n");
}

TEST_F(AtomicFile, TheAdvanceCheckCreatesNothing) {
  write_file("datetime.out", "earlier\n");
  EXPECT_NO_THROW(require_replaceable("datetime.out", "the run report file"));
  EXPECT_NO_THROW(require_replaceable("new.out", "the run report file"));
  EXPECT_EQ(folder_listing(), (std::set<std::string>{"datetime.out"}));
  EXPECT_EQ(read_file("datetime.out"), "earlier\n");
  std::filesystem::create_directory("folder");
  EXPECT_THROW(require_replaceable("folder", "the run report file"), OutputError);
  EXPECT_THROW(require_replaceable("absent/datetime.out", "the run report file"), OutputError);
}

}  // namespace
}  // namespace kelbrix
