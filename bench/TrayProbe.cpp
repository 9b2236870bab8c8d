// SPDX-License-Identifier: MIT
// The floor wakecup is measured against: a bare Qt 6 tray icon (QSystemTrayIcon, which docks in
// an X11 tray the same way) that shows a new picture on every click and quits on SIGTERM through
// its event loop, as a Qt program does.
//
//   tray_probe [pictures per click] [pictures per second]      (defaults 1 and 60)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace {
int quitPipe[2];
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int perClick = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int perSecond = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 1000) : 60;

    std::vector<QIcon> pictures;
    for (int i = 0; i <= perClick; ++i) {
        QPixmap pixmap(44, 44);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor::fromHsv(i * 300 / (perClick + 1), 200, 200));
        painter.drawEllipse(QRectF(4, 4, 36, 36).adjusted(0, 0, -i % 8, 0));
        pictures.emplace_back(pixmap);
    }
    QSystemTrayIcon tray(pictures[0]);
    QTimer frames;
    frames.setInterval(1000 / perSecond);
    int shown = 0;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        ++shown;
        tray.setIcon(pictures[static_cast<std::size_t>(shown) % pictures.size()]);
        if (shown % perClick == 0) {
            frames.stop();
        }
    });
    QObject::connect(&tray, &QSystemTrayIcon::activated, [&] { frames.start(); });

    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return 1;
    }
    std::signal(SIGTERM, [](int) { [[maybe_unused]] auto n = ::write(quitPipe[1], "q", 1); });
    QSocketNotifier quit(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });

    tray.show();
    return QApplication::exec();
}
