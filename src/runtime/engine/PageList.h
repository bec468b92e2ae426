#pragma once

// Generated pages as display lists: a flat array of drawing items per page,
// positions in micrometres from the paper's top-left corner. Fonts and
// images live in tables shared by all pages of a document.

#include "Report.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>
#include <memory>
#include <vector>

namespace korva::report {

struct KORVA_EXPORT PageItem
{
    enum Kind : quint8 { Text, Line, Rect, Ellipse, Image };
    enum Flag : quint8 {
        AlignLeft = 0,
        AlignCenter = 1,
        AlignRight = 2,
        AlignMask = 3,
        WordWrap = 4,
        Clip = 8, // Text: nothing is painted outside the item's box (x, y, w, h)
        // Text: a number too long for its room even at the smallest size. The
        // page shows the overflow mark (line items placed by the layout)
        // instead of the digits; PDF files keep the text, unseen, in their
        // text layer.
        Overflow = 16
    };

    Kind kind = Text;
    quint8 flags = 0;
    quint16 font = 0; // Text: index into the document's fonts
    qint32 x = 0, y = 0; // Line: start point; others: top-left
    qint32 w = 0, h = 0; // Line: end minus start
    QRgb color = 0; // text or outline colour; alpha 0 = none
    QRgb fill = 0; // Rect/Ellipse/Text background; alpha 0 = none
    qint32 penWidth = 0; // micrometres
    qint32 textWidth = 0; // Text: measured advance of a single-line text
    qint32 ref = -1; // Text: index into Page::texts; Image: index into the images
    // Text: the point size in thousandths when the layout shrank a number to
    // fit; 0 = the font's own size. The baseline stays where the font's own
    // size puts it.
    qint32 textSize = 0;

    Qt::Alignment alignment() const;
    // Point size the text is drawn at.
    double pointSize(const FontSpec &spec) const
    {
        return textSize > 0 ? textSize / 1000.0 : spec.size;
    }
};

struct KORVA_EXPORT Page
{
    int number = 0; // 1-based
    qint32 width = 0, height = 0;
    std::vector<PageItem> items;
    QStringList texts;

    QString text(const PageItem &item) const { return texts.value(item.ref); }
    // Items of kind Text in drawing order, as plain strings (for tests and search).
    QStringList allText() const;
    // The first text item whose text equals s, or nullptr.
    const PageItem *findText(const QString &s) const;
};

// Pages of one report run, from the generator or from an archive file.
class KORVA_EXPORT PageSource
{
public:
    virtual ~PageSource() = default;
    virtual int pageCount() const = 0;
    // 0-based. Throws ReportError when the page cannot be produced.
    virtual std::shared_ptr<const Page> page(int index) = 0;
    virtual const QList<FontSpec> &fonts() const = 0;
    virtual const QList<QImage> &images() const = 0;
    virtual QString documentName() const = 0;
};

} // namespace korva::report
