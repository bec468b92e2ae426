#pragma once

// How a number that is wider than its box is printed. A number is never cut:
// it grows into the free room on its line (away from the side it is aligned
// to, both ways when centred), shrinks its font when even that room is too
// narrow, and past the smallest size the page shows an overflow mark while
// PDF text layers keep the value. Text may be clipped; numbers never are.
//
// The smallest size is 60% of the font's size, but not below 5 points
// (a 7-point total prints down to 5 points); a font already below 5 points
// does not shrink at all.

#include "korva_export.h"

#include <QString>
#include <QtGlobal>

namespace korva::report {

// Room a number that does not fit its box keeps to its neighbours' boxes
// and glyphs, micrometres.
constexpr qint32 kNumberGap = 700; // about a blank at 7 points
constexpr double kNumberFloorPoints = 5.0;
constexpr double kNumberFloorRatio = 0.6;

struct KORVA_EXPORT NumberFit
{
    qint32 x = 0, w = 0; // the room the number takes
    double size = 0; // points; for an overflow, the size at which the text fills the room
    bool overflow = false;
};

// The smallest point size a number of the given font size prints at.
KORVA_EXPORT double numberFloor(double size);

// A number of the given width (micrometres at the font's size `size`) in the
// box (x, w), aligned by `alignment` (Qt::AlignLeft, AlignRight or
// AlignHCenter), on a line whose free room runs from `freeLeft` to
// `freeRight` (the nearest neighbours' edges or the printable column).
// The box's own room is taken away only where the free room ends inside it
// (a neighbour, with its gap, reaching into the box).
KORVA_EXPORT NumberFit fitNumber(Qt::Alignment alignment, qint32 x, qint32 w, qint32 textWidth,
                                 double size, qint32 freeLeft, qint32 freeRight);

// Whether a text is written only with digits and the signs, separators and
// date or time punctuation numbers are written with.
KORVA_EXPORT bool isFigure(const QString &text);

} // namespace korva::report
