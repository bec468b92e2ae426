#pragma once

#include "forms/base/C_Global_Form5.h"

// A single form: the frame plus the "&Sair" button, Esc (the pop-up menu item
// Sair1) and Enter as Tab. Derived forms that replace a handler call the base
// one first.
class TF_Single_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *owner = nullptr);

public slots:
    void B_SairClick(QObject *Sender);
    void Sair1Click(QObject *Sender);
    void FormCreate(QObject *Sender);
    void FormKeyPress(QObject *Sender, QChar &Key);
    void FormShow(QObject *Sender);
    void FormDestroy(QObject *Sender);
};
