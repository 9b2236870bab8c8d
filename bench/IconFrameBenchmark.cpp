// SPDX-License-Identifier: MIT
// One frame of the animated status icon: interpolate, build every path, paint.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "platform/linux/icon/DrawListPainter.h"
#include "wakecup/icon/StatusIconModel.h"
#include "wakecup/icon/StatusIconView.h"

namespace {

using wakecup::SleepState;
using wakecup::StatusIconModel;
using wakecup::StatusIconView;
namespace platform = wakecup::platform;

constexpr platform::Size kHostSize{26, 26};

// A view in the middle of the busiest transition: the cup fills with the stream pouring, the
// steam waits to rise, the colour turns hot and the timer badge fades in.
struct AnimatingIcon {
    platform::Date now{};
    std::shared_ptr<StatusIconModel> model =
        std::make_shared<StatusIconModel>([this] { return now; });
    std::shared_ptr<StatusIconView> view =
        std::make_shared<StatusIconView>(model, [this] { return now; });

    AnimatingIcon() { model->update(SleepState::Mode::keepAwakeClosedLid, true, true); }

    // The frames of the first 0.8 s, one every 1/60 s, round and round.
    platform::Date frameDate(std::int64_t frame) const {
        return now + platform::Seconds(static_cast<double>(frame % 48) / 60);
    }
};

void BM_IconDrawList(benchmark::State& state) {
    AnimatingIcon icon;
    std::int64_t frame = 0;
    for (auto _ : state) {
        auto list =
            icon.view->render(kHostSize, icon.frameDate(frame++), platform::Appearance::light());
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_IconDrawList);

void BM_IconFrame(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    AnimatingIcon icon;
    std::int64_t frame = 0;
    for (auto _ : state) {
        auto list =
            icon.view->render(kHostSize, icon.frameDate(frame++), platform::Appearance::dark());
        QImage image = wakecup::linux_backend::paintDrawList(list, scale);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::to_string(static_cast<int>(kHostSize.width * scale)) + " px square");
}
BENCHMARK(BM_IconFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same frames through the painter that production uses, which paints each one over the
// image of the frame before last.
void BM_IconFrameReusingImages(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    AnimatingIcon icon;
    wakecup::linux_backend::DrawListPainter painter;
    std::int64_t frame = 0;
    for (auto _ : state) {
        auto list =
            icon.view->render(kHostSize, icon.frameDate(frame++), platform::Appearance::dark());
        QImage image = painter.paint(list, scale);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_IconFrameReusingImages)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A frame whose picture holds still (the steam waiting to rise): the painter that production uses
// compares the draw list with the last one and paints nothing.
void BM_IconFrameUnchanged(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    AnimatingIcon icon;
    wakecup::linux_backend::DrawListPainter painter;
    const auto date = icon.frameDate(10);
    for (auto _ : state) {
        auto list = icon.view->render(kHostSize, date, platform::Appearance::dark());
        QImage image = painter.paint(list, scale);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::to_string(painter.paintedCount()) + " painted");
}
BENCHMARK(BM_IconFrameUnchanged)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
