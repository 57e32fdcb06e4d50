// Start-up: the tool's own executable beside a separate bare Qt program (bare_window), each
// started afresh under X (xcb): time from fork to the first window mapped, as the X server
// reports it, and peak memory (VmHWM) one second after that, no key typed.
//   xvfb-run -a startup_bench [runs [TOOL]]   (TOOL: another build of pelmora-tool, to compare)
#include <xcb/xcb.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double mappedMs = -1;
    long peakKb = -1;
};

long peakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

Sample measure(xcb_connection_t* x, const std::vector<const char*>& command) {
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x))
        std::free(stale);
    Sample sample;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::execv(command[0], const_cast<char* const*>(command.data()));
        ::_exit(127);
    }
    // The first top-level window mapped after the fork is the program's.
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) {
            sample.mappedMs =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sample.peakKb = peakKilobytes(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "startup_bench: no X display (run it under xvfb-run -a)\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const std::vector<const char*> tool = {argc > 2 ? argv[2] : TOOL_EXECUTABLE, "--service-url",
                                           "https://localhost:1", nullptr};
    const std::vector<const char*> bare = {BARE_EXECUTABLE, nullptr};
    std::vector<double> times[2], memory[2];
    for (int i = 0; i < runs; ++i) { // interleaved, so both see the same machine
        int m = 0;
        for (const auto* command : {&tool, &bare}) {
            const Sample sample = measure(x, *command);
            times[m].push_back(sample.mappedMs);
            memory[m].push_back(double(sample.peakKb));
            ++m;
        }
    }
    std::printf("runs: %d (medians), xcb\n", runs);
    std::printf("tool         mapped %.1f ms, peak %.0f KiB one second later\n", median(times[0]),
                median(memory[0]));
    std::printf("bare window  mapped %.1f ms, peak %.0f KiB one second later\n", median(times[1]),
                median(memory[1]));
    std::printf(
        "tool / bare: time to mapped %.2f (target <= 1.20), peak memory %.2f (target <= 1.30)\n",
        median(times[0]) / median(times[1]), median(memory[0]) / median(memory[1]));
    xcb_disconnect(x);
    return 0;
}
