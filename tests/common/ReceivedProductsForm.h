#pragma once

// Drives the received-products report form as a user does: opened as the
// export opens it, filters filled in, tool-bar buttons clicked through the
// print form's guard. Needs the module (ModuleSession).

#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "controls/NumEdit.h"
#include "ui/Buttons.h"
#include "ui/Editors.h"

#include <QDate>
#include <QTest>
#include <memory>

namespace korva::test {

using ReceivedProductsForm = TF_RRelacaoProdutosRecepcionados;

inline void setPeriod(ReceivedProductsForm *f, const QDate &from, const QDate &to)
{
    f->cxDateEdit1()->setDate(from);
    f->cxDateEdit2()->setDate(to);
}

// Shown non-modally (its show handler has run); with a period when given.
inline std::unique_ptr<ReceivedProductsForm> openReceivedProductsForm(const QDate &from = {},
                                                                      const QDate &to = {})
{
    std::unique_ptr<ReceivedProductsForm> f(ReceivedProductsForm::Create());
    f->showNonModal();
    QTest::qWait(1);
    if (from.isValid() && to.isValid())
        setPeriod(f.get(), from, to);
    return f;
}

// Selects the kind of reception by its item value (E X R N C A I M D T).
inline void setKind(ReceivedProductsForm *f, const QString &value)
{
    for (int i = 0; i < f->cxRadioGroup1()->count(); ++i) {
        if (f->cxRadioGroup1()->itemValue(i).toString() == value)
            f->cxRadioGroup1()->setItemIndex(i);
    }
}

// A tool-bar button clicked as the user does (through the guard).
inline void clickButton(ui::Form *f, const char *button)
{
    QTest::mouseClick(f->component<ui::SpeedButton>(QString::fromLatin1(button)), Qt::LeftButton);
    QTest::qWait(1);
}

} // namespace korva::test
