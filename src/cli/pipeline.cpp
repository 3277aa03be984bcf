#include "cli/pipeline.h"

#include <algorithm>

namespace lorvex::cli {
namespace {

constexpr std::size_t kHandOver = 16;

}  // namespace

Pipeline::Pipeline(unsigned threads, std::size_t depth)
    : depth_(std::max<std::size_t>(depth, 1)), threads_(std::max(threads, 1u)) {}

Pipeline::~Pipeline() {
#ifdef LORVEX_PIPELINE_THREADS
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
#endif
  // Files never told (after an exception) are let go with the entries:
  // their own destructors remove their temporary files.
}

void Pipeline::Work() {
#ifdef LORVEX_PIPELINE_THREADS
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Entry* entry = queue_.front();
    queue_.pop_front();
    lock.unlock();
    try {
      entry->work();
    } catch (...) {
      entry->error = std::current_exception();
    }
    lock.lock();
    entry->done = true;
    done_.notify_one();
  }
#endif
}

void Pipeline::Add(std::function<void()> work, std::function<void()> tell, bool here) {
  auto entry = std::make_unique<Entry>();
  entry->tell = std::move(tell);
#ifndef LORVEX_PIPELINE_THREADS
  (void)here;
#else
  if (work && threads_ > 1 && !here) {
    // The workers start with the first file handed over: a run of small
    // files never pays for them.
    if (workers_.empty()) {
      for (unsigned i = 1; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
    }
    entry->work = std::move(work);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(entry.get());
      entries_.push_back(std::move(entry));
      // Files go over a few at a time: a worker woken for each small file
      // would cost more than its conversion.
      wake = queue_.size() >= kHandOver;
    }
    if (wake) work_.notify_all();
    TellDone(depth_ - 1);
    return;
  }
#endif
  // Nothing to wait for but the files before.
  if (work) {
    try {
      work();
    } catch (...) {
      entry->error = std::current_exception();
    }
  }
  entry->done = true;
  entries_.push_back(std::move(entry));
  TellDone(depth_ - 1);
}

void Pipeline::Drain() { TellDone(0); }

void Pipeline::TellDone(std::size_t most) {
  if (telling_) return;
  while (!entries_.empty()) {
    Entry& entry = *entries_.front();
#ifdef LORVEX_PIPELINE_THREADS
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!entry.done) {
        if (entries_.size() <= most) return;
        // What is queued is needed now.
        work_.notify_all();
        done_.wait(lock, [&entry] { return entry.done; });
      }
    }
#else
    (void)most;
    (void)entry;
#endif
    // Taken off before it is told: after an exception the rest stay in
    // order.
    const std::unique_ptr<Entry> told = std::move(entries_.front());
    entries_.pop_front();
    if (told->error) std::rethrow_exception(told->error);
    telling_ = true;
    try {
      if (told->tell) told->tell();
    } catch (...) {
      telling_ = false;
      throw;
    }
    telling_ = false;
  }
}

}  // namespace lorvex::cli
