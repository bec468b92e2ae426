/*
 * Shows the rows of a query in a grid with a count below it, and prints them through a report kept
 * in the form's definition. The constructor builds the report and its pipeline; FormCreate later
 * joins the pipeline to the query and opens it. An opening runs aplicarColunas and then
 * atualizarRodape, a closing only the latter. FormCreate also fixes the company and period texts,
 * which RelatorioBeforePrint copies into the report, so it has to run before printing.
 */
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include "datamodule/SharedQueries.h"

#include "db/DateTime.h"
#include "db/Query.h"
#include "engine/DisplayFormat.h"
#include "engine/Report.h"
#include "ui/DataControls.h"
#include "ui/Display.h"
#include "ui/FormLoader.h"

#include <QHeaderView>
#include <QJsonArray>

namespace {

const QString kClass = QStringLiteral("TF_ProcessarContabilizacaoInconsistencia");

QString shortDate(double dayCount)
{
    return korva::fromDayCount(dayCount).date().toString(QStringLiteral("dd/MM/yyyy"));
}

// A component's entry in a (resolved) definition, or an empty object.
QJsonObject componentEntry(const QJsonArray &components, const QString &name)
{
    // The search goes depth first: an entry is tested before its nested components, and those
    // before its next sibling, so the first match in that order wins.
    for (const QJsonValue &v : components) {
        const QJsonObject c = v.toObject();
        if (c.value(QLatin1String("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            return c;
        const QJsonObject inner
            = componentEntry(c.value(QLatin1String("components")).toArray(), name);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *owner)
    : TF_Single_Form5(owner)
{
    // The report (kept inside the form's definition) and its pipeline exist
    // before the definition loads and FormCreate runs.
    const QJsonObject definition = korva::ui::FormLoader::readDefinition(kClass);
    Q_Relatorio = std::make_unique<korva::report::DataPipeline>();
    Q_Relatorio->setObjectName(QStringLiteral("Q_Relatorio"));
    m_relatorio = korva::report::Report::fromJson(definition.value(QLatin1String("reports"))
                                                      .toObject()
                                                      .value(QLatin1String("Relatorio"))
                                                      .toObject());
    m_relatorio->setObjectName(QStringLiteral("Relatorio"));
    // The report gets a plain pointer. Q_Relatorio is declared before m_relatorio in the class, so
    // destruction in reverse order removes the report before the pipeline it points to.
    m_relatorio->setDataPipeline(Q_Relatorio.get());
    m_relatorio->beforePrint = [this] { RelatorioBeforePrint(); };
}

// Defined here because the header only forward-declares the pipeline and report types, and
// unique_ptr needs them complete to delete them.
TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

korva::db::Query *TF_ProcessarContabilizacaoInconsistencia::Q_Inconsistencia() const
{
    return component<korva::db::Query>(QStringLiteral("Q_Inconsistencia"));
}

korva::ui::DBGrid *TF_ProcessarContabilizacaoInconsistencia::cxGrid1() const
{
    return component<korva::ui::DBGrid>(QStringLiteral("cxGrid1"));
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject *Sender)
{
    TF_Single_Form5::FormCreate(Sender);
    sEmpresaContabil = CompanyName(CurrentCompany().toDouble());
    // The server clock is read once for each side of the period.
    sPeriodoContabil = shortDate(ServerDateTime());
    // Both sides keep only the day, so the text normally repeats one date, as in "05/03/2024 a
    // 05/03/2024"; they differ if midnight passes between the reads.
    sPeriodoContabil += QStringLiteral(" a ") + shortDate(ServerDateTime());

    korva::db::Query *q = Q_Inconsistencia();
    Q_Relatorio->setQuery(q);
    // Connected before the open below, so the first opening already arranges the columns and fills
    // the footer.
    connect(q, &korva::db::Query::opened, this, [this] {
        aplicarColunas();
        atualizarRodape();
    });
    connect(q, &korva::db::Query::closed, this, [this] { atualizarRodape(); });
    cxGrid1()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    q->open();
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject *Sender)
{
    TF_Single_Form5::FormShow(Sender);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    m_relatorio->setDevice(korva::report::Device::Printer);
    m_relatorio->print();
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    // Both names must exist in the report definition, since the result of element() is
    // dereferenced directly.
    m_relatorio->element(QStringLiteral("pplbEmpresa"))->caption = sEmpresaContabil;
    m_relatorio->element(QStringLiteral("pplbPeriodo"))->caption = sPeriodoContabil;
}

QString TF_ProcessarContabilizacaoInconsistencia::rodape() const
{
    return component<korva::ui::Label>(QStringLiteral("cxGrid1Footer"))->caption();
}

// The grid shows the columns of its definition, in that order, with their
// captions and widths; the last one takes the rest of the width.
void TF_ProcessarContabilizacaoInconsistencia::aplicarColunas()
{
    korva::ui::DBGrid *grid = cxGrid1();
    korva::db::Query *q = Q_Inconsistencia();
    const QJsonObject definition
        = korva::ui::FormLoader::resolve(korva::ui::FormLoader::readDefinition(kClass));
    const QJsonArray columns
        = componentEntry(definition.value(QLatin1String("components")).toArray(),
                         QStringLiteral("cxGrid1"))
              .value(QLatin1String("properties"))
              .toObject()
              .value(QLatin1String("Columns"))
              .toArray();

    QStringList shown;
    for (const QJsonValue &v : columns)
        shown << v.toObject().value(QLatin1String("FieldName")).toString().toLower();
    // Fields missing from the list are hidden. Without a cxGrid1 entry or its Columns the list is
    // empty, which hides every field.
    for (const QString &field : q->fieldNames())
        grid->setFieldVisible(field, shown.contains(field.toLower()));

    QHeaderView *header = grid->horizontalHeader();
    for (int i = 0; i < columns.size(); ++i) {
        const QJsonObject col = columns.at(i).toObject();
        const int column = grid->columnOfField(col.value(QLatin1String("FieldName")).toString());
        if (column < 0)
            continue;
        q->setDisplayLabel(column, col.value(QLatin1String("Title")).toString());
        // moveSection takes visual positions while column is a logical index. With fields A, B, C
        // and a definition listing C, A, the first pass moves C from 2 to 0, giving C, A, B, and
        // the second finds A already at 1.
        header->moveSection(header->visualIndex(column), i);
        if (col.contains(QLatin1String("Width")))
            grid->setColumnWidth(column, col.value(QLatin1String("Width")).toInt());
    }
    header->setStretchLastSection(true);
}

void TF_ProcessarContabilizacaoInconsistencia::atualizarRodape()
{
    // A count of CODIGO_EMPRESA (non-null values), formatted "Total:,0".
    korva::db::Query *q = Q_Inconsistencia();
    // Stays 0 when the query is closed or has no such field, so closing the query resets the
    // footer.
    double count = 0;
    if (q->isActive()) {
        // Rows arrive in blocks, so the whole result is loaded first; otherwise the count would
        // cover only the rows fetched so far.
        while (q->canFetchMore())
            q->fetchMore(4096);
        if (const auto col = q->findField(QStringLiteral("CODIGO_EMPRESA"))) {
            // Ten rows of which two have a null CODIGO_EMPRESA give 8.
            for (int r = 0; r < q->recordCount(); ++r)
                count += q->isNull(r, *col) ? 0 : 1;
        }
    }
    component<korva::ui::Label>(QStringLiteral("cxGrid1Footer"))
        ->setCaption(korva::report::formatFloat(count, QStringLiteral("Total:,0"),
                                                QLocale(QLocale::Portuguese, QLocale::Brazil)));
}
