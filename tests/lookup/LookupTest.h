#pragma once

// Helpers for driving the modal lookup dialogs from a test.

#include "db/Query.h"
#include "ui/Application.h"
#include "ui/Form.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace korva::test {

// Owner of the pending steps of the running test function.
inline std::unique_ptr<QObject> &pendingSteps()
{
    static std::unique_ptr<QObject> owner;
    return owner;
}

// Drops steps that never ran (a call that failed before its dialog showed);
// call it from the test's cleanup().
inline void dropPendingSteps()
{
    pendingSteps().reset();
}

// Runs fn inside the dialog's own loop once it is on screen (Open blocks).
inline void whenShown(ui::Form *form, std::function<void()> fn)
{
    if (!pendingSteps())
        pendingSteps() = std::make_unique<QObject>();
    QTimer::singleShot(0, pendingSteps().get(), [form, fn] {
        if (QTest::qWaitForWindowExposed(form))
            fn();
        // A failed check must not leave the test waiting in the dialog.
        if (QTest::currentTestFailed() && form->isVisible())
            form->setModalResult(ui::Form::mrCancel);
    });
    // A dialog that the steps left open fails the test instead of hanging it.
    QTimer::singleShot(20000, pendingSteps().get(), [form] {
        if (form->isVisible()) {
            QTest::qFail("the dialog was left open", __FILE__, __LINE__);
            form->setModalResult(ui::Form::mrCancel);
        }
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
    ui::Application::ExceptionHandler previous;
    ErrorLog()
    {
        previous = ui::Application::instance()->exceptionHandler();
        ui::Application::instance()->setExceptionHandler(
            [this](QObject *, const std::exception &e) {
                messages << QString::fromUtf8(e.what());
            });
    }
    ~ErrorLog() { ui::Application::instance()->setExceptionHandler(previous); }
};

// An application object whose exception handler fails the test instead of
// showing a message box nobody answers.
inline std::unique_ptr<ui::Application> makeApplication()
{
    auto app = std::make_unique<ui::Application>();
    app->setExceptionHandler([](QObject *, const std::exception &e) {
        QFAIL(qPrintable(QStringLiteral("unexpected error: ") + QString::fromUtf8(e.what())));
    });
    return app;
}

} // namespace korva::test
