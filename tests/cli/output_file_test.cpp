// Whole-file replacement: a failure at any step (injected, as a full disk or a dead device would
// fail it), SIGKILL in the middle of the write or an ending signal before the file is whole leaves
// the old file as it was and nothing else behind; links are followed and kept; what is not a
// regular file is refused untouched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// How a child that ran `body` ended: its exit code, or minus the signal that ended it.
template <class Body>
int in_child(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return 1000;
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// SIGKILL once half the bytes are written (the file size limit's signal raises it), over an old
// file and where there was none: nothing but the old file is left, not even a hidden one.
TEST_F(OutputFile, AWriteKilledMidwayLeavesOnlyWhatWasThere) {
  const std::vector<unsigned char> image(4 << 20, 0x5a);
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over an old file" : "a new file");
    const fs::path target = dir_ / "r.png";
    fs::remove(target);
    if (existed) std::ofstream(target, std::ios::binary) << "the good older image";
    const int ended = in_child([&] {
      ::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
      const rlimit half{image.size() / 2, image.size() / 2};
      ::setrlimit(RLIMIT_FSIZE, &half);
      std::string error;
      runtime::replace_file(target.string(), image, error);
      ::_exit(3);  // the write was not stopped midway
    });
    EXPECT_EQ(ended, -SIGKILL);
    if (existed) {
      EXPECT_EQ(file_bytes(target), "the good older image");
      EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"});
    } else {
      EXPECT_TRUE(names_in(dir_).empty()) << names_in(dir_).front();
    }
  }
}

// SIGKILL in the moment between the temporary name and the rename (the process stopped there,
// then killed) leaves the whole file under .ostiv-PID-0 beside the old one; the next write or
// check in that folder removes it, but never one whose process runs or another user's.
TEST_F(OutputFile, ANameLeftByAKillIsRemovedOnceItsProcessIsGone) {
  const fs::path target = dir_ / "r.png";
  std::ofstream(target, std::ios::binary) << "the good older image";
  const pid_t child = ::fork();
  if (child == 0) {
    std::string error;
    runtime::replace_file(target.string(), image_, error, WriteStep::Named);
    ::_exit(3);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  const std::string left = ".ostiv-" + std::to_string(child) + "-0";
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{left, "r.png"}));
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(file_bytes(dir_ / left).size(), image_.size());
  // Left alone: a name whose process runs (init's), and a dead run's name another user owns.
  std::ofstream(dir_ / ".ostiv-1-0") << "a running process's";
  const std::string theirs = ".ostiv-" + std::to_string(child) + "-1";
  std::ofstream(dir_ / theirs) << "another user's";
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown((dir_ / theirs).c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(runtime::check_output_file((dir_ / "other.png").string()), "");
  std::vector<std::string> expected = {".ostiv-1-0", "r.png"};
  if (as_root) expected.push_back(theirs);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir_), expected);
  EXPECT_EQ(file_bytes(target), "the good older image");
  std::string error;
  ASSERT_TRUE(runtime::replace_file(target.string(), image_, error)) << error;
  EXPECT_EQ(names_in(dir_), expected);
}

// In an append-only folder (chattr +a) a file can be added but no name renamed over or removed:
// a new file is written, an old one is refused before anything is made, and nothing is left.
TEST_F(OutputFile, AnAppendOnlyFolderTakesNewFilesAndRefusesReplacing) {
  const fs::path folder = dir_ / "log";
  fs::create_directory(folder);
  std::ofstream(folder / "old.png") << "old";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
      (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
    ::close(fd);
    GTEST_SKIP() << "append-only folders need root and a file system that has them";
  }
  struct Unset {
    int fd;
    int flags;
    ~Unset() {
      flags &= ~FS_APPEND_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      ::close(fd);
    }
  } unset{fd, flags};
  const std::string old_png = (folder / "old.png").string();
  const std::string refused = "cannot write " + old_png +
                              ": its folder is append-only: a file can be added there, not "
                              "replaced";
  EXPECT_EQ(runtime::check_output_file(old_png), refused);
  std::string error;
  EXPECT_FALSE(runtime::replace_file(old_png, image_, error));
  EXPECT_EQ(error, refused);
  EXPECT_EQ(file_bytes(folder / "old.png"), "old");
  ASSERT_TRUE(runtime::replace_file((folder / "new.png").string(), image_, error)) << error;
  EXPECT_EQ(file_bytes(folder / "new.png").size(), image_.size());
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"new.png", "old.png"}));
}

// A signal that came while they were held and waits when the file is whole stops the write: the
// signal was first. Let go, it ends the process; the old file stays.
TEST_F(OutputFile, AnEndingSignalBeforeTheFileIsWholeStopsTheWrite) {
  const fs::path target = dir_ / "r.png";
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::ofstream(target, std::ios::binary) << "the good older image";
    const int ended = in_child([&] {
      {
        const runtime::EndingSignalsHeld held;
        ::raise(sig);
        std::string error;
        if (runtime::replace_file(target.string(), image_, error)) ::_exit(3);
        if (error != "cannot write " + target.string() + ": interrupted by a signal") ::_exit(4);
      }
      ::_exit(5);  // the signal did not end the process when let go
    });
    EXPECT_EQ(ended, -sig);
    EXPECT_EQ(file_bytes(target), "the good older image");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"});
  }
  // Held and kept, they wait for the end of the process.
  const int ended = in_child([&] {
    runtime::EndingSignalsHeld held;
    held.keep();
    std::string error;
    if (!runtime::replace_file(target.string(), image_, error)) ::_exit(3);
    ::raise(SIGTERM);
  });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(file_bytes(target).size(), image_.size());
}

// A signal the process was started to ignore (nohup's SIGHUP, a background job's SIGINT) that
// comes while the file is written neither stops the write nor ends the process.
TEST_F(OutputFile, AnIgnoredSignalNeitherStopsTheWriteNorEnds) {
  const fs::path target = dir_ / "r.png";
  for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(sig);
    std::ofstream(target, std::ios::binary) << "the good older image";
    const int ended = in_child([&] {
      ::signal(sig, SIG_IGN);
      {
        const runtime::EndingSignalsHeld held;
        ::raise(sig);
        if (runtime::ending_signal_pending()) ::_exit(3);
        std::string error;
        if (!runtime::replace_file(target.string(), image_, error)) ::_exit(4);
      }
      ::_exit(0);
    });
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(file_bytes(target).size(), image_.size());
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"});
  }
}

// In a sticky folder that anyone may write in (as /tmp), another user's file that its mode lets
// anyone write still cannot be renamed over: the check refuses it, and so does the write.
TEST_F(OutputFile, AnotherUsersFileInAStickyFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as nobody on root's file needs root";
  const fs::path sticky = dir_ / "shared";
  fs::create_directory(sticky);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const fs::path target = sticky / "theirs.png";
  std::ofstream(target) << "theirs";
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  const int ended = in_child([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string checked = runtime::check_output_file(target.string());
    if (checked.find("another user's file") == std::string::npos) ::_exit(3);
    std::string error;
    if (runtime::replace_file(target.string(), image_, error)) ::_exit(4);
    if (error != checked) ::_exit(5);
    if (!runtime::check_output_file((sticky / "mine.png").string()).empty()) ::_exit(6);
  });
  EXPECT_EQ(ended, 0) << "3: not refused by the check; 4: replaced; 5: another reason; 6: a new "
                         "file refused";
  EXPECT_EQ(file_bytes(target), "theirs");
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

// Links as two users make them (root writing, nobody owning links), the system's own rule for
// protected links off or on: in a sticky folder that anyone may write in, a link is followed only
// when the writer or the folder's owner owns it, whether it names the file or a folder on the way.
TEST_F(OutputFile, ALinkInASharedStickyFolderIsFollowedOnlyWhenItsOwnerMayPointIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's links need root to make";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool to_folder;  // the link names the victim's folder, not the file
    bool followed;
  };
  const Case cases[] = {
      {"another user's link", 01777, 0, kNobody, false, false},
      {"another user's link to a folder", 01777, 0, kNobody, true, false},
      {"the writer's own link", 01777, 0, 0, false, true},
      {"the folder owner's link", 01777, kNobody, kNobody, false, true},
      {"a sticky folder only its owner writes in", 01755, 0, kNobody, false, true},
      {"a folder that is not sticky", 0777, 0, kNobody, true, true},
  };
  const fs::path victim = dir_ / "victim";
  fs::create_directory(victim);
  const fs::path profile = victim / "profile";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(profile) << "the victim's profile";
    const fs::path shared = dir_ / "shared";
    fs::remove_all(shared);
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    const fs::path link = shared / (c.to_folder ? "there" : "report.png");
    fs::create_symlink(c.to_folder ? victim : profile, link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    const std::string target = c.to_folder ? (link / "profile").string() : link.string();
    std::string error;
    const bool written = runtime::replace_file(target, image_, error);
    EXPECT_EQ(runtime::check_output_file(target), written ? "" : error);
    if (c.followed) {
      EXPECT_TRUE(written) << error;
      EXPECT_EQ(file_bytes(profile).size(), image_.size());
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(error, "cannot write " + target +
                           ": it is a symbolic link another user owns in a folder that anyone "
                           "may write in (sticky); it is not followed");
      EXPECT_EQ(file_bytes(profile), "the victim's profile");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names_in(victim), std::vector<std::string>{"profile"});
  }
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
