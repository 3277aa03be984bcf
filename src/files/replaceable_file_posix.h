// A file replaced in place on POSIX, as its two halves share it: the
// temporary file's life and the rename (replace_posix.cpp), and the write
// back into a file with several names through a journal
// (write_back_posix.cpp), with what a journal left by a killed run means for
// the next open.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>

#include "files/posix_files.h"
#include "files/replace_file.h"

namespace lorvex::replace {

class PosixReplaceableFile final : public TempFileReplacement {
 public:
  PosixReplaceableFile(posix::OpenedFile file, bool keepDate)
      : TempFileReplacement(file.path, keepDate), file_(std::move(file)), source_(file_.fd.Get()) {
    source_.ExpectSize(static_cast<std::uint64_t>(file_.st.st_size));
  }
  ~PosixReplaceableFile() override;

  ByteSource& Source() override { return source_; }
  std::uint64_t SizeAtOpen() const noexcept override {
    return static_cast<std::uint64_t>(file_.st.st_size);
  }

  int TempFd() const noexcept { return temp_fd_.Get(); }
  dev_t Device() const noexcept { return file_.st.st_dev; }

  // Called with the signals blocked.
  Failure Replace();

 protected:
  void CreateTemp() override;
  void EmptyTemp() override;
  void CopyPrefix(std::uint64_t size) override;
  const char* PrefixInMemory(std::uint64_t size) override { return source_.Head(size); }
  void WriteTemp(const char* data, std::size_t size, std::uint64_t offset) override;
  Failure CompleteTemp() override;
  void AbandonedUnwritten() override;
  Failure DeleteTemp() override;

 private:
  void Adopt(int slot, posix::FdOwner fd, std::string name);
  void StartWriteBack(std::uint64_t end) noexcept;

  // The temporary file is no longer ours to remove: it has taken the file's
  // place, or it is the journal of a write-back.
  void Forget();

  // The complete text of a temporary file that lost its name, `size`
  // bytes, into a new one.
  Failure Remake(std::uint64_t size);

  // Size, time and identity as they were when the conversion began, checked
  // on the open file and on the entry in its folder; the open file as it is
  // now in `now`.
  Failure CheckUnchanged(struct stat& now);

  // The durable temporary file becomes the journal, and the converted text
  // goes into the file's own inode (write_back_posix.cpp).
  Failure WriteBack();
  Failure WriteBackLeased(int out);

  posix::OpenedFile file_;
  posix::FileSource source_;
  posix::FdOwner temp_fd_;
  std::uint64_t written_back_ = 0;  // the temporary file's bytes whose write-back has begun
  std::string temp_name_;
  int slot_ = -1;
  bool leftoversLooked_ = false;
};

// The write-back of an interrupted run that the file's journal still holds
// is settled before the file is looked at again.
Failure FinishPendingWriteBack(posix::OpenedFile& file);

// A file that a write-back left half written, or whose journal cannot be
// settled now, is refused to a reader: never read as if it were whole.
Failure RefusePendingWriteBack(const posix::OpenedFile& file);

}  // namespace lorvex::replace
