#pragma once

// Lets the calling thread yield the CPU to the threads that answer the tool: on Linux a
// thread has a nice value of its own. Once per thread; later calls change nothing.
void lowerThisThreadsPriority();
