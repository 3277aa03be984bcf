// The files of a run go through in order: the work of a file (its
// conversion) may run on another thread, while what is told of it, and what
// follows from that, happens on the calling thread in the order the files
// came, whatever order their work ends in.
//
// The Windows toolchain (mingw-w64 with win32 threads) has no std::thread:
// there every file is worked on and told at once, on the calling thread.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#ifndef _WIN32
#define LORVEX_PIPELINE_THREADS 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace lorvex::cli {

class Pipeline {
 public:
  // `threads`: how many threads work, the calling one included; 1 does each
  // file's work and telling at once, on the calling thread.
  // `depth`: how many files may be under way at most, which bounds the
  // memory and the descriptors they hold.
  Pipeline(unsigned threads, std::size_t depth);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // `work` may be empty; `tell` runs after it, and after the tell of every
  // file added before. An exception from `work` comes out of the call that
  // would have told it. `here`: the work is done at once on the calling
  // thread, as for a file too small to be worth handing over.
  void Add(std::function<void()> work, std::function<void()> tell, bool here = false);
  // Tells every file added so far. Nothing while a tell is running: what
  // that tell says comes in its turn anyway.
  void Drain();

  std::size_t Depth() const noexcept { return depth_; }

 private:
  struct Entry {
    std::function<void()> work;
    std::function<void()> tell;
    std::exception_ptr error;
    bool done = false;
  };

  void Work();
  // Tells the first files whose work is done, and waits for more while
  // more than `most` are left.
  void TellDone(std::size_t most);

  std::size_t depth_;
  unsigned threads_;
  bool telling_ = false;
  std::deque<std::unique_ptr<Entry>> entries_;  // the calling thread's, in order
#ifdef LORVEX_PIPELINE_THREADS
  std::mutex mutex_;
  std::condition_variable work_;  // for the workers
  std::condition_variable done_;  // for the calling thread
  std::deque<Entry*> queue_;      // not taken by a worker yet
  bool stopping_ = false;
  std::vector<std::thread> workers_;
#endif
};

}  // namespace lorvex::cli
