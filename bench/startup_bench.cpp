// Start-up: time from process start to the main window shown with the focus in the barcode
// field, and peak memory, beside a bare Qt program showing one 600 x 517 window.
//   startup_bench [runs]        (runs itself as the child: startup_bench --child tool|bare)
#include "application.h"
#include "fields/text_field.h"
#include "main.h"

#include <QLabel>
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
        if (std::strcmp(mode, "text") == 0) // the same, with one line of Chinese text
            (new QLabel(QStringLiteral("店铺电脑收银系统-辅助工具"), window.get()))->move(20, 20);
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
    const char* modes[] = {"tool", "bare", "text"};
    std::vector<double> times[3], memory[3];
    for (int i = 0; i < runs; ++i) { // interleaved, so all see the same machine
        for (int m = 0; m < 3; ++m) {
            const Sample sample = measure(argv[0], modes[m]);
            times[m].push_back(sample.milliseconds);
            memory[m].push_back(double(sample.peakKilobytes));
        }
    }
    std::printf("runs: %d (medians)\n", runs);
    for (int m = 0; m < 3; ++m)
        std::printf("%-5s %.1f ms, peak %.0f KiB\n", modes[m], median(times[m]), median(memory[m]));
    std::printf("tool / bare window:      time %.2f (target <= 1.20), memory %.2f (target <= 1.30)\n",
                median(times[0]) / median(times[1]), median(memory[0]) / median(memory[1]));
    std::printf("tool / window with text: time %.2f, memory %.2f\n", median(times[0]) / median(times[2]),
                median(memory[0]) / median(memory[2]));
    return 0;
}
