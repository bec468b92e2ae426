/*
 * Turns an INI-style translation file into one key-to-text table per language and answers lookups
 * from the selected one. Callers share the single instance, whose language index and on/off switch
 * decide what text() returns. Loading ends with the switch off, even on success, so the order is
 * loadFromFile(), then setActive(true); until then lookups give the caller's fallback.
 */
#include "Localizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace korva::ui {

Localizer &Localizer::instance()
{
    static Localizer l;
    return l;
}

namespace {

QString &fileNameSlot()
{
    static QString name;
    return name;
}

} // namespace

void Localizer::setFileName(const QString &name)
{
    // A copy of our own: the caller's text may live in a library that is unloaded later.
    fileNameSlot() = QString(name.constData(), name.size());
}

QString Localizer::defaultFilePath()
{
    if (fileNameSlot().isEmpty())
        return {};
    // The host program's folder, not the module's.
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileNameSlot());
}

void Localizer::clear()
{
    m_languages.clear();
    m_texts.clear();
    m_index = 0;
    m_active = false;
}

void Localizer::loadFromFile(const QString &path)
{
    m_active = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read the translation file \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(path), f.errorString())
                                     .toStdString());
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Cannot read the translation file \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(path), f.errorString())
                                     .toStdString());

    // The members are replaced only after the whole file is parsed; a read failure above leaves
    // the earlier tables in place, though switched off.
    QStringList languages;
    QList<QHash<QString, QString>> texts;
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            languages << line.mid(1, line.size() - 2).trimmed();
            texts.append(QHash<QString, QString>());
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=', with an empty key (eq is 0) or before the first section.
        if (eq <= 0 || texts.isEmpty())
            continue;
        // The line is already trimmed, so a value keeps blanks after '=' but has lost trailing
        // ones, including a carriage return.
        QString value = line.mid(eq + 1);
        value.replace(QLatin1String("\\n"), QLatin1String("\n"));
        // A key repeated within a section takes the last value.
        texts.last().insert(line.left(eq).trimmed(), value);
    }
    m_languages = languages;
    m_texts = texts;
    // Fits the kept index to the new file: index 5 with two languages becomes 1.
    setLanguageIndex(m_index);
}

void Localizer::setLanguageIndex(int index)
{
    if (m_languages.isEmpty()) {
        // Nothing to clamp against yet, so the choice is kept for the next load.
        m_index = qMax(0, index);
        return;
    }
    m_index = qBound(0, index, int(m_languages.size()) - 1);
}

QString Localizer::text(const QString &key, const QString &fallback) const
{
    if (!m_active || m_index < 0 || m_index >= m_texts.size())
        return fallback;
    return m_texts.at(m_index).value(key, fallback);
}

} // namespace korva::ui
