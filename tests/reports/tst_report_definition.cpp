// The received-products report as stored with its form (not a copy): page,
// bands, group and every element with its place, font, field, format and
// alignment, against the layout the report must have.
#include "engine/Report.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>
#include <cmath>
#include <memory>

// Loads one report from the form JSON compiled into the program and compares it with a table of
// expected values. initTestCase fills m_report and the other slots only read it, so they do not
// depend on each other's order. The table drives elements(), which runs once per entry and looks
// the entry up again by index, while pageBandsAndGroup compares the names on both sides so that
// neither holds an element the other lacks. The overlap test works from the stored boxes alone and
// needs no table entry.
void korvaInitFormResources();

using namespace korva::report;

namespace {

// A negative number can mark "not checked" because the table's real positions and widths are zero
// or more; 0 could not, being the top of many elements.
constexpr double kNone = -1; // no width of its own / not fixed by the layout
// A4 width less the side margins: 210 - 8.0 - 6.35 = 195.65. The page test checks the same figure
// against printableWidth(), so a changed margin shows up there and in the full-width lines.
constexpr double kFull = 195.65; // the printable column

// One value per element, so the table cannot ask for bold and italic together: Bold also demands
// that italic is off, and the other way round.
enum Style { Plain, Bold, Italic };

// What one element must look like. Positions and widths are in millimetres and go through mm()
// just before they are compared.
struct Expected
{
    // The element is looked up inside this band, so an element of the right name in another band
    // fails.
    const char *band;
    const char *name;
    ElementType type;
    double left, top, width;
    // Zero also switches off the font checks, which leaves the style of such an entry unread.
    double size; // points; 0 for lines, shapes and images
    Style style;
    // Held as UTF-8 because captions such as "Descrição" have accents. Which property it is
    // compared with depends on the type; for lines, shapes and images it is not read.
    const char *content; // caption, field or variable
    // Compared for DBText and DBCalc only, and there an empty string is a demand too: the stored
    // field must have no display format.
    const char *format;
    // Horizontal part only; vertical flags are masked off before the comparison.
    Qt::Alignment alignment;
};

constexpr auto L = Qt::AlignLeft;
constexpr auto R = Qt::AlignRight;
const char *const H = "ppHeaderBand1";
const char *const GH = "ppGroupHeaderBand1";
const char *const D = "ppDetailBand1";
const char *const GF = "ppGroupFooterBand1";
const char *const S = "ppSummaryBand1";
const char *const F = "ppFooterBand1";
// The part before the semicolon is for positive numbers, the part after it for negative ones. The
// test compares this text as it stands and formats nothing with it.
const char *const kPieces = "#,0.0;-#,0.0";
const char *const kWeight = "#,0.000;-#,0.000";

// Names must be unique, since they label the test rows and find the elements; the order of entries
// is free. Columns are kept by their right edges: pieces end at 125.677 + 17.198 = 142.875 in the
// detail and at 127.529 + 15.346 = 142.875 in the family total. When a width changes, move left by
// the same amount the other way, or the digits no longer line up.
const Expected kElements[] = {
    { H, "ppImage2", ElementType::Image, 0.529, 0.265, 42.863, 0, Plain, "", "", L },
    { H, "ppLabel1", ElementType::Label, 111.125, 9.260, 83.873, 14, Bold,
      "Relação Produtos Recepcionados", "", R },
    { H, "ppLine4", ElementType::Line, 0, 15.610, kFull, 0, Plain, "", "", L },
    { H, "ppLabel2", ElementType::Label, 8.731, 17.463, kNone, 8, Italic, "Empresa:", "", R },
    { H, "ppDBText1", ElementType::DBText, 21.696, 17.463, 109.273, 8, Italic, "empresa", "", L },
    { H, "ppLabel3", ElementType::Label, 10.319, 21.431, kNone, 8, Italic, "Período:", "", R },
    { H, "ppDBText2", ElementType::DBText, 21.696, 21.431, 54.504, 8, Italic, "PERIODO", "", L },
    { H, "ppLabel4", ElementType::Label, 1.058, 25.400, kNone, 8, Italic, "Tipo Recepção:", "", R },
    { H, "ppDBText3", ElementType::DBText, 21.696, 25.400, 54.240, 8, Italic, "Tipo Recepção", "",
      L },
    { H, "ppLabel17", ElementType::Label, 7.355, 29.369, kNone, 8, Italic, "Recepção:", "", R },
    { H, "ppLabelRecepcao", ElementType::Label, 21.960, 29.369, 19.643, 8, Italic, "LabelRecepcao",
      "", L },

    { GH, "ppShape1", ElementType::Shape, 0.265, 0, 196.057, 0, Plain, "", "", L },
    { GH, "ppLabel10", ElementType::Label, 0.794, 0, kNone, 8, Bold, "Família:", "", L },
    { GH, "ppDBText4", ElementType::DBText, 12.435, 0, 111.919, 8, Bold, "familia", "", L },
    { GH, "ppLine1", ElementType::Line, 0, 3.440, kFull, 0, Plain, "", "", L },
    { GH, "ppLine6", ElementType::Line, 0, 3.440, kFull, 0, Plain, "", "", L },
    { GH, "ppLabel5", ElementType::Label, 3.175, 3.969, kNone, 8, Plain, "Produto", "", L },
    { GH, "ppLabel6", ElementType::Label, 15.610, 3.969, kNone, 8, Plain, "Descrição", "", L },
    { GH, "ppLabel7", ElementType::Label, 128.323, 3.969, kNone, 8, Plain, "Qtde Peças", "", L },
    { GH, "ppLabel16", ElementType::Label, 144.992, 3.969, kNone, 8, Plain, "Qtde Caixas", "", L },
    { GH, "ppLabel8", ElementType::Label, 170.127, 3.969, 6.350, 8, Plain, "Peso", "", R },
    { GH, "ppLabel9", ElementType::Label, 178.859, 3.969, kNone, 8, Plain, "Peso médio", "", L },
    { GH, "ppLine2", ElementType::Line, 0, 7.408, kFull, 0, Plain, "", "", L },

    { D, "ppDBText5", ElementType::DBText, 0.794, 0, 12.171, 7, Plain, "CODIGO_PRODUTO", "", R },
    { D, "ppDBText6", ElementType::DBText, 15.610, 0, 109.538, 7, Plain, "DESCRICAO_PRODUTO", "",
      L },
    { D, "ppDBText7", ElementType::DBText, 125.677, 0, 17.198, 7, Plain, "quantidade_pc", kPieces,
      R },
    { D, "ppDBText10", ElementType::DBText, 144.992, 0, 15.346, 7, Plain, "quantidade_cx", kPieces,
      R },
    { D, "ppDBText8", ElementType::DBText, 162.454, 0, 14.023, 7, Plain, "peso", kWeight, R },
    { D, "ppDBText9", ElementType::DBText, 176.742, 0, 17.198, 7, Plain, "peso_medio", kWeight, R },

    { GF, "ppLine3", ElementType::Line, 127.794, 0.529, 15.081, 0, Plain, "", "", L },
    { GF, "ppLine9", ElementType::Line, 145.257, 0.529, 15.081, 0, Plain, "", "", L },
    { GF, "ppLine5", ElementType::Line, 161.396, 0.529, 15.081, 0, Plain, "", "", L },
    { GF, "ppLabel11", ElementType::Label, 103.188, 1.588, kNone, 7, Plain,
      "Total por Família :", "", L },
    { GF, "ppDBCalc1", ElementType::DBCalc, 127.529, kNone, 15.346, 7, Plain, "quantidade_pc",
      kPieces, R },
    { GF, "ppDBCalc3", ElementType::DBCalc, 144.992, kNone, 15.346, 7, Plain, "quantidade_cx",
      kPieces, R },
    { GF, "ppDBCalc2", ElementType::DBCalc, 162.984, kNone, 13.494, 7, Plain, "peso", kWeight, R },

    { S, "ppLine7", ElementType::Line, 0, 2.381, kFull, 0, Plain, "", "", L },
    { S, "ppLabel14", ElementType::Label, 109.273, 3.175, kNone, 7, Plain, "Total Geral :", "", L },
    { S, "ppDBCalc4", ElementType::DBCalc, 125.677, kNone, 17.198, 7, Plain, "quantidade_pc",
      kPieces, R },
    { S, "ppDBCalc6", ElementType::DBCalc, 144.992, kNone, 15.346, 7, Plain, "quantidade_cx",
      kPieces, R },
    // Moved off the boxes' column to its left (stored at 160.073, 16.404 wide, it
    // began inside "Qtde Caixas"); its right edge stays on the weights' column.
    { S, "ppDBCalc5", ElementType::DBCalc, 160.602, kNone, 15.875, 7, Plain, "peso", kWeight, R },

    { F, "ppLine8", ElementType::Line, 0, 0, kFull, 0, Plain, "", "", L },
    { F, "ppLabel15", ElementType::Label, 59.796, 0.794, kNone, 8, Plain, "Usuário", "", L },
    { F, "ppDBNomeUsuario", ElementType::DBText, 70.115, 0.794, 33.073, 8, Plain, "USUARIO", "",
      L },
    { F, "ppLabel13", ElementType::Label, 141.023, 0.794, kNone, 8, Plain, "Emissão", "", L },
    { F, "ppSystemVariable1", ElementType::SystemVariable, 152.136, 0.794, 26.194, 8, Plain,
      "printDateTime", "", L },
    { F, "ppSystemVariable2", ElementType::SystemVariable, 180.711, 0.794, 10.848, 8, Plain,
      "pageSetDesc", "", L },
};

// Gives null only when the resource cannot be opened. A missing "reports" or "ppReport1" key is
// not reported here: QJsonObject then yields an empty object, and that is what goes to fromJson.
std::unique_ptr<Report> storedReport()
{
    // Comes before the open because a path starting with ":/" is looked up among the resources
    // registered in the program, not on disk.
    korvaInitFormResources();
    QFile f(QStringLiteral(":/forms/TF_RRelacaoProdutosRecepcionados.json"));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QJsonObject form = QJsonDocument::fromJson(f.readAll()).object();
    return Report::fromJson(form.value(QLatin1String("reports"))
                                .toObject()
                                .value(QLatin1String("ppReport1"))
                                .toObject());
}

// Turns the enum into the word used in the table, so that a mismatch prints two readable strings.
// A variable without a case becomes "other", which no entry expects, and so fails.
QString variableName(SystemVariable v)
{
    switch (v) {
    case SystemVariable::PrintDateTime:
        return QStringLiteral("printDateTime");
    case SystemVariable::PageSetDesc:
        return QStringLiteral("pageSetDesc");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

// The report is loaded once and shared by the slots, none of which changes it.
class TestReportDefinition : public QObject
{
    Q_OBJECT
    std::unique_ptr<Report> m_report;

private slots:
    void initTestCase()
    {
        m_report = storedReport();
        // A failure here makes Qt Test skip the remaining slots, which is why they can dereference
        // m_report without a check of their own.
        QVERIFY(m_report);
    }

    // Stops at the first difference, as QCOMPARE and QVERIFY return from the slot. The size checks
    // therefore stand before the indexed reads they protect.
    void pageBandsAndGroup()
    {
        const Report &r = *m_report;
        QCOMPARE(r.objectName(), QStringLiteral("ppReport1"));
        const PageSetup &page = r.pageSetup();
        QCOMPARE(page.paperName, QStringLiteral("A4"));
        QCOMPARE(page.paperWidth, mm(210));
        QCOMPARE(page.paperHeight, mm(297));
        QCOMPARE(page.orientation, Orientation::Portrait);
        QCOMPARE(page.marginTop, mm(6.35));
        QCOMPARE(page.marginBottom, mm(6.35));
        QCOMPARE(page.marginLeft, mm(8.0));
        QCOMPARE(page.marginRight, mm(6.35));
        // Ties the margins above to the full-width lines of the table: 210 - 8.0 - 6.35 = 195.65.
        QCOMPARE(page.printableWidth(), mm(kFull));
        QCOMPARE(r.documentName, QStringLiteral("Relatório"));
        QCOMPARE(r.printerName, QStringLiteral("Default"));
        QCOMPARE(r.device(), Device::Screen);
        QVERIFY(r.twoPass);
        QVERIFY(r.allowPrintToFile);
        QVERIFY(r.allowPrintToArchive);
        QCOMPARE(r.textFileName, QStringLiteral("($MyDocuments)\\Report.pdf"));
        QCOMPARE(r.archiveFileName, QStringLiteral("($MyDocuments)\\ReportArchive.raf"));
        QCOMPARE(r.pipelineName, QStringLiteral("ppBDEPipeline1"));
        QCOMPARE(r.beforePrintHandler, QStringLiteral("ppReport1BeforePrint"));
        QVERIFY(!r.ownLocale); // numbers follow the module's locale

        // The cast gives both sides the same type, and the count must hold before groups()[0] is
        // read below.
        QCOMPARE(r.groups().size(), size_t(1));
        QCOMPARE(r.groups()[0].name, QStringLiteral("ppGroup1"));
        QCOMPARE(r.groups()[0].field, QStringLiteral("familia"));
        QVERIFY(!r.groups()[0].newPage);

        // Listed in the order of r.bands(), because the loop pairs them by index: the group's
        // header and footer come last, after the summary, not where they print.
        const struct
        {
            const char *name;
            BandType type;
            double height;
        } bands[] = { { H, BandType::Header, 35.719 },      { D, BandType::Detail, 2.910 },
                      { F, BandType::Footer, 5.292 },       { S, BandType::Summary, 7.938 },
                      { GH, BandType::GroupHeader, 8.202 }, { GF, BandType::GroupFooter, 7.408 } };
        // Without this check a report with fewer bands would be read past its end in the loop.
        QCOMPARE(r.bands().size(), std::size(bands));
        for (size_t i = 0; i < std::size(bands); ++i) {
            const Band &b = *r.bands()[i];
            QCOMPARE(b.name, QString::fromLatin1(bands[i].name));
            // QVERIFY2 with the band's name, since a plain failed check inside the loop would not
            // say which band was wrong.
            QVERIFY2(b.type == bands[i].type, bands[i].name);
            QCOMPARE(b.height, mm(bands[i].height));
            QVERIFY(b.visible);
            if (b.type == BandType::GroupHeader || b.type == BandType::GroupFooter)
                QCOMPARE(b.group, QStringLiteral("ppGroup1"));
        }
        QCOMPARE(r.band(QLatin1String(H))->beforePrintHandler,
                 QStringLiteral("ppHeaderBand1BeforePrint"));

        // Nothing beyond the layout's elements.
        QStringList stored, expected;
        for (const auto &b : r.bands())
            for (const auto &e : b->elements())
                stored << e->name;
        for (const Expected &e : kElements)
            expected << QString::fromLatin1(e.name);
        // Sorting takes the order of bands and table out of the comparison but keeps duplicates,
        // so an element stored twice fails just as a missing or an extra one does. Only names are
        // compared here; elements() checks the band.
        stored.sort();
        expected.sort();
        QCOMPARE(stored, expected);
    }

    // Passes just the index, so Expected need not be registered with Qt's meta-type system. The
    // row carries the element's name, which lets one element be run alone, as in
    // elements:ppLabel10.
    void elements_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kElements)); ++i)
            QTest::newRow(kElements[i].name) << i;
    }

    // Goes from what all types share (place, width, alignment) to what belongs to one type, then
    // to the font. The first failed check ends the row, but the other elements still run.
    void elements()
    {
        QFETCH(int, index);
        const Expected &x = kElements[index];
        const Band *band = m_report->band(QString::fromLatin1(x.band));
        // Must precede the element lookup, which goes through this pointer.
        QVERIFY(band);
        const Element *e = band->element(QString::fromLatin1(x.name));
        QVERIFY2(e, "not in its band");
        // Compares the names of the types so that a failure prints words. Past this line the
        // stored type agrees with the table's, so the switch below can go by either.
        QCOMPARE(elementTypeName(e->type), elementTypeName(x.type));
        QVERIFY(e->visible);
        QCOMPARE(e->left, mm(x.left));
        // The totals in the group footer and summary carry kNone here, so their top may change
        // without failing the test.
        if (x.top != kNone)
            QCOMPARE(e->top, mm(x.top));
        if (x.width != kNone)
            QCOMPARE(e->width, mm(x.width));
        else
            QCOMPARE(e->width, 0); // takes the width of its text
        // The stored value may hold vertical flags as well, and these would make an unmasked
        // comparison fail.
        QCOMPARE(e->alignment & Qt::AlignHorizontal_Mask, x.alignment);
        QVERIFY(e->transparent);
        // Decoded as UTF-8; fromLatin1 would turn "Família" into different characters. The names
        // and formats are plain ASCII, so Latin-1 does for them.
        const QString content = QString::fromUtf8(x.content);

        switch (e->type) {
        case ElementType::Label:
            QCOMPARE(e->caption, content);
            break;
        case ElementType::DBText:
            QCOMPARE(e->field, content);
            QCOMPARE(e->displayFormat, QString::fromLatin1(x.format));
            break;
        case ElementType::DBCalc:
            QCOMPARE(e->field, content);
            QCOMPARE(e->displayFormat, QString::fromLatin1(x.format));
            QVERIFY(e->function == CalcFunction::Sum);
            // Family totals start again with each family; grand totals never.
            QCOMPARE(e->resetGroup,
                     band->type == BandType::GroupFooter ? QStringLiteral("ppGroup1") : QString());
            break;
        case ElementType::SystemVariable:
            QCOMPARE(variableName(e->variable), content);
            break;
        case ElementType::Line:
            QVERIFY(e->linePosition == LinePosition::Top);
            QCOMPARE(e->weight, 0.75);
            break;
        case ElementType::Shape:
            QVERIFY(e->shape == ShapeType::Rectangle);
            // Height is checked for the shape and the image only, as the table has no column for
            // it.
            QCOMPARE(e->height, mm(3.704));
            QCOMPARE(e->brushColor, QColor(0xEC, 0xEB, 0xE8));
            // The pen must be an invalid QColor, that is, unset. Black and Qt::transparent are
            // both valid colours and would fail.
            QVERIFY(!e->penColor.isValid());
            break;
        case ElementType::Image:
            QCOMPARE(e->height, mm(14.817));
            QVERIFY(e->stretch);
            QVERIFY(e->center);
            break;
        default:
            // An element type without a case fails here, so a new kind cannot enter the table
            // unchecked.
            QFAIL("unexpected kind");
        }
        // Entries of size 0 have no text, and their font is left unchecked.
        if (x.size > 0) {
            QCOMPARE(e->font.family, QStringLiteral("Arial"));
            QCOMPARE(e->font.size, x.size);
            QCOMPARE(e->font.bold, x.style == Bold);
            QCOMPARE(e->font.italic, x.style == Italic);
            QVERIFY(!e->font.underline && !e->font.strikeOut);
            QCOMPARE(e->font.color, QColor(Qt::black));
        }
    }

    // Boxes with a width of their own that share a line never overlap: the
    // grand totals of boxes and weight once did, and read as one number.
    void boxesOnALineDoNotOverlap()
    {
        // Labels are left out, and so are boxes of width 0, whose extent is known only once their
        // text is measured.
        const auto field = [](const Element &e) {
            return e.width > 0 && (e.type == ElementType::DBText || e.type == ElementType::DBCalc);
        };
        for (const auto &band : m_report->bands())
            for (const auto &a : band->elements())
                for (const auto &b : band->elements()) {
                    // The loops meet each pair in both orders; dropping the one where a starts
                    // further right leaves a as the left box. Two boxes with the same left are
                    // compared both ways.
                    if (a == b || !field(*a) || !field(*b) || a->left > b->left)
                        continue;
                    // Boxes share a line when their vertical spans overlap; merely touching edges
                    // do not count. In the summary the boxes' total ends at 144.992 + 15.346 =
                    // 160.338 and the weight starts at 160.602, so they pass. A start at 160.073
                    // would fail.
                    if (a->top < b->top + b->height && b->top < a->top + a->height)
                        QVERIFY2(a->left + a->width <= b->left,
                                 qPrintable(a->name + QLatin1String(" overlaps ") + b->name));
                }
    }
};

QTEST_GUILESS_MAIN(TestReportDefinition)
#include "tst_report_definition.moc"
