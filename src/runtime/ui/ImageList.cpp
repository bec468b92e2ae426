#include "ImageList.h"

#include <QBitmap>
#include <QImage>

namespace korva::ui {

ImageList::ImageList(const QSize &size, bool drawTransparent, QObject *parent)
    : QObject(parent)
    , m_size(size)
    , m_transparent(drawTransparent)
{ }

int ImageList::add(const QPixmap &picture)
{
    QPixmap pm = picture.size() == m_size
        ? picture
        : picture.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Pictures without an alpha channel are drawn transparent where they
    // have the colour of their bottom-left pixel.
    if (m_transparent && !pm.isNull() && !pm.hasAlphaChannel()) {
        const QImage img = pm.toImage();
        const QColor key = img.pixelColor(0, img.height() - 1);
        pm.setMask(QBitmap::fromImage(img.createMaskFromColor(key.rgb(), Qt::MaskInColor)));
    }
    m_images.append(pm);
    return int(m_images.size()) - 1;
}

QPixmap ImageList::image(int index) const
{
    if (index < 0 || index >= m_images.size())
        return {};
    return m_images.at(index);
}

} // namespace korva::ui
