/*
 * Runs the view and print clicks of a report form one at a time and shows a report in a modal
 * preview. FormCreate saves the two handlers already bound to the buttons and installs guards in
 * their place; a guard passes its saved handler to RunGuarded. Both guards share BotaoClicado, so
 * a running view click also blocks a print click.
 */
#include "forms/base/C_Print_Form5.h"

#include "forms/base/C_Global_Form5.h"
#include "forms/dialogs/U_Preview.h"

#include "engine/Report.h"
#include "sheet/SheetWriter.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>

using namespace korva;

TF_Print_Form5::TF_Print_Form5(QWidget *owner)
    : ui::Form(owner)
{ }

TF_Print_Form5::~TF_Print_Form5() = default;

void TF_Print_Form5::FormCreate(QObject *)
{
    QCoreApplication::processEvents();
    // The definition's bindings are in place: keep them and put the guards in
    // front of them.
    auto *visualiza = component<ui::SpeedButton>(QStringLiteral("B_Visualiza"));
    auto *imprime = component<ui::SpeedButton>(QStringLiteral("B_Imprime"));
    // Read before setHandler: read later, the saved handler would be the guard itself, and a click
    // would find BotaoClicado true and abort.
    EventoVisualizaFilho = ui::handler(visualiza, "OnClick");
    EventoImprimeFilho = ui::handler(imprime, "OnClick");
    ui::setHandler(visualiza, "OnClick", ui::EventHandler::method(this, "VisualizaGuard"));
    ui::setHandler(imprime, "OnClick", ui::EventHandler::method(this, "ImprimeGuard"));
    BotaoClicado = false;
}

void TF_Print_Form5::FormKeyPress(QObject *, QChar &Key)
{
    EnterAsTab(this, Key);
}

void TF_Print_Form5::FormShow(QObject *) { }

void TF_Print_Form5::B_VisualizaClick(QObject *) { }

void TF_Print_Form5::B_ImprimeClick(QObject *) { }

void TF_Print_Form5::B_SairClick(QObject *)
{
    closeForm();
}

void TF_Print_Form5::B_ConfiguraClick(QObject *)
{
    component<ui::PrintDialog>(QStringLiteral("PrintDialog1"))->execute();
}

void TF_Print_Form5::VisualizaGuard(QObject *Sender)
{
    RunGuarded(EventoVisualizaFilho, Sender);
}

void TF_Print_Form5::ImprimeGuard(QObject *Sender)
{
    RunGuarded(EventoImprimeFilho, Sender);
}

void TF_Print_Form5::RunGuarded(const ui::EventHandler &saved, QObject *Sender)
{
    // The focused control's exit handler runs now; its exception ends the click.
    setActiveControl(nullptr);
    if (BotaoClicado)
        ui::abort(); // a click while another one runs is ignored
    BotaoClicado = true;
    // Declared after the check, so an ignored second click does not clear the flag of the click
    // still running.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset { BotaoClicado };
    saved.call(Sender);
}

void TF_Print_Form5::Preview(QObject *, report::Report *Report)
{
    auto *preview = CreateForm<TF_Preview>();
    if (auto *app = ui::Application::instance())
        app->adopt(preview);
    F_Preview = preview;
    struct Release
    {
        TF_Preview *window;
        ~Release()
        {
            // A preview opened meanwhile may have replaced F_Preview; the pointer is cleared here
            // just when it still names this window.
            if (F_Preview == window)
                F_Preview = nullptr;
            delete window;
        }
    } release { preview };
    preview->Execute(Report);
}
