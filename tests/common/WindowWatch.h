#pragma once

// Looks at the application's windows while a call runs (a modal window's
// event loop included): every interval it hands each visible top-level
// window to a function of the test's, which may close it.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace korva::test {

class WindowWatch
{
public:
    explicit WindowWatch(std::function<void(QWidget *)> look, int intervalMs = 20)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [look = std::move(look)] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible())
                    look(w);
            }
        });
        m_timer.start(intervalMs);
    }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace korva::test
