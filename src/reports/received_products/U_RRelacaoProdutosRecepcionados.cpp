/*
 * Takes a company, a period, a kind and a reception number, checks them, runs the report query and
 * sends the result to the preview or the printer. PrepareReport does the checks and opens the
 * query, and B_VisualizaClick then picks the device. While the report prints, its events fill in
 * the logo and the reception caption. That caption is copied from the form's label, which
 * EdtRecepcaoExit writes, so the label has to be current before printing starts. Create is the way
 * to get a working form, since it connects the query to the pipeline once the stored definition is
 * loaded.
 */
#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "reports/received_products/ReceptionStatements.h"

#include "controls/NumEdit.h"
#include "datamodule/SharedQueries.h"
#include "datamodule/U_Datamodule_Library.h"
#include "forms/base/C_Global_Form5.h"
#include "lookup/C_PesquisaGlobal5.h"

#include "db/DateTime.h"
#include "db/Query.h"
#include "db/SqlText.h"
#include "engine/Report.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/DataControls.h"
#include "ui/Display.h"
#include "ui/Editors.h"
#include "ui/FormLoader.h"
#include "ui/Messages.h"

#include <QJsonObject>
#include <cmath>

using namespace korva;

namespace {

// Key of the stored definition. The constructor reads the report from it and Create loads the form
// with it, so both use the same definition.
const QString kClass = QStringLiteral("TF_RRelacaoProdutosRecepcionados");

// Callers put no return after this call: they rely on ui::abort not coming back.
void refuse(const QString &message)
{
    ui::messageBox(message, ui::MessageKind::Information, ui::MessageButtons::Ok);
    ui::abort();
}

// A number as decimal text (no exponent, no group separators).
QString decimalText(const QVariant &v)
{
    // Null gives empty text, not "0".
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value that does not convert to a number keeps its own text.
    if (!ok)
        return v.toString();
    // Whole numbers go through an integer, so 12.0 becomes "12". The finite test comes first
    // because converting infinity or NaN to an integer is undefined, and below 1e15 a double holds
    // every whole number exactly.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qlonglong(d));
    // 17 significant digits are enough to read the same double back; 2.5 still comes out as "2.5".
    return QString::number(d, 'g', 17);
}

} // namespace

TF_RRelacaoProdutosRecepcionados::TF_RRelacaoProdutosRecepcionados(QWidget *owner)
    : TF_Print_Form5(owner)
{
    // The report and its pipeline exist before the definition loads, so that
    // FormCreate and the print events find them.
    const QJsonObject definition = ui::FormLoader::readDefinition(kClass);
    m_pipeline = std::make_unique<report::DataPipeline>();
    m_pipeline->setObjectName(QStringLiteral("ppBDEPipeline1"));
    m_report = report::Report::fromJson(definition.value(QLatin1String("reports"))
                                            .toObject()
                                            .value(QLatin1String("ppReport1"))
                                            .toObject());
    m_report->setObjectName(QStringLiteral("ppReport1"));
    // The report gets a plain pointer while the form keeps ownership. m_pipeline is declared
    // before m_report, so the report is destroyed first and never outlives its pipeline.
    m_report->setDataPipeline(m_pipeline.get());
    m_report->beforePrint = [this] { ppReport1BeforePrint(m_report.get()); };
    // A definition without this band is accepted; the caption event is then simply not connected.
    if (report::Band *header = m_report->band(QStringLiteral("ppHeaderBand1")))
        header->beforePrint = [this, header] {
            ppHeaderBand1BeforePrint(nullptr);
            (void)header;
        };
}

// Defined here because the header only forward-declares the pipeline and report classes, and
// unique_ptr needs the complete types to delete them.
TF_RRelacaoProdutosRecepcionados::~TF_RRelacaoProdutosRecepcionados() = default;

TF_RRelacaoProdutosRecepcionados *TF_RRelacaoProdutosRecepcionados::Create(QWidget *owner)
{
    auto *form = CreateForm<TF_RRelacaoProdutosRecepcionados>(owner, kClass);
    // Q_Relatorio is looked up among the loaded components, so this cannot move into the
    // constructor. A form built without Create has a pipeline with no query.
    form->m_pipeline->setQuery(form->Q_Relatorio());
    return form;
}

ui::DBLookupComboBox *TF_RRelacaoProdutosRecepcionados::DBLookupComboBox1() const
{
    // This getter and those below search by name on each call, so the texts must match the
    // component names in the stored definition.
    return component<ui::DBLookupComboBox>(QStringLiteral("DBLookupComboBox1"));
}
ui::DateEdit *TF_RRelacaoProdutosRecepcionados::cxDateEdit1() const
{
    return component<ui::DateEdit>(QStringLiteral("cxDateEdit1"));
}
ui::DateEdit *TF_RRelacaoProdutosRecepcionados::cxDateEdit2() const
{
    return component<ui::DateEdit>(QStringLiteral("cxDateEdit2"));
}
TNumEdit *TF_RRelacaoProdutosRecepcionados::EdtRecepcao() const
{
    return component<TNumEdit>(QStringLiteral("EdtRecepcao"));
}
ui::SpeedButton *TF_RRelacaoProdutosRecepcionados::B_Recepcao() const
{
    return component<ui::SpeedButton>(QStringLiteral("B_Recepcao"));
}
ui::Label *TF_RRelacaoProdutosRecepcionados::LblRecepcao() const
{
    return component<ui::Label>(QStringLiteral("LblRecepcao"));
}
ui::RadioGroup *TF_RRelacaoProdutosRecepcionados::cxRadioGroup1() const
{
    return component<ui::RadioGroup>(QStringLiteral("cxRadioGroup1"));
}
db::Query *TF_RRelacaoProdutosRecepcionados::Q_Empresa() const
{
    return component<db::Query>(QStringLiteral("Q_Empresa"));
}
db::Query *TF_RRelacaoProdutosRecepcionados::Q_Relatorio() const
{
    return component<db::Query>(QStringLiteral("Q_Relatorio"));
}

void TF_RRelacaoProdutosRecepcionados::FormShow(QObject *Sender)
{
    TF_Print_Form5::FormShow(Sender);
    // PrepareReport later takes the company code from this query's current row, not from the combo
    // box, and refuses to run if the query is closed.
    Q_Empresa()->open();
    DBLookupComboBox1()->setKeyValue(CurrentCompany());
    cxDateEdit1()->setDate(dateOfDayCount(ServerDateTime()));
    cxDateEdit2()->setDate(dateOfDayCount(ServerDateTime()));
    // Only the starting choice: PrepareReport sends the selected item's value to the query, not
    // its index.
    cxRadioGroup1()->setItemIndex(9);
}

void TF_RRelacaoProdutosRecepcionados::EdtRecepcaoKeyDown(QObject *, int &Key,
                                                          Qt::KeyboardModifiers)
{
    // Fires the button's own event, so the key and the mouse follow the same path.
    if (Key == ui::vk::F3)
        ui::callEvent(B_Recepcao(), "OnClick");
}

void TF_RRelacaoProdutosRecepcionados::EdtRecepcaoExit(QObject *)
{
    // Zero stands for all receptions, so no name is looked up.
    if (EdtRecepcao()->GetValue() == 0) {
        LblRecepcao()->setCaption(QStringLiteral("< Todos >"));
        return;
    }
    db::Query q(this);
    q.setDatabaseName(DataBaseName);
    q.setSql(ReceptionNameStatement());
    q.paramByName(QStringLiteral("id_recepcao_produto")).setAsFloat(EdtRecepcao()->GetValue());
    const QVariant company = DBLookupComboBox1()->keyValue();
    // Comparing with a null parameter matches no row, so without a company the label ends up
    // empty.
    if (company.isNull())
        q.paramByName(QStringLiteral("codigo_empresa")).setNull(db::FieldType::Float);
    else
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company.toDouble());
    q.open();
    // Empty when the number does not exist in this company or the reception has no items.
    LblRecepcao()->setCaption(q.isEmpty() ? QString()
                                          : q.fieldByName(QStringLiteral("nome")).asString());
}

void TF_RRelacaoProdutosRecepcionados::B_RecepcaoClick(QObject *Sender)
{
    // The texts are validated before the dates are compared, so the comparison works on valid
    // dates.
    if (!cxDateEdit1()->validateEdit() || !cxDateEdit2()->validateEdit())
        refuse(QStringLiteral("Período não informado corretamente!"));
    if (cxDateEdit2()->date() < cxDateEdit1()->date())
        refuse(QStringLiteral("Data Inicial não pode ser maior que Data Final!"));

    // The search form is handed finished SQL text, so the values are written into it: the company
    // as a bare number, the dates through sqlLiteral. The order of the pieces is fixed.
    const QString sql = ReceptionLookupHead() + decimalText(DBLookupComboBox1()->keyValue())
        + ReceptionLookupPeriod() + db::sqlLiteral(cxDateEdit1()->text()) + ReceptionLookupAnd()
        + db::sqlLiteral(cxDateEdit2()->text()) + ReceptionLookupTail();
    QVariant result;
    {
        // The focus goes back to the reception number whatever the outcome.
        struct Refocus
        {
            TF_RRelacaoProdutosRecepcionados *form;
            ~Refocus()
            {
                // An exception leaving a destructor would end the program, so a failed focus
                // change is swallowed.
                try {
                    form->setActiveControl(form->EdtRecepcao());
                } catch (...) { }
            }
        } refocus { this };
        result = F_PesquisaGlobal5->Open(sql, 1, 3, 3, pgWordSearch, QString());
    }
    // A null result leaves the number and its label as they were.
    if (!result.isNull()) {
        EdtRecepcao()->SetValue(result.toDouble());
        EdtRecepcaoExit(Sender);
    }
}

void TF_RRelacaoProdutosRecepcionados::PrepareReport(QObject *Sender)
{
    // The qualified call runs the base class step only; an unqualified one would enter this
    // class's handler, which calls PrepareReport again.
    TF_Print_Form5::B_VisualizaClick(Sender);
    if (cxDateEdit2()->date() < cxDateEdit1()->date())
        refuse(QStringLiteral("Data Inicial não pode ser maior que Data Final!"));
    if (!cxDateEdit1()->validateEdit() || !cxDateEdit2()->validateEdit())
        refuse(QStringLiteral("Período não informado corretamente!"));
    db::Query *empresa = Q_Empresa();
    // Without a current row there is no company code to read below.
    if (!empresa->isActive() || empresa->recNo() < 0)
        refuse(QStringLiteral("Não há dados para a Impressão do Relatório! "));

    db::Query *q = Q_Relatorio();
    // Closed first so that opening it again runs it with the new parameters.
    q->close();
    q->paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(empresa->fieldByName(QStringLiteral("codigo_empresa")).asFloat());
    q->paramByName(QStringLiteral("data_inicial")).setAsDate(cxDateEdit1()->date());
    q->paramByName(QStringLiteral("data_final")).setAsDate(cxDateEdit2()->date());
    q->paramByName(QStringLiteral("tipo")).setAsString(cxRadioGroup1()->value().toString());
    q->paramByName(QStringLiteral("id_recepcao_produto")).setAsFloat(EdtRecepcao()->GetValue());
    q->open();
    // The company may have changed since the number was typed, so the label is refreshed before
    // the header event copies it.
    EdtRecepcaoExit(Sender);
    if (q->isEmpty())
        refuse(QStringLiteral("Não há dados para a Impressão do Relatório! "));
}

void TF_RRelacaoProdutosRecepcionados::B_VisualizaClick(QObject *Sender)
{
    // A refusal leaves through the abort, so the code below runs only with an open query that has
    // rows.
    PrepareReport(Sender);
    // Both buttons can share this handler: B_Imprime prints, and any other sender gets the
    // preview.
    if (Sender == component<ui::SpeedButton>(QStringLiteral("B_Imprime"))) {
        m_report->allowPrintToFile = true;
        m_report->setDevice(report::Device::Printer);
        ui::WaitCursor wait;
        m_report->print();
    } else {
        m_report->setDevice(report::Device::Screen);
        Preview(Sender, m_report.get());
    }
}

void TF_RRelacaoProdutosRecepcionados::ppReport1BeforePrint(QObject *)
{
    report::Element *image = m_report->element(QStringLiteral("ppImage2"));
    // The tag works as a "logo already requested" mark, so printing again from the same form does
    // not fetch it twice.
    if (!image || !image->visible || image->tag != 0)
        return;
    // Set before the fetch, so a failed attempt is not repeated; the exception is swallowed and
    // the report goes on without it.
    image->tag = 1;
    try {
        std::unique_ptr<QImage> logo = CompanyLogo();
        image->picture = logo ? *logo : QImage();
    } catch (...) { }
}

void TF_RRelacaoProdutosRecepcionados::ppHeaderBand1BeforePrint(QObject *)
{
    report::Element *label = m_report->element(QStringLiteral("ppLabelRecepcao"));
    if (!label)
        return;
    if (EdtRecepcao()->GetValue() != 0)
        label->caption = EdtRecepcao()->text() + QStringLiteral(" - ") + LblRecepcao()->caption();
    else
        label->caption = LblRecepcao()->caption();
}
