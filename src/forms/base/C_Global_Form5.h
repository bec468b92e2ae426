#pragma once

#include "ui/Form.h"

#include <QChar>
#include <QString>

// The common frame of the system's forms: a white tool bar across the top.
// It has no behaviour of its own.
class TF_Global_Form5 : public korva::ui::Form
{
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *owner = nullptr);
};

// Enter as Tab, shared by the single and print forms: Enter moves to the next
// control (wrapping), moves a data-aware grid to its next column (back to the
// first after the last) and reaches a memo unchanged.
void EnterAsTab(korva::ui::Form *form, QChar &key);

// Creates a form of class T and loads its stored definition, by default
// :/forms/<T's class name>.json. Loading binds handlers to T's slots (so a
// derived slot of a base handler's name wins) and then runs OnCreate. The form
// is deleted again when loading or OnCreate fails.
template<typename T> T *CreateForm(QWidget *owner = nullptr, const QString &definition = {})
{
    auto *form = new T(owner);
    try {
        form->loadDefinition(definition.isEmpty()
                                 ? QString::fromLatin1(T::staticMetaObject.className())
                                 : definition);
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}
