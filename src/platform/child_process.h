// Other programs run as children, for what only they can read (git's index
// and objects), and the folder this process runs in.
#pragma once

#include <string>
#include <vector>

namespace lorvex {

// The current folder, absolute, '/' between parts (WTF-8 on Windows, with its
// drive: "C:/Users/u"). Empty when the system cannot tell.
std::string CurrentFolderPath();

// A child with pipes on its standard input and output; its standard error is
// this process's own. The program is found through PATH.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Answers with 0, or the system's error code (ENOENT when there is no such
  // program). `args[0]` is the program's name.
  int Start(const std::vector<std::string>& args);
  // Writes all of `bytes`; false when the child no longer reads.
  bool Write(const std::string& bytes);
  // Ends the child's input.
  void CloseInput();
  // Up to `size` bytes; 0 at the end of its output.
  std::size_t Read(char* buffer, std::size_t size);
  // Waits for the child; its exit status, or -1 when a signal ended it.
  int Wait();

 private:
#ifdef _WIN32
  void* process_ = nullptr;
  void* input_ = nullptr;
  void* output_ = nullptr;
#else
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
#endif
};

}  // namespace lorvex
