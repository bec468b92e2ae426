#pragma once

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamReader>

namespace korva::test {

// Local names of the document element's children, in order.
inline QStringList childNames(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    QStringList names;
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && ++depth == 2)
            names << r.name().toString();
        else if (r.isEndElement())
            --depth;
    }
    return names;
}

} // namespace korva::test
