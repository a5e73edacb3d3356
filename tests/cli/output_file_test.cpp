// Whole-file replacement: a failure at any step (injected, as a full disk or a dead device would
// fail it) leaves the old file as it was and no temporary file behind; links are followed and
// kept; what is not a regular file is refused untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runtime/system/output_file.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using runtime::WriteStep;

using testing_support::names_in;

using testing_support::file_bytes;

class OutputFile : public ::testing::Test {
 protected:
  testing_support::ScratchDir scratch_{"ostiv-output"};
  const fs::path dir_ = scratch_.path();
  const std::vector<unsigned char> image_ = std::vector<unsigned char>(100000, 0x5a);
};

TEST_F(OutputFile, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
  const fs::path target = dir_ / "r.png";
  for (const WriteStep step : {WriteStep::Create, WriteStep::Write, WriteStep::Flush,
                               WriteStep::Close, WriteStep::Rename}) {
    SCOPED_TRACE(static_cast<int>(step));
    std::ofstream(target, std::ios::binary) << "the good older image";
    std::string error;
    EXPECT_FALSE(runtime::replace_file(target.string(), image_, error, step));
    EXPECT_EQ(error.rfind("cannot write " + target.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(file_bytes(target), "the good older image");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"});
  }
  std::string error;
  ASSERT_TRUE(runtime::replace_file(target.string(), image_, error)) << error;
  EXPECT_EQ(file_bytes(target).size(), image_.size());
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"});
}

TEST_F(OutputFile, ALinkIsFollowedAndKept) {
  std::ofstream(dir_ / "notes.txt") << "notes";
  fs::create_symlink("notes.txt", dir_ / "link.png");
  const std::string link = (dir_ / "link.png").string();
  std::string error;
  EXPECT_FALSE(runtime::replace_file(link, image_, error, WriteStep::Write));
  EXPECT_EQ(file_bytes(dir_ / "notes.txt"), "notes") << "a failed write touched the linked file";
  EXPECT_TRUE(fs::is_symlink(link));

  ASSERT_TRUE(runtime::replace_file(link, image_, error)) << error;
  EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced instead of the file it names";
  EXPECT_EQ(file_bytes(dir_ / "notes.txt").size(), image_.size());
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"link.png", "notes.txt"}));
}

TEST_F(OutputFile, ReplacingKeepsTheFileMode) {
  const fs::path target = dir_ / "shared.png";
  std::ofstream(target) << "old";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(runtime::replace_file(target.string(), image_, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(OutputFile, AReadOnlyFileIsNotReplaced) {
  const fs::path target = dir_ / "kept.png";
  std::ofstream(target) << "kept";
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  // Root may write any file, so as root the attempt runs in a child that is nobody.
  const auto attempt = [&] {
    std::string error;
    const bool replaced = runtime::replace_file(target.string(), image_, error);
    return !replaced && error.find("Permission denied") != std::string::npos;
  };
  if (::geteuid() == 0) {
    // The folder is nobody's, so only the file's own mode stands in the way.
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && attempt();
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "as nobody, the read-only file was replaced or the error did not say why";
  } else {
    EXPECT_TRUE(attempt()) << "the read-only file was replaced or the error did not say why";
  }
  EXPECT_EQ(file_bytes(target), "kept");
}

TEST_F(OutputFile, WhatIsNotARegularFileIsRefusedUntouched) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.png").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.png");
  fs::create_symlink("/dev/null", dir_ / "device.png");
  struct Case {
    fs::path path;
    std::string says;
  };
  const std::vector<Case> cases = {{dir_ / "fifo.png", "FIFO"},
                                   {dir_ / "folder.png", "folder"},
                                   {dir_ / "device.png", "device"},
                                   {dir_ / "missing" / "x.png", "No such file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const std::string checked = runtime::check_output_file(c.path.string());
    EXPECT_NE(checked.find(c.says), std::string::npos) << checked;
    EXPECT_NE(checked.find(c.path.string()), std::string::npos) << checked;
    std::string error;
    EXPECT_FALSE(runtime::replace_file(c.path.string(), image_, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.png"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.png"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"device.png", "fifo.png", "folder.png"}));
  EXPECT_EQ(runtime::check_output_file((dir_ / "new.png").string()), "");
  EXPECT_FALSE(fs::exists(dir_ / "new.png")) << "the check must leave nothing behind";
}

}  // namespace
