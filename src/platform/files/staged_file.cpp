#include "platform/files/staged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>

namespace varlin {
namespace {

// A name of this many random characters is taken after at most this many
// tries; each try that finds the name taken draws a new one.
constexpr int kNameCharacters = 6;
constexpr int kTries = 100;
// The longest entry name a directory takes. The hidden name holds as much
// of the final name as leaves room for the rest of it, so that a name as
// long as a directory takes can be staged too.
constexpr std::size_t kMaxEntryName = 255;
// ".", then after the name ".", the random part and ".part".
constexpr std::size_t kHiddenNameExtra = 1 + 1 + kNameCharacters + 5;

std::string randomCharacters() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kNameCharacters] = {};
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;  // the tries below still differ: the clash is met by EEXIST
    }
  }
  std::string text;
  for (unsigned char byte : random) text.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
  return text;
}

}  // namespace

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    directory_ = std::move(other.directory_);
    file_ = std::move(other.file_);
    hiddenName_ = std::move(other.hiddenName_);
    finalName_ = std::move(other.finalName_);
  }
  return *this;
}

int StagedFile::create(UniqueFd directory, std::string_view finalName) {
  discard();
  directory_ = std::move(directory);
  finalName_.assign(finalName);
  for (int attempt = 0; attempt < kTries; ++attempt) {
    hiddenName_ = "." + finalName_.substr(0, kMaxEntryName - kHiddenNameExtra) + "." + randomCharacters() + ".part";
    file_.reset(::openat(directory_.get(), hiddenName_.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (file_) return 0;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  hiddenName_.clear();
  directory_.reset();
  return error;
}

int StagedFile::settle(bool replace) {
  if (!file_) return EBADF;
  const int error = moveInPlace(replace);
  if (error != 0) {
    discard();
    return error;
  }
  file_.reset();
  directory_.reset();
  hiddenName_.clear();
  return 0;
}

int StagedFile::moveInPlace(bool replace) {
  const int dir = directory_.get();
  const char* from = hiddenName_.c_str();
  const char* to = finalName_.c_str();
  if (replace) return ::renameat(dir, from, dir, to) == 0 ? 0 : errno;
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing: a second link
  // fails as well when the name is taken.
  if (::linkat(dir, from, dir, to, 0) != 0) return errno;
  ::unlinkat(dir, from, 0);
  return 0;
}

void StagedFile::discard() {
  if (!file_) return;
  // Only the file made here goes, not whatever may have been put under
  // its name since.
  struct stat ours {};
  struct stat there {};
  if (fstat(file_.get(), &ours) == 0 &&
      fstatat(directory_.get(), hiddenName_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      ours.st_dev == there.st_dev && ours.st_ino == there.st_ino)
    ::unlinkat(directory_.get(), hiddenName_.c_str(), 0);
  file_.reset();
  directory_.reset();
  hiddenName_.clear();
}

}  // namespace varlin
