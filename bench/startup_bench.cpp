// Start-up: time from process start to the main window shown with the focus in the barcode
// field, and peak memory, beside a bare Qt program showing one 600 x 517 window.
//   startup_bench [runs]        (runs itself as the child: startup_bench --child tool|bare)
#include "application.h"
#include "fields/text_field.h"
#include "main.h"

#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int child(const char* mode) {
    Application application(
        *new int(1), new char* [2] { const_cast<char*>("startup_bench"), nullptr });
    std::unique_ptr<QWidget> window;
    QWidget* ready = nullptr;
    if (std::strcmp(mode, "tool") == 0) {
        auto* form = new TForm1(AppOptions{QStringLiteral("https://localhost:1"), {}});
        window.reset(form);
        ready = form->barcodeinputEdit;
    } else {
        window = std::make_unique<QWidget>();
        window->resize(600, 517);
        ready = window.get();
    }
    window->show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window->isVisible() &&
            (ready == window.get() || ready->hasFocus() || window->focusWidget() == ready))
            QCoreApplication::quit();
    });
    poll.start(0);
    return application.exec();
}

struct Sample {
    double milliseconds;
    long peakKilobytes;
};

Sample measure(const char* self, const char* mode) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(self, self, "--child", mode, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {ms, usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2]);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    std::vector<double> toolTime, bareTime, toolMemory, bareMemory;
    for (int i = 0; i < runs; ++i) { // interleaved, so both see the same machine
        const Sample tool = measure(argv[0], "tool");
        const Sample bare = measure(argv[0], "bare");
        toolTime.push_back(tool.milliseconds);
        bareTime.push_back(bare.milliseconds);
        toolMemory.push_back(double(tool.peakKilobytes));
        bareMemory.push_back(double(bare.peakKilobytes));
    }
    std::printf("runs: %d (medians)\n", runs);
    std::printf("tool: %.1f ms, peak %.0f KiB\n", median(toolTime), median(toolMemory));
    std::printf("bare: %.1f ms, peak %.0f KiB\n", median(bareTime), median(bareMemory));
    std::printf("time ratio %.2f (target <= 1.20), memory ratio %.2f (target <= 1.30)\n",
                median(toolTime) / median(bareTime), median(toolMemory) / median(bareMemory));
    return 0;
}
