// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace wakecup::linux_backend::testing {

// Acts on the first modal dialog or popup that opens while a blocking call runs. If none opens
// within the bound, it closes whatever is open so the call returns and the test fails instead of
// hanging.
inline void whenOpened(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                       int boundMilliseconds = 10000) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [find = std::move(find), act = std::move(act), clock, poll, boundMilliseconds] {
        if (QWidget* widget = find(); widget != nullptr && widget->isVisible()) {
            act(widget);
            *poll = nullptr;  // break the cycle
            return;
        }
        if (clock->elapsed() > boundMilliseconds) {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

inline void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

inline QWidget* activeModal() {
    return QApplication::activeModalWidget();
}
inline QWidget* activePopup() {
    return QApplication::activePopupWidget();
}

}  // namespace wakecup::linux_backend::testing
