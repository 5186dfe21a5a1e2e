#include "platform/bass/EngineThread.h"

#include <pthread.h>
#include <sched.h>

namespace {

// Above ordinary work, well below the system's own real-time threads.
constexpr int RealTimePriority = 10;

}  // namespace

void SetUpEngineThread(const char* name, bool realTime)
{
    pthread_setname_np(pthread_self(), name);
    if (!realTime) return;
    sched_param parameters{};
    parameters.sched_priority = RealTimePriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
}
