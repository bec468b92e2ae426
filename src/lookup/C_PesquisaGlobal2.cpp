#include "C_PesquisaGlobal2.h"

#include "LookupStatement.h"
#include "module/Module.h"

#include "db/Query.h"
#include "ui/Application.h"

#include <QHeaderView>
#include <QScopeGuard>

using namespace korva;
using namespace korva::lookup;

TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent)
    : Form(parent)
{
    loadDefinition(QStringLiteral("TF_PesquisaGlobal2"));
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
    B_Pesquisa = component<ui::SpeedButton>(QStringLiteral("B_Pesquisa"));
    Pesquisar1 = component<ui::MenuItem>(QStringLiteral("Pesquisar1"));

    lookup::fetchInBlocks(*Query, *DBGrid1);
    lookup::keepFocusOnCaseShortcuts(*this);
    QFont title = DBGrid1->horizontalHeader()->font();
    title.setBold(true);
    DBGrid1->horizontalHeader()->setFont(title);
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2()
{
    if (F_PesquisaGlobal2 == this)
        F_PesquisaGlobal2 = nullptr;
}

QString TF_PesquisaGlobal2::Predicado(const QString &operador, const QString &valor)
{
    return lookup::Predicado(operador, valor);
}

QVariant TF_PesquisaGlobal2::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    Query->close();
    Query->setSql({ QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), WhereMarker,
                    OrderByMarker });
    Query->open();
    auto closeQuery = qScopeGuard([this] { Query->close(); });

    if (Style == pgWordSearch) {
        B_Pesquisa->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        ComboBox1->addItems(Query->fieldNames()); // a ROWID column included
        const int field = DefaultField - 1;
        ComboBox1->setCurrentIndex(field >= 0 && field < ComboBox1->count() ? field : -1);
        const int op = DefaultOperator - 1;
        ComboBox2->setCurrentIndex(op >= 0 && op < ComboBox2->count() ? op : -1);
    } else {
        B_Pesquisa->setVisible(false);
        Panel1->setVisible(false);
        Pesquisar1->setEnabled(false);
    }

    if (showModal() != mrOk || !Query->isActive())
        return {};
    const db::Field field = Query->field(ResultField - 1); // throws beyond the last field
    if (Query->isEmpty())
        return {};
    return field.value();
}

void TF_PesquisaGlobal2::B_OKClick(QObject *)
{
    setModalResult(mrOk);
}

void TF_PesquisaGlobal2::B_CancelaClick(QObject *)
{
    setModalResult(mrCancel);
}

void TF_PesquisaGlobal2::DBGrid1DblClick(QObject *Sender)
{
    B_OKClick(Sender);
}

void TF_PesquisaGlobal2::OK1Click(QObject *Sender)
{
    B_OKClick(Sender);
}

void TF_PesquisaGlobal2::Cancela1Click(QObject *Sender)
{
    B_CancelaClick(Sender);
}

void TF_PesquisaGlobal2::Pesquisar1Click(QObject *Sender)
{
    B_PesquisaClick(Sender);
}

void TF_PesquisaGlobal2::Localizar1Click(QObject *Sender)
{
    B_PesquisaClick(Sender);
    setActiveControl(DBGrid1);
}

void TF_PesquisaGlobal2::B_PesquisaClick(QObject *)
{
    CaseOption option = CaseOption::Identical;
    if (RadioMaiuscula->isChecked())
        option = CaseOption::Upper;
    else if (RadioMinuscula->isChecked())
        option = CaseOption::Lower;
    const QString line = whereLine(ComboBox1->currentText(), Word_Search->text(), option,
                                   ComboBox2->currentText());
    // Never counts the rows: a single match leaves the dialog open.
    ui::WaitCursor wait;
    Query->setSql(withWhereLine(Query->sql(), line));
    Query->open();
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers)
{
    if (Key == ui::vk::Return)
        B_PesquisaClick(Sender);
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers)
{
    if (Key == ui::vk::Return)
        B_OKClick(Sender);
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(QObject *, int Column)
{
    if (!Query->isActive() || Column < 0 || Column >= Query->fieldCount())
        return;
    const QString name = Query->field(Column).fieldName();
    ui::WaitCursor wait;
    Query->setSql(withOrderBy(Query->sql(), name));
    Query->open();
}

void TF_PesquisaGlobal2::FormShow(QObject *)
{
    if (!Word_Search->isHidden() && !Panel1->isHidden() && Word_Search->isEnabled())
        setActiveControl(Word_Search);
    else
        setActiveControl(DBGrid1);
}
