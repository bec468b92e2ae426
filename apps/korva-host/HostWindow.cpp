/*
 * Builds the main window in code, with a menu action and a button that both lead to openReport,
 * which asks the module loader to show the report. The loader is held by reference, so it must
 * outlive the window, and it must be loaded before a report is opened.
 */
#include "HostWindow.h"

#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

HostWindow::HostWindow(korva::host::ModuleLoader &module, bool modal, QWidget *parent)
    : QMainWindow(parent)
    , m_module(module)
    , m_modal(modal)
{
    setWindowTitle(QStringLiteral("Korva - Recebimento"));
    // "Arquivo" first, as in every desktop program.
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    connect(file->addAction(QStringLiteral("&Sair")), &QAction::triggered, this, &QWidget::close);
    QMenu *reports = menuBar()->addMenu(QStringLiteral("&Relatórios"));
    QAction *act = reports->addAction(QStringLiteral("Relação de Produtos &Recepcionados"));
    connect(act, &QAction::triggered, this, &HostWindow::openReport);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *title
        = new QLabel(QStringLiteral("<h2>Korva</h2><p>Recebimento de produtos</p>"), central);
    auto *button = new QPushButton(QStringLiteral("Relação de Produtos Recepcionados..."), central);
    // A scripted click:B_Relatorio step finds the button by this object name.
    button->setObjectName(QStringLiteral("B_Relatorio"));
    connect(button, &QPushButton::clicked, this, &HostWindow::openReport);
    layout->addWidget(title);
    layout->addWidget(button);
    layout->addStretch();
    setCentralWidget(central);
    resize(520, 300);
}

void HostWindow::openReport()
{
    // Exceptions from the module end here as a message box, because Qt does not support throwing
    // out of a slot through its event loop.
    try {
        m_module.showReport(m_modal);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Korva"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        QMessageBox::critical(this, QStringLiteral("Korva"),
                              QStringLiteral("Unknown failure in the report module."));
    }
}
