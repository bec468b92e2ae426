#include "C_PesquisaGlobal5.h"

#include "LookupStatement.h"
#include "module/Module.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/Containers.h"
#include "ui/DataControls.h"
#include "ui/Editors.h"
#include "ui/Menus.h"

#include <QHeaderView>
#include <QScopeGuard>

using namespace korva;
using namespace korva::lookup;

TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent)
    : Form(parent)
{
    loadDefinition(QStringLiteral("TF_PesquisaGlobal5"));
    Query = component<db::Query>(QStringLiteral("Query"));
    DBGrid1 = component<ui::DBGrid>(QStringLiteral("DBGrid1"));
    Panel1 = component<ui::Panel>(QStringLiteral("Panel1"));
    ComboBox1 = component<ui::ComboBox>(QStringLiteral("ComboBox1"));
    ComboBox2 = component<ui::ComboBox>(QStringLiteral("ComboBox2"));
    Word_Search = component<ui::Edit>(QStringLiteral("Word_Search"));
    RadioMaiuscula = component<ui::RadioButton>(QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = component<ui::RadioButton>(QStringLiteral("RadioMinuscula"));
    RadioIdentico = component<ui::RadioButton>(QStringLiteral("RadioIdentico"));
    B_OK = component<ui::SpeedButton>(QStringLiteral("B_OK"));
    B_Cancela = component<ui::SpeedButton>(QStringLiteral("B_Cancela"));
    B_Localiza = component<ui::SpeedButton>(QStringLiteral("B_Localiza"));
    B_Tabela = component<ui::SpeedButton>(QStringLiteral("B_Tabela"));
    Pesquisar1 = component<ui::MenuItem>(QStringLiteral("Pesquisar1"));

    lookup::fetchInBlocks(*Query, *DBGrid1);
    lookup::keepFocusOnCaseShortcuts(*this);
    QFont title = DBGrid1->horizontalHeader()->font();
    title.setBold(true);
    DBGrid1->horizontalHeader()->setFont(title);
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5()
{
    if (F_PesquisaGlobal5 == this)
        F_PesquisaGlobal5 = nullptr;
}

QString TF_PesquisaGlobal5::Predicado(const QString &operador, const QString &valor)
{
    return lookup::Predicado(operador, valor);
}

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString &OrderField)
{
    Query->close();
    QStringList lines { QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), WhereMarker,
                        OrderByMarker };
    const QString order = trimBlanks(OrderField);
    if (!order.isEmpty())
        lines << QStringLiteral("ORDER BY ") + quotedName(order);
    Query->setSql(lines);
    Query->open();
    auto closeQuery = qScopeGuard([this] { Query->close(); });

    if (Style == pgWordSearch) {
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);
        const QStringList names = Query->fieldNames();
        ComboBox1->clear();
        ComboBox1->addItems(names);
        int rowId = -1;
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
                rowId = i;
        int chosen = DefaultField - 1;
        if (chosen < 0 || chosen >= names.size())
            chosen = -1;
        if (rowId >= 0) {
            // The ROWID entry goes; the choice stays on the same name (none
            // when it was the ROWID entry itself).
            ComboBox1->removeItem(rowId);
            if (chosen == rowId)
                chosen = -1;
            else if (chosen > rowId)
                --chosen;
        }
        ComboBox1->setCurrentIndex(chosen);
        const int op = DefaultOperator - 1;
        ComboBox2->setCurrentIndex(op >= 0 && op < ComboBox2->count() ? op : -1);
        setTag(1);
    } else {
        B_Localiza->setVisible(false);
        Panel1->setVisible(false);
        Pesquisar1->setEnabled(false);
        setTag(0);
    }

    if (showModal() != mrOk)
        return {};
    if (!Query->isActive())
        return {}; // a failed search left no rows
    const int index = ResultField - 1;
    const db::Field field = Query->field(index); // throws beyond the last field
    if (Query->isEmpty())
        return {};
    return field.value();
}

void TF_PesquisaGlobal5::B_OKClick(QObject *)
{
    setModalResult(mrOk);
}

void TF_PesquisaGlobal5::B_CancelaClick(QObject *)
{
    setModalResult(mrCancel);
}

void TF_PesquisaGlobal5::DBGrid1DblClick(QObject *Sender)
{
    B_OKClick(Sender);
}

void TF_PesquisaGlobal5::OK1Click(QObject *Sender)
{
    B_OKClick(Sender);
}

void TF_PesquisaGlobal5::Cancela1Click(QObject *Sender)
{
    B_CancelaClick(Sender);
}

void TF_PesquisaGlobal5::Pesquisar1Click(QObject *Sender)
{
    B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal5::Localizar1Click(QObject *Sender)
{
    B_LocalizaClick(Sender);
    if (isVisible())
        setActiveControl(DBGrid1);
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject *)
{
    CaseOption option = CaseOption::Identical;
    if (RadioMaiuscula->isChecked())
        option = CaseOption::Upper;
    else if (RadioMinuscula->isChecked())
        option = CaseOption::Lower;
    const QString line = whereLine(ComboBox1->currentText(), Word_Search->text(), option,
                                   ComboBox2->currentText());
    {
        ui::WaitCursor wait;
        Query->setSql(withWhereLine(Query->sql(), line));
        Query->open();
    }
    if (countUpToTwo(*Query) == 1)
        B_OKClick(this);
}

void TF_PesquisaGlobal5::Word_SearchChange(QObject *)
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::Word_SearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers)
{
    if (Key == ui::vk::Return)
        B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(QObject *, int Column)
{
    if (!Query->isActive() || Column < 0 || Column >= Query->fieldCount())
        return;
    const QString name = Query->field(Column).fieldName();
    ui::WaitCursor wait;
    Query->setSql(withOrderBy(Query->sql(), name));
    Query->open();
}

void TF_PesquisaGlobal5::FormShow(QObject *)
{
    if (tag() == 1) {
        setActiveControl(Word_Search);
        Word_Search->selectAll();
    } else {
        setActiveControl(DBGrid1);
    }
}

void TF_PesquisaGlobal5::QueryAfterOpen(QObject *)
{
    const QStringList names = Query->fieldNames();
    for (const QString &name : names)
        if (name.compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
            DBGrid1->setFieldVisible(name, false);
}
