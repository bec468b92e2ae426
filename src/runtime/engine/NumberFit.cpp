#include "NumberFit.h"

#include <algorithm>
#include <cmath>

namespace korva::report {

double numberFloor(double size)
{
    return std::min(size, std::max(kNumberFloorPoints, size * kNumberFloorRatio));
}

NumberFit fitNumber(Qt::Alignment alignment, qint32 x, qint32 w, qint32 textWidth, double size,
                    qint32 freeLeft, qint32 freeRight)
{
    NumberFit fit { x, w, size, false };
    if (textWidth <= 0 || size <= 0)
        return fit;
    // The room on the line: from the anchor (the aligned edge, or the centre)
    // to the free edge on the other side.
    qint32 left = x, right = x + w;
    if (alignment & Qt::AlignRight) {
        left = std::min(freeLeft, right);
    } else if (alignment & Qt::AlignHCenter) {
        const qint32 centre = x + w / 2;
        const qint32 half = std::max(0, std::min(centre - freeLeft, freeRight - centre));
        left = centre - half;
        right = centre + half;
    } else {
        right = std::max(freeRight, left);
    }
    const qint32 room = right - left;
    if (textWidth <= w) // fits its own box
        return fit;
    if (textWidth <= room) {
        // Grows just as far as the digits need.
        fit.w = textWidth;
        fit.x = alignment & Qt::AlignRight ? right - textWidth
            : alignment & Qt::AlignHCenter ? x + w / 2 - textWidth / 2
                                           : left;
        return fit;
    }
    fit.x = left;
    fit.w = room;
    // Sizes in hundredths of a point, rounded down so the digits fit the room.
    const double shrunk = std::floor(size * room / double(textWidth) * 100.0 + 1e-6) / 100.0;
    if (shrunk >= numberFloor(size)) {
        fit.size = shrunk;
        return fit;
    }
    fit.overflow = true;
    fit.size = std::max(shrunk, 0.01);
    return fit;
}

bool isFigure(const QString &text)
{
    bool digit = false;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'0':
        case u'1':
        case u'2':
        case u'3':
        case u'4':
        case u'5':
        case u'6':
        case u'7':
        case u'8':
        case u'9':
            digit = true;
            break;
        case u'+':
        case u'-':
        case u'.':
        case u',':
        case u'/':
        case u':':
        case u'%':
        case u' ':
        case 0x00a0: // no-break space (group separator)
        case 0x202f: // narrow no-break space
        case 0x2212: // minus sign
            break;
        default:
            return false;
        }
    }
    return digit;
}

} // namespace korva::report
