#pragma once

// Helpers for driving the modal lookup dialogs from a test.

#include "db/Query.h"
#include "ui/Application.h"
#include "ui/Form.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

namespace korva::test {

// Runs fn inside the dialog's own loop once it is on screen (Open blocks).
inline void whenShown(ui::Form *form, std::function<void()> fn)
{
    QTimer::singleShot(0, form, [form, fn] {
        if (QTest::qWaitForWindowExposed(form))
            fn();
        // A failed check must not leave the test waiting in the dialog.
        if (QTest::currentTestFailed() && form->isVisible())
            form->setModalResult(ui::Form::mrCancel);
    });
}

// Records the statements the module sends.
struct StatementLog
{
    QStringList texts;
    int id;
    StatementLog()
    {
        id = db::addStatementObserver(
            [this](const db::StatementEvent &e) { texts << e.builtText; });
    }
    ~StatementLog() { db::removeStatementObserver(id); }
    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }
};

// Records what reaches the application's exception handler.
struct ErrorLog
{
    QStringList messages;
    ErrorLog()
    {
        ui::Application::instance()->setExceptionHandler(
            [this](QObject *, const std::exception &e) {
                messages << QString::fromUtf8(e.what());
            });
    }
    ~ErrorLog() { ui::Application::instance()->setExceptionHandler({}); }
};

} // namespace korva::test
