#pragma once

// Helpers for tests that drive the module as a host does (ModuleLoader).

#include "ui/Application.h"

#include <QApplication>
#include <QObject>
#include <QString>
#include <QWidget>
#include <exception>

namespace korva::test {

// The text of the exception a call throws; empty when it throws none.
template<typename Fn> QString errorOf(Fn fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// A module object by name: the forms are widgets, the data module a child of
// the module's application object.
inline QObject *findModuleObject(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == name)
            return w;
    }
    if (ui::Application *app = ui::Application::instance()) {
        for (QObject *o : app->children()) {
            if (o->objectName() == name)
                return o;
        }
    }
    return nullptr;
}

} // namespace korva::test
