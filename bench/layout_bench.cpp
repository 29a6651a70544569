// One apply_layout pass over every recorded control of the three windows.
#include "app/layout.h"
#include "ui/main_frame.h"
#include "app/startup.h"
#include "platform/screen.h"
#include "bench/base_generator.h"
#include "catalogue/base.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

void apply_layout_bench(benchmark::State& state)
{
    QWidget* main = main_window().window;
    bool large = false;
    for (auto _ : state) {
        // Alternate sizes so every pass really moves the controls.
        large = !large;
        main->resize(large ? QSize(1086, 905) : QSize(810, 675));
        apply_layout();
    }
    // Set once after the loop, so the count is reported as it stands and not divided by the number
    // of passes.
    state.counters["controls"] = recorded_control_count();
}
BENCHMARK(apply_layout_bench)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char* argv[])
{
    // Qt chooses its platform plugin while QApplication is constructed, so this has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium, inside the web engine, refuses to start as root while its sandbox is on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    QTemporaryDir work;
    // The relative config.txt below then lands in the temporary folder, which is removed with
    // everything in it when main ends.
    QDir::setCurrent(work.path());
    const QString base = work.filePath(QStringLiteral("bench.mir"));
    create_bench_base(base);
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    config.write((base + QStringLiteral("\n\n")).toUtf8());
    config.close();
    set_screen_size_for_tests(QSize(1024, 768));
    if (start_application() != StartOutcome::running)
        return 1;
    // The benchmark loop reads main_window(), so the runs sit between start_application and
    // shutdown_application.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shutdown_application();
    return 0;
}
