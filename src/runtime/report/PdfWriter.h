#pragma once

// The engine's own PDF writer: display-list pages straight to PDF content
// streams, TrueType fonts embedded as CID fonts with subsets that keep the
// font's glyph numbers, a ToUnicode map so the text can be searched and
// copied, and each image written once however many pages show it.
//
// Qt's PDF engine positions every glyph on its own; writing a text run as one
// string with the font's widths is several times faster on long reports.

#include "PageList.h"

namespace korva::report {

// Writes pages first..last (1-based, already checked). Returns false, before
// anything is written, when a font of the document has no TrueType outlines
// (the caller then uses Qt's PDF engine). Throws ReportError when the file
// cannot be written; a half-written file is removed.
bool writePdfDirect(PageSource &pages, const QString &fileName, int first, int last);

} // namespace korva::report
