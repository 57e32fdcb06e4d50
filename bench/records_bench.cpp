// The records page on a long day: adding one row to a list of 10,000 and redrawing the page,
// target under 2 ms.
//   QT_QPA_PLATFORM=offscreen records_bench
#include "records/records_page.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

// Rows recorded before timing starts.
constexpr int kLongDay = 10000;

// Every third serial is a goods add with a name; the others are stocktakes. Every 17th is refused.
// The barcode pads serial % 50000 to five digits, so serial 7 gives 6901234500007.
SubmitRecord sample(int serial) {
    const bool goods = serial % 3 == 0;
    return {goods ? SubmitKind::GoodsAdd : SubmitKind::Stocktake,
            QStringLiteral("69012345%1").arg(serial % 50000, 5, 10, QLatin1Char('0')),
            goods ? QStringLiteral("可口可乐 330ml") : QString(), QString::number(serial % 12),
            serial % 17 == 0 ? ShopService::Outcome::Refused : ShopService::Outcome::Success};
}

void AddRowAndRedraw(benchmark::State& state) {
    RecordsPage page;
    page.resize(600, 327);
    // Shown so that repaint draws. The 10,000 rows and their pending events are handled before
    // timing, so each iteration measures one added row.
    page.show();
    for (int serial = 0; serial < kLongDay; ++serial)
        page.record(sample(serial));
    QApplication::processEvents();
    int serial = kLongDay;
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        page.record(sample(serial++));
        QApplication::processEvents(); // the view's deferred layout
        page.repaint();                // drawn now, not at the next frame
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Manual time counts only the record, the layout and the repaint, not the loop's own
        // bookkeeping.
        state.SetIterationTime(took.count());
        slowest = std::max(slowest, took.count());
    }
    // 10,000 plus the 2,000 iterations.
    state.counters["rows_at_end"] = serial;
    state.counters["slowest_ms"] = slowest * 1000;
}
BENCHMARK(AddRowAndRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace

int main(int argc, char** argv) {
    // Offscreen is the default platform unless the environment already names one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
