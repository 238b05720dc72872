/*
 * Keeps a sliding window of crash times, dropping those a full period old before counting the new
 * one.
 */
#include "shell/desktop/web_process_crashes.h"

namespace vidora::desktop {

bool WebProcessCrashes::gives_up_at(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= period_) recent_.pop_front();
  recent_.push_back(now);
  return recent_.size() >= limit_;
}

}  // namespace vidora::desktop
