#pragma once

#include "forms/base/C_Form5.h"

// Base of the consult screens: a single form with "&Localizar" (and detail,
// print and chart buttons for derived forms), sorting a data-aware grid by
// the column whose title is clicked.
class TF_Consult_Form5 : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget *owner = nullptr);

    // The lines that mark where a statement's filter and sort parts begin.
    static QString WhereMarker();
    static QString OrderByMarker();
    // The statement with its sort part replaced by an ascending sort on
    // FieldName: everything from the last ORDER BY marker on goes (a marker
    // on the first line does not count); without one the WHERE marker is
    // appended first.
    static QStringList SortedStatement(const QStringList &sql, const QString &FieldName);

public slots:
    // Takes the focus away, so that the focused control's exit handler
    // validates its input first; derived forms call it, then search.
    void B_LocalizaClick(QObject *Sender);
    // Bind a grid's OnTitleClick here: re-opens the grid's query sorted by
    // the clicked column's field.
    void CliqueTitulo(QObject *Sender, int Column);
};
