#pragma once

#include "ModuleLoader.h"

#include <QMainWindow>

class QLabel;

// The sample host's main window: offers the report from a menu and a button.
class HostWindow : public QMainWindow
{
    Q_OBJECT
public:
    HostWindow(korva::host::ModuleLoader &module, bool modal, QWidget *parent = nullptr);

public slots:
    void openReport();

private:
    korva::host::ModuleLoader &m_module;
    bool m_modal;
};
