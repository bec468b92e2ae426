#pragma once

// Draws display-list pages on any paint device (screen image, printer, PDF).

#include "PageList.h"

#include <QFont>
#include <QPainter>
#include <QRawFont>
#include <vector>

namespace korva::report {

class KORVA_EXPORT PageRenderer
{
public:
    PageRenderer(const QList<FontSpec> &fonts, const QList<QImage> &images)
        : m_fonts(fonts)
        , m_images(images)
    { }

    // Draws the page with the paper's top-left corner at origin, at
    // pxPerMm device pixels per millimetre.
    void render(QPainter &painter, const Page &page, double pxPerMm, QPointF origin = {});

private:
    void prepareFonts(QPainter &painter, double pxPerMm);
    void drawText(QPainter &painter, const PageItem &it, QPointF baseline, const QString &text);
    const QRawFont &rawFont(const PageItem &it);

    const QList<FontSpec> &m_fonts;
    const QList<QImage> &m_images;
    std::vector<QFont> m_deviceFonts;
    std::vector<QRawFont> m_rawFonts;
    std::vector<double> m_ascents;
    struct Shrunk
    {
        int font;
        qint32 textSize;
        QRawFont raw;
    };
    std::vector<Shrunk> m_shrunk; // fonts of numbers the layout shrank, by size
    bool m_textLayer = false; // the device keeps text (a PDF file)
    double m_fontScale = 0;
    const QPaintDevice *m_fontDevice = nullptr;
};

} // namespace korva::report
