#include "forms/base/C_Global_Form5.h"

#include "ui/DataControls.h"
#include "ui/Editors.h"

TF_Global_Form5::TF_Global_Form5(QWidget *owner)
    : korva::ui::Form(owner)
{ }

void EnterAsTab(korva::ui::Form *form, QChar &key)
{
    using namespace korva::ui;
    if (key != QChar(13))
        return;
    QWidget *control = form->activeControl();
    if (auto *grid = qobject_cast<DBGrid *>(control)) {
        // The grid keeps the key; only its selected column moves.
        const int next = grid->selectedIndex() + 1;
        grid->setSelectedIndex(next > grid->fieldCount() - 1 ? 0 : next);
        return;
    }
    if (qobject_cast<Memo *>(control))
        return; // the memo starts a new line
    key = QChar();
    form->selectNext(control);
}
