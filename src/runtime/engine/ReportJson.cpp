// Reading and writing the JSON form of a report definition (see Report.h).

#include "Report.h"

#include "db/ModuleLocale.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace korva::report {

namespace {

// Turns a report definition into JSON and back. Loading clears the report, settles the unit of
// length, then reads page setup, output settings, groups and bands in that order, because a band's
// group name is checked against the groups already added. Bands pull in their elements through
// readElement, and a value that cannot be accepted ends the load with a ReportError. The name
// tables serve both directions, so a name that is written can be read again. Lengths are whole
// micrometres in memory and always millimetres when written.
template<typename E> struct NameTable
{
    E value;
    const char *name;
};

constexpr NameTable<BandType> kBandTypes[] = {
    { BandType::Header, "header" },           { BandType::Detail, "detail" },
    { BandType::Footer, "footer" },           { BandType::Summary, "summary" },
    { BandType::GroupHeader, "groupHeader" }, { BandType::GroupFooter, "groupFooter" },
};
constexpr NameTable<ElementType> kElementTypes[] = {
    { ElementType::Label, "label" }, { ElementType::DBText, "dbText" },
    { ElementType::Memo, "memo" },   { ElementType::DBCalc, "dbCalc" },
    { ElementType::Image, "image" }, { ElementType::Line, "line" },
    { ElementType::Shape, "shape" }, { ElementType::SystemVariable, "systemVariable" },
};
constexpr NameTable<SystemVariable> kVariables[] = {
    { SystemVariable::PrintDateTime, "printDateTime" },
    { SystemVariable::PrintDate, "printDate" },
    { SystemVariable::PrintTime, "printTime" },
    { SystemVariable::PageNo, "pageNo" },
    { SystemVariable::PageCount, "pageCount" },
    { SystemVariable::PageSetDesc, "pageSetDesc" },
};
constexpr NameTable<LinePosition> kLinePositions[] = {
    { LinePosition::Top, "top" },
    { LinePosition::Bottom, "bottom" },
    { LinePosition::Left, "left" },
    { LinePosition::Right, "right" },
};
// These spellings are the ones written; reading ignores case, so "pdffile" also finds PDFFile.
constexpr NameTable<Device> kDevices[] = {
    { Device::Screen, "Screen" },
    { Device::Printer, "Printer" },
    { Device::PdfFile, "PDFFile" },
    { Device::ArchiveFile, "ArchiveFile" },
};

// Searches the table in order, ignoring case; "what" only words the error. A missing key arrives
// here as an empty string, matches no row and throws, so callers with an optional key test
// contains() or supply a default name first.
template<typename E, size_t N>
E lookup(const NameTable<E> (&table)[N], const QString &name, const char *what)
{
    for (const auto &t : table)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.value;
    throw ReportError(QStringLiteral("Unknown %1 \"%2\" in the report definition.")
                          .arg(QLatin1String(what), name));
}

// The reverse of lookup: gives the exact spelling held in the table.
template<typename E, size_t N> QString nameOf(const NameTable<E> (&table)[N], E value)
{
    for (const auto &t : table)
        if (t.value == value)
            return QLatin1String(t.name);
    // A value without a row becomes an empty name, which lookup rejects on the next load. A new
    // enumerator therefore needs its row here as well.
    return {};
}

// The "cl" names are matched first because QColor does not know them; anything else goes to
// QColor, which takes forms such as "#000080" and names such as "red".
QColor parseColor(const QJsonValue &v)
{
    const QString s = v.toString();
    if (s.compare(QLatin1String("clBlack"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("clWindowText"), Qt::CaseInsensitive) == 0)
        return Qt::black;
    if (s.compare(QLatin1String("clWhite"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("clWindow"), Qt::CaseInsensitive) == 0)
        return Qt::white;
    if (s.compare(QLatin1String("clNavy"), Qt::CaseInsensitive) == 0)
        return QColor(0, 0, 128);
    const QColor c = QColor::fromString(s);
    // A number, null or empty string also ends here, since toString() turns the first two into an
    // empty string and that is no colour.
    if (!c.isValid())
        throw ReportError(QStringLiteral("Invalid colour \"%1\" in the report definition.").arg(s));
    return c;
}

// Gives "#rrggbb" without alpha, so navy is written as "#000080". An invalid colour would come out
// as black, which is why the brush and pen colours are tested before this is called.
QString colorName(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

// Carries the unit of the definition being read, so that page, band and element lengths are all
// converted and range-checked in one place.
class Reader
{
public:
    explicit Reader(double unit)
        : m_unit(unit)
    { }
    // Returns micrometres: 12.7 with a unit of 1000 gives 12700. The fallback serves a missing or
    // null key and is returned unscaled, so it must already be in micrometres. A number given as a
    // string throws.
    qint32 length(const QJsonObject &o, const char *key, qint32 fallback = 0) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isDouble())
            throw ReportError(QStringLiteral("\"%1\" must be a number in the report definition.")
                                  .arg(QLatin1String(key)));
        const double um = v.toDouble() * m_unit;
        // Checked before the cast, since a double outside the range of qint32 has no defined
        // result there. The negated form also turns away NaN, for which every comparison is false.
        if (!(std::fabs(um) <= 2147483647.0))
            throw ReportError(QStringLiteral("\"%1\" is out of range in the report definition.")
                                  .arg(QLatin1String(key)));
        // Rounds instead of truncating, so a product that lands a hair below a whole micrometre
        // does not lose one.
        return qint32(qRound64(um));
    }

private:
    double m_unit; // micrometres per unit
};

// Starts from the defaults of FontSpec: a missing family, size or colour keeps them, while a
// missing style flag is read as false.
FontSpec readFont(const QJsonObject &o)
{
    FontSpec f;
    f.family = o.value(QLatin1String("family")).toString(f.family);
    f.size = o.value(QLatin1String("size")).toDouble(f.size);
    f.bold = o.value(QLatin1String("bold")).toBool();
    f.italic = o.value(QLatin1String("italic")).toBool();
    f.underline = o.value(QLatin1String("underline")).toBool();
    f.strikeOut = o.value(QLatin1String("strikeOut")).toBool();
    // Tested first because parseColor throws on a missing value.
    if (o.contains(QLatin1String("color")))
        f.color = parseColor(o.value(QLatin1String("color")));
    if (f.size <= 0)
        throw ReportError(QStringLiteral("Font size must be positive in the report definition."));
    return f;
}

// Style flags are written only when set, which matches readFont taking a missing flag as false.
// Family, size and colour are always written, so they do not depend on the defaults at the next
// load.
QJsonObject writeFont(const FontSpec &f)
{
    QJsonObject o { { "family", f.family }, { "size", f.size } };
    if (f.bold)
        o["bold"] = true;
    if (f.italic)
        o["italic"] = true;
    if (f.underline)
        o["underline"] = true;
    if (f.strikeOut)
        o["strikeOut"] = true;
    o["color"] = colorName(f.color);
    return o;
}

// An empty string means left, which lets writeElement leave the key out for left-aligned elements.
Qt::Alignment readAlignment(const QString &s)
{
    if (s.isEmpty() || s.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        return Qt::AlignLeft;
    if (s.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return Qt::AlignRight;
    if (s.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        return Qt::AlignHCenter;
    throw ReportError(QStringLiteral("Unknown alignment \"%1\" in the report definition.").arg(s));
}

// Adds the element to the band first and fills it in place. The keys are read whatever the type
// is, so a bad "function" or "position" throws even on a label; writeElement, in contrast, writes
// some keys for their own type only.
void readElement(Band &band, const QJsonObject &o, const Reader &r)
{
    const ElementType type
        = lookup(kElementTypes, o.value(QLatin1String("type")).toString(), "element type");
    Element &e = band.addElement(type, o.value(QLatin1String("name")).toString());
    e.left = r.length(o, "left");
    e.top = r.length(o, "top");
    e.width = r.length(o, "width");
    e.height = r.length(o, "height");
    e.visible = o.value(QLatin1String("visible")).toBool(true);
    e.tag = o.value(QLatin1String("tag")).toInt();
    // Without the key the element keeps the font it was created with.
    if (o.contains(QLatin1String("font")))
        e.font = readFont(o.value(QLatin1String("font")).toObject());
    e.alignment = readAlignment(o.value(QLatin1String("alignment")).toString());
    // Missing means transparent, so the writer needs the key only for opaque elements.
    e.transparent = o.value(QLatin1String("transparent")).toBool(true);
    if (o.contains(QLatin1String("color")))
        e.color = parseColor(o.value(QLatin1String("color")));
    e.caption = o.value(QLatin1String("caption")).toString();
    e.field = o.value(QLatin1String("field")).toString();
    e.displayFormat = o.value(QLatin1String("displayFormat")).toString();
    e.stretch = o.value(QLatin1String("stretch")).toBool();
    e.center = o.value(QLatin1String("center")).toBool();
    e.resetGroup = o.value(QLatin1String("resetGroup")).toString();
    // A missing function counts as "sum", so this check passes for elements that calculate
    // nothing.
    const QString fn = o.value(QLatin1String("function")).toString(QStringLiteral("sum"));
    if (fn.compare(QLatin1String("count"), Qt::CaseInsensitive) == 0)
        e.function = CalcFunction::Count;
    else if (fn.compare(QLatin1String("sum"), Qt::CaseInsensitive) == 0)
        e.function = CalcFunction::Sum;
    else
        throw ReportError(
            QStringLiteral("Unknown calculation \"%1\" in the report definition.").arg(fn));
    if (o.contains(QLatin1String("position")))
        e.linePosition = lookup(kLinePositions, o.value(QLatin1String("position")).toString(),
                                "line position");
    // A plain number that skips Reader: the "units" setting does not scale it. The same holds for
    // penWidth below.
    e.weight = o.value(QLatin1String("weight")).toDouble(e.weight);
    // Only "ellipse" is told apart; a missing key or any other name gives a rectangle.
    const QString shape = o.value(QLatin1String("shape")).toString(QStringLiteral("rectangle"));
    e.shape = shape.compare(QLatin1String("ellipse"), Qt::CaseInsensitive) == 0
        ? ShapeType::Ellipse
        : ShapeType::Rectangle;
    // Without these keys the colours stay as the new element had them; writeElement omits them
    // when they are invalid.
    if (o.contains(QLatin1String("brushColor")))
        e.brushColor = parseColor(o.value(QLatin1String("brushColor")));
    if (o.contains(QLatin1String("penColor")))
        e.penColor = parseColor(o.value(QLatin1String("penColor")));
    e.penWidth = o.value(QLatin1String("penWidth")).toDouble(e.penWidth);
    if (o.contains(QLatin1String("variable")))
        e.variable
            = lookup(kVariables, o.value(QLatin1String("variable")).toString(), "system variable");
    if (o.contains(QLatin1String("picture"))) {
        // The image format is detected from the decoded bytes, so it need not be the PNG that
        // writeElement produces. An empty string decodes to no data and throws.
        const QByteArray png
            = QByteArray::fromBase64(o.value(QLatin1String("picture")).toString().toLatin1());
        if (!e.picture.loadFromData(png))
            throw ReportError(QStringLiteral("The picture of \"%1\" cannot be read.").arg(e.name));
    }
    // Both types take their value from a field, and a dbCalc needs one even when it counts. The
    // test must come after e.field has been read.
    if ((type == ElementType::DBText || type == ElementType::DBCalc) && e.field.isEmpty())
        throw ReportError(QStringLiteral("Element \"%1\" needs a field.").arg(e.name));
}

// Type, position, size and font are always written. Most other common keys appear only when they
// differ from what readElement assumes for a missing key, and the switch adds those that belong to
// one type.
QJsonObject writeElement(const Element &e)
{
    // Dividing by a double keeps the fraction: 6350 becomes 6.35, which Reader::length rounds back
    // to 6350.
    auto mmValue = [](qint32 um) { return um / 1000.0; };
    QJsonObject o { { "type", nameOf(kElementTypes, e.type) },
                    { "left", mmValue(e.left) },
                    { "top", mmValue(e.top) },
                    { "width", mmValue(e.width) },
                    { "height", mmValue(e.height) } };
    if (!e.name.isEmpty())
        o["name"] = e.name;
    if (!e.visible)
        o["visible"] = false;
    if (e.tag)
        o["tag"] = e.tag;
    o["font"] = writeFont(e.font);
    // Alignment is a set of flags, hence the bit tests. Left has no branch because a missing key
    // already means left.
    if (e.alignment & Qt::AlignRight)
        o["alignment"] = QStringLiteral("right");
    else if (e.alignment & Qt::AlignHCenter)
        o["alignment"] = QStringLiteral("center");
    // The background colour goes out only with an opaque element; a transparent one comes back
    // with its initial colour.
    if (!e.transparent) {
        o["transparent"] = false;
        o["color"] = colorName(e.color);
    }
    if (!e.caption.isEmpty())
        o["caption"] = e.caption;
    if (!e.field.isEmpty())
        o["field"] = e.field;
    if (!e.displayFormat.isEmpty())
        o["displayFormat"] = e.displayFormat;
    if (e.stretch)
        o["stretch"] = true;
    if (e.center)
        o["center"] = true;
    switch (e.type) {
    case ElementType::DBCalc:
        o["function"]
            = e.function == CalcFunction::Count ? QStringLiteral("count") : QStringLiteral("sum");
        // Written for dbCalc only; an empty name is the same as no key when read.
        if (!e.resetGroup.isEmpty())
            o["resetGroup"] = e.resetGroup;
        break;
    case ElementType::Line:
        o["position"] = nameOf(kLinePositions, e.linePosition);
        o["weight"] = e.weight;
        break;
    case ElementType::Shape:
        o["shape"] = e.shape == ShapeType::Ellipse ? QStringLiteral("ellipse")
                                                   : QStringLiteral("rectangle");
        // An unset colour must leave its key out, or colorName would turn it into black.
        if (e.brushColor.isValid())
            o["brushColor"] = colorName(e.brushColor);
        if (e.penColor.isValid())
            o["penColor"] = colorName(e.penColor);
        o["penWidth"] = e.penWidth;
        break;
    case ElementType::SystemVariable:
        o["variable"] = nameOf(kVariables, e.variable);
        break;
    case ElementType::Image:
        // A null picture must write no key at all, since an empty "picture" string fails to load.
        if (!e.picture.isNull()) {
            QByteArray png;
            // The buffer writes straight into png and has to be open before save() can use it.
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            e.picture.save(&buf, "PNG");
            o["picture"] = QString::fromLatin1(png.toBase64());
        }
        break;
    // The remaining types are fully described by the common keys above.
    default:
        break;
    }
    return o;
}

} // namespace

// The unique_ptr owns the report while it loads, so a ReportError from loadJson destroys it and
// the caller gets no half-read report.
std::unique_ptr<Report> Report::fromJson(const QJsonObject &json, QObject *parent)
{
    auto report = std::make_unique<Report>(parent);
    report->loadJson(json);
    return report;
}

// Replaces the whole definition. Values are stored as they are read, so after a ReportError the
// report holds whatever had been read up to that point, not its former content.
void Report::loadJson(const QJsonObject &json)
{
    clear();
    const QString units = json.value(QLatin1String("units")).toString(QStringLiteral("mm"));
    // Micrometres per unit of the JSON: 25.4 in "mm" and 25400 in "mmThousandths" both give 25400.
    // The unit must be known before the first length is read.
    double unit = 1000.0;
    if (units.compare(QLatin1String("mmThousandths"), Qt::CaseInsensitive) == 0)
        unit = 1.0;
    else if (units.compare(QLatin1String("mm"), Qt::CaseInsensitive) != 0)
        throw ReportError(
            QStringLiteral("Unknown units \"%1\" in the report definition.").arg(units));
    const Reader r(unit);

    // Without a name in the JSON the object keeps its present one.
    setObjectName(json.value(QLatin1String("name")).toString(objectName()));
    const QJsonObject paper = json.value(QLatin1String("paper")).toObject();
    // Filled as a local and stored only after the check below, so a page without room never
    // reaches m_pageSetup.
    PageSetup page;
    page.paperName = paper.value(QLatin1String("name")).toString(QStringLiteral("A4"));
    // The defaults go through mm() because length() does not scale its fallback.
    page.paperWidth = r.length(paper, "width", mm(210));
    page.paperHeight = r.length(paper, "height", mm(297));
    // The comparison is exact, including case; any other value, or none, gives portrait.
    page.orientation = paper.value(QLatin1String("orientation")).toString() == u"landscape"
        ? Orientation::Landscape
        : Orientation::Portrait;
    const QJsonObject margins = json.value(QLatin1String("margins")).toObject();
    page.marginTop = r.length(margins, "top", mm(6.35));
    page.marginBottom = r.length(margins, "bottom", mm(6.35));
    page.marginLeft = r.length(margins, "left", mm(6.35));
    page.marginRight = r.length(margins, "right", mm(6.35));
    // Margins that use up the whole height are refused too: 150 mm and 147 mm on a page 297 mm
    // high leave zero.
    if (page.paperWidth <= 0 || page.paperHeight <= 0 || page.printableWidth() <= 0
        || page.marginTop + page.marginBottom >= page.pageHeight())
        throw ReportError(
            QStringLiteral("The paper size and margins of the report leave no room."));
    m_pageSetup = page;

    documentName = json.value(QLatin1String("documentName")).toString(QStringLiteral("Report"));
    // Spaces around the name are dropped. A missing device means Screen, but an unknown one
    // throws.
    m_device = lookup(
        kDevices,
        json.value(QLatin1String("deviceType")).toString(QStringLiteral("Screen")).trimmed(),
        "output device");
    printerName = json.value(QLatin1String("printerName")).toString(QStringLiteral("Default"));
    outputFileName = json.value(QLatin1String("outputFileName")).toString();
    textFileName = json.value(QLatin1String("textFileName")).toString();
    archiveFileName = json.value(QLatin1String("archiveFileName")).toString();
    showPrintDialog = json.value(QLatin1String("showPrintDialog")).toBool(true);
    allowPrintToFile = json.value(QLatin1String("allowPrintToFile")).toBool();
    allowPrintToArchive = json.value(QLatin1String("allowPrintToArchive")).toBool();
    twoPass = json.value(QLatin1String("twoPass")).toBool(true);
    // Remembers whether the definition named a locale. toJson writes one only then, so a report
    // that follows the module's locale does not become tied to it by being saved.
    ownLocale = json.contains(QLatin1String("locale"));
    locale = ownLocale ? QLocale(json.value(QLatin1String("locale")).toString())
                       : korva::moduleLocale();
    pipelineName = json.value(QLatin1String("pipeline")).toString();
    beforePrintHandler = json.value(QLatin1String("events"))
                             .toObject()
                             .value(QLatin1String("beforePrint"))
                             .toString();

    // Groups must be in place before the bands, whose group names are looked up in m_groups.
    for (const QJsonValue &gv : json.value(QLatin1String("groups")).toArray()) {
        const QJsonObject g = gv.toObject();
        Group &group = addGroup(g.value(QLatin1String("name")).toString(),
                                g.value(QLatin1String("field")).toString());
        group.newPage = g.value(QLatin1String("newPage")).toBool();
        if (group.field.isEmpty())
            throw ReportError(QStringLiteral("Group \"%1\" needs a field.").arg(group.name));
    }
    for (const QJsonValue &bv : json.value(QLatin1String("bands")).toArray()) {
        const QJsonObject b = bv.toObject();
        const BandType type
            = lookup(kBandTypes, b.value(QLatin1String("type")).toString(), "band type");
        Band &band
            = addBand(type, b.value(QLatin1String("name")).toString(), r.length(b, "height"));
        band.visible = b.value(QLatin1String("visible")).toBool(true);
        band.group = b.value(QLatin1String("group")).toString();
        band.beforePrintHandler = b.value(QLatin1String("events"))
                                      .toObject()
                                      .value(QLatin1String("beforePrint"))
                                      .toString();
        // Only group headers and footers must name an existing group, compared without regard to
        // case. For other band types the name is stored unchecked.
        if (type == BandType::GroupHeader || type == BandType::GroupFooter) {
            const bool known = std::any_of(m_groups.begin(), m_groups.end(), [&](const Group &g) {
                return g.name.compare(band.group, Qt::CaseInsensitive) == 0;
            });
            if (!known)
                throw ReportError(QStringLiteral("Band \"%1\" names an unknown group \"%2\".")
                                      .arg(band.name, band.group));
        }
        // Elements are added in array order, after the band's own settings are complete.
        for (const QJsonValue &ev : b.value(QLatin1String("elements")).toArray())
            readElement(band, ev.toObject(), r);
    }
}

// Always writes millimetres, whatever units were loaded: a length read as 25400 "mmThousandths" is
// written as 25.4. Empty strings are mostly left out, since loading gives the same empty value;
// names with a non-empty default, such as printerName, are always written so that an empty one
// survives.
QJsonObject Report::toJson() const
{
    auto mmValue = [](qint32 um) { return um / 1000.0; };
    QJsonObject o;
    if (!objectName().isEmpty())
        o["name"] = objectName();
    o["units"] = QStringLiteral("mm");
    const PageSetup &page = m_pageSetup;
    // Width and height go out as stored, with the orientation beside them; they are not swapped
    // for landscape.
    o["paper"] = QJsonObject { { "name", page.paperName },
                               { "width", mmValue(page.paperWidth) },
                               { "height", mmValue(page.paperHeight) },
                               { "orientation", page.landscape() ? "landscape" : "portrait" } };
    o["margins"] = QJsonObject { { "top", mmValue(page.marginTop) },
                                 { "bottom", mmValue(page.marginBottom) },
                                 { "left", mmValue(page.marginLeft) },
                                 { "right", mmValue(page.marginRight) } };
    o["documentName"] = documentName;
    o["deviceType"] = nameOf(kDevices, m_device);
    o["printerName"] = printerName;
    if (!outputFileName.isEmpty())
        o["outputFileName"] = outputFileName;
    if (!textFileName.isEmpty())
        o["textFileName"] = textFileName;
    if (!archiveFileName.isEmpty())
        o["archiveFileName"] = archiveFileName;
    // The flags are written even when they equal the defaults, which differ: showPrintDialog and
    // twoPass default to true, the other two to false.
    o["showPrintDialog"] = showPrintDialog;
    o["allowPrintToFile"] = allowPrintToFile;
    o["allowPrintToArchive"] = allowPrintToArchive;
    o["twoPass"] = twoPass;
    if (ownLocale)
        o["locale"] = locale.name();
    if (!pipelineName.isEmpty())
        o["pipeline"] = pipelineName;
    if (!beforePrintHandler.isEmpty())
        o["events"] = QJsonObject { { "beforePrint", beforePrintHandler } };
    QJsonArray groups;
    for (const Group &g : m_groups)
        groups.append(
            QJsonObject { { "name", g.name }, { "field", g.field }, { "newPage", g.newPage } });
    // Without groups the key is left out; loading then walks an empty array.
    if (!groups.isEmpty())
        o["groups"] = groups;
    QJsonArray bands;
    // Bands and their elements are written in the order they are held, which is the order loadJson
    // adds them again.
    for (const auto &b : m_bands) {
        QJsonObject bo { { "type", nameOf(kBandTypes, b->type) },
                         { "height", mmValue(b->height) } };
        if (!b->name.isEmpty())
            bo["name"] = b->name;
        if (!b->visible)
            bo["visible"] = false;
        if (!b->group.isEmpty())
            bo["group"] = b->group;
        if (!b->beforePrintHandler.isEmpty())
            bo["events"] = QJsonObject { { "beforePrint", b->beforePrintHandler } };
        QJsonArray elements;
        for (const auto &e : b->elements())
            elements.append(writeElement(*e));
        bo["elements"] = elements;
        bands.append(bo);
    }
    o["bands"] = bands;
    return o;
}

} // namespace korva::report
