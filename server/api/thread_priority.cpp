/*
 * Raises the calling thread's nice value once, remembered by a thread_local flag.
 */
#include "thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

void lowerThisThreadsPriority() {
    constexpr int kNiceness = 10;
    thread_local bool lowered = false;
    if (!lowered)
        ::setpriority(PRIO_PROCESS, ::gettid(), kNiceness);
    lowered = true;
}
