#pragma once

#include "korva_export.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>

namespace korva::ui {

// A list of same-sized pictures for screens to show by index.
class KORVA_EXPORT ImageList : public QObject
{
    Q_OBJECT
public:
    ImageList(const QSize &size, bool drawTransparent, QObject *parent = nullptr);

    QSize imageSize() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    bool drawTransparent() const { return m_transparent; }

    int count() const { return int(m_images.size()); }
    // Adds a picture scaled to the list's size; returns its index.
    int add(const QPixmap &picture);
    QPixmap image(int index) const; // null pixmap when out of range
    void clear() { m_images.clear(); }

private:
    QSize m_size;
    bool m_transparent;
    QList<QPixmap> m_images;
};

} // namespace korva::ui
