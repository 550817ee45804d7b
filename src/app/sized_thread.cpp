#include "app/sized_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace vorla {
namespace {

struct Job {
  const std::function<void()>* task;
  bool failed = false;
};

extern "C" void* run_job(void* argument) {
  auto* job = static_cast<Job*>(argument);
  try {
    (*job->task)();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

std::string system_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Result<SizedThreadEnd> run_on_sized_thread(std::size_t stack_bytes,
                                           const std::function<void()>& task) {
  pthread_attr_t attributes;
  if (const int code = pthread_attr_init(&attributes); code != 0) return error(system_text(code));
  Job job{&task};
  pthread_t thread{};
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (code == 0) code = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (code != 0) return error(system_text(code));
  pthread_join(thread, nullptr);
  return job.failed ? SizedThreadEnd::Failed : SizedThreadEnd::Finished;
}

}  // namespace vorla
