#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `probe` on the next modal window that opens, from inside that window's own event
// loop, so a test can look at a message box or dialog and close it. The probe is dropped
// with `owner`.
inline void whenModalOpens(QObject *owner, std::function<void(QWidget *)> probe)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, probe = std::move(probe)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> guard(modal);
        probe(modal);
        // A modal window the probe failed to close would block the test for good: fail it
        // and close the window, so that the run goes on.
        if (guard && guard->isVisible() && QApplication::activeModalWidget() == guard) {
            QTest::qFail("the modal window was left open", __FILE__, __LINE__);
            guard->close();
        }
    });
    timer->start();
}
