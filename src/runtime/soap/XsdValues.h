#pragma once

#include "korva_export.h"

#include <QDateTime>
#include <QString>

namespace korva::soap {

// xs:decimal as an exact decimal number, kept as its canonical text
// (no '+', no leading zeros, no trailing fraction zeros, no "-0").
class KORVA_EXPORT XsDecimal
{
public:
    XsDecimal() = default;
    // Throws SoapError when the text is not an xs:decimal.
    explicit XsDecimal(const QString &text);
    // The shortest decimal text that reads back as the same double
    // (1237.05 stays 1237.05). Throws SoapError for NaN and infinities.
    static XsDecimal fromDouble(double value);

    QString toString() const { return m_text; }
    double toDouble() const { return m_text.toDouble(); }
    bool operator==(const XsDecimal &other) const { return m_text == other.m_text; }

private:
    QString m_text = QStringLiteral("0");
};

// xs:dateTime: a date and time, with or without a time zone.
class KORVA_EXPORT XsDateTime
{
public:
    XsDateTime() = default;
    // A local date-time without zone, or a UTC / offset one when the
    // QDateTime carries that.
    explicit XsDateTime(const QDateTime &value);
    // Throws SoapError when the text is not an xs:dateTime.
    static XsDateTime fromXml(const QString &text);

    QDateTime value() const { return m_value; }
    bool hasZone() const { return m_hasZone; }
    QString toXml() const;
    bool operator==(const XsDateTime &other) const;

private:
    QDateTime m_value;
    bool m_hasZone = false;
};

} // namespace korva::soap
