#pragma once

// Driving modal forms from a test: the callback runs once a visible form of
// class T runs its modal loop. A form still open after the callback is
// cancelled (at once, or after five seconds when the callback should have
// closed it), so that a test never hangs.

#include "ui/Form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace korva::test {

template<typename T> T *runningModal()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *f = qobject_cast<T *>(w); f && f->isVisible() && f->isModalRunning())
            return f;
    }
    return nullptr;
}

template<typename T> void whenModal(std::function<void(T *)> fn, bool closeAfter = true)
{
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, fn, closeAfter] {
        T *form = runningModal<T>();
        if (!form && clock->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        if (!form)
            return;
        QPointer<T> alive(form);
        fn(form);
        // A form that should have closed by itself gets a few seconds, then
        // is cancelled (which the test sees in the modal result).
        QTimer::singleShot(closeAfter ? 0 : 5000, [alive] {
            if (alive && alive->isModalRunning())
                alive->setModalResult(ui::Form::mrCancel);
        });
    });
    timer->start();
}

} // namespace korva::test
