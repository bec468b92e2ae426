// Without a host QApplication, the module's application object creates one
// (offscreen when no display is configured) and destroys only its own.

#include "ui/Application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "FAIL: %s (line %d)\n", #cond, __LINE__);                         \
            return 1;                                                                              \
        }                                                                                          \
    } while (0)

int main()
{
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    CHECK(!QCoreApplication::instance());
    QPointer<QObject> owned;
    QPointer<QWidget> w;
    {
        korva::ui::Application app;
        CHECK(app.ownsQApplication());
        CHECK(qobject_cast<QApplication *>(QCoreApplication::instance()));
        CHECK(QGuiApplication::platformName() == QLatin1String("offscreen"));
        // Module-wide objects go with the application object.
        owned = new QObject;
        app.adopt(owned);
        w = new QWidget;
        app.adopt(w);
        CHECK(owned && w);
        // Abort never reaches the handler; other errors do.
        int routed = 0;
        app.setExceptionHandler([&](QObject *, const std::exception &) { ++routed; });
        CHECK(!korva::ui::guarded(nullptr, [] { korva::ui::abort(); }));
        CHECK(!korva::ui::guarded(nullptr, [] { throw std::logic_error("x"); }));
        CHECK(routed == 1);
    }
    CHECK(!owned && !w);
    CHECK(!QCoreApplication::instance());
    // A second module start in the same process works again.
    {
        korva::ui::Application app;
        CHECK(app.ownsQApplication());
    }
    CHECK(!QCoreApplication::instance());
    std::puts("PASS");
    return 0;
}
