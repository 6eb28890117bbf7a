#pragma once
// A file written under a hidden name beside the name it is for, and given
// that name only once it is whole. Until then a file of that name stays as
// it was, and a writer cut off (a crash, SIGKILL, a power cut) leaves
// nothing under the name that could pass for a whole file. The hidden name
// begins with a dot, so it fits no 8.3 name: no search of a drive, and so
// no listing of the program, sees it.

#include <string>
#include <string_view>

#include "platform/serial/serial_fd.h"

namespace varlin {

class StagedFile {
 public:
  StagedFile() = default;
  // What was never settled goes.
  ~StagedFile() { discard(); }
  StagedFile(StagedFile&&) = default;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the hidden file for `finalName` in `directory` (taken over):
  // exclusively, never through a symlink. 0, or the errno of the failure.
  int create(UniqueFd directory, std::string_view finalName);

  bool isOpen() const { return static_cast<bool>(file_); }
  int fd() const { return file_.get(); }
  const std::string& hiddenName() const { return hiddenName_; }

  // Gives the file its final name and closes it. With `replace` an entry
  // of that name (a file, or a symlink itself, never what it points to) is
  // replaced; without, one that exists makes it fail (EEXIST). 0, or the
  // errno of the failure, after which the hidden file is gone as well.
  int settle(bool replace);
  // Removes the hidden file, if it is still ours, and closes it.
  void discard();

 private:
  int moveInPlace(bool replace);

  UniqueFd directory_;
  UniqueFd file_;
  std::string hiddenName_;
  std::string finalName_;
};

}  // namespace varlin
