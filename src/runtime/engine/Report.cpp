/*
 * Holds a report's definition in memory: bands with their elements, and groups, added in order and
 * looked up by name or type. It also works out the locale and output file name for a run.
 */
#include "Report.h"

#include "db/ModuleLocale.h"

#include <QStandardPaths>

namespace korva::report {

// The base class gets a UTF-8 copy for what(), while the QString is kept as it came.
ReportError::ReportError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

// Elements are allocated one by one, so the returned reference stays valid when more are added.
Element &Band::addElement(ElementType elementType, const QString &elementName)
{
    m_elements.push_back(std::make_unique<Element>(elementType, elementName));
    return *m_elements.back();
}

Element *Band::element(const QString &elementName) const
{
    for (const auto &e : m_elements)
        if (e->name.compare(elementName, Qt::CaseInsensitive) == 0)
            return e.get();
    return nullptr;
}

Report::Report(QObject *parent)
    : QObject(parent)
{ }

Report::~Report() = default;

Band &Report::addBand(BandType type, const QString &name, qint32 height)
{
    m_bands.push_back(std::make_unique<Band>(type, name, height));
    return *m_bands.back();
}

Group &Report::addGroup(const QString &name, const QString &field)
{
    m_groups.push_back(Group { name, field, false });
    return m_groups.back();
}

Band *Report::band(const QString &name) const
{
    for (const auto &b : m_bands)
        if (b->name.compare(name, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

Band *Report::firstBand(BandType type) const
{
    for (const auto &b : m_bands)
        if (b->type == type)
            return b.get();
    return nullptr;
}

// Bands are searched in the order they were added; if two hold an element of this name, the
// earlier band wins.
Element *Report::element(const QString &name) const
{
    for (const auto &b : m_bands)
        if (Element *e = b->element(name))
            return e;
    return nullptr;
}

// Pointers and references to bands, elements and groups obtained earlier are invalid after this.
// The higher version number lets a holder of older data notice.
void Report::clear()
{
    m_bands.clear();
    m_groups.clear();
    ++m_definitionVersion;
}

QLocale Report::runLocale() const
{
    return ownLocale ? locale : korva::moduleLocale();
}

QString Report::resolvedFileName() const
{
    // An explicit output name wins over the device's own. "($MyDocuments)\out.pdf" becomes the
    // documents folder followed by "/out.pdf"; no name at all gives an empty string.
    QString name = outputFileName;
    if (name.isEmpty())
        name = m_device == Device::ArchiveFile ? archiveFileName : textFileName;
    if (name.isEmpty())
        return {};
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    name.replace(QLatin1String("($MyDocuments)"), docs, Qt::CaseInsensitive);
    name.replace(u'\\', u'/');
    return name;
}

QString elementTypeName(ElementType t)
{
    switch (t) {
    case ElementType::Label:
        return QStringLiteral("label");
    case ElementType::DBText:
        return QStringLiteral("dbText");
    case ElementType::Memo:
        return QStringLiteral("memo");
    case ElementType::DBCalc:
        return QStringLiteral("dbCalc");
    case ElementType::Image:
        return QStringLiteral("image");
    case ElementType::Line:
        return QStringLiteral("line");
    case ElementType::Shape:
        return QStringLiteral("shape");
    case ElementType::SystemVariable:
        return QStringLiteral("systemVariable");
    }
    // Reached only by a value outside the cases above.
    return {};
}

} // namespace korva::report
