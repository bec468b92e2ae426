/*
 * Supplies the closing and keyboard handlers that single forms share, with empty show and destroy
 * handlers for derived forms to call.
 */
#include "forms/base/C_Form5.h"

#include "ui/Buttons.h"

#include <QCoreApplication>

TF_Single_Form5::TF_Single_Form5(QWidget *owner)
    : TF_Global_Form5(owner)
{ }

void TF_Single_Form5::B_SairClick(QObject *)
{
    // A modal run ends with the cancel result.
    closeForm();
}

void TF_Single_Form5::Sair1Click(QObject *)
{
    // Going through the button gives the menu item whatever click handler B_Sair has.
    component<korva::ui::SpeedButton>(QStringLiteral("B_Sair"))->performClick();
}

void TF_Single_Form5::FormCreate(QObject *)
{
    QCoreApplication::processEvents();
}

void TF_Single_Form5::FormKeyPress(QObject *, QChar &Key)
{
    // Key is passed by reference: EnterAsTab clears it when Enter moves the focus.
    EnterAsTab(this, Key);
}

void TF_Single_Form5::FormShow(QObject *) { }

void TF_Single_Form5::FormDestroy(QObject *) { }
