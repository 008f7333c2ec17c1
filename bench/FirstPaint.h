#pragma once
// The clock and the first-paint probe that bench_startup and its floor, bench_bare_window, share: both
// report the same moment the same way, so that their difference is the programs' own.
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pictile::bench {

inline long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Reports the first paint of one widget, then ends the process at once: what comes after is not measured.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::printf("%lld\n", nowNs());
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

} // namespace pictile::bench
