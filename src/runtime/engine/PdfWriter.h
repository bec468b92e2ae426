#pragma once

// The engine's own PDF writer: display-list pages straight to PDF content
// streams, TrueType fonts embedded as CID fonts with subsets that keep the
// font's glyph numbers, a ToUnicode map so the text can be searched and
// copied, and each image written once however many pages show it.
//
// Qt's PDF engine positions every glyph on its own; writing a text run as one
// string with the font's widths is several times faster on long reports.
// Pages are laid out on the calling thread while other threads encode and
// compress the content streams of the pages before; the file is the same
// whatever the number of threads. Text items flagged Clip get a clipping
// path when a glyph of theirs would reach outside their box.

#include "PageList.h"

namespace korva::report {

// Writes pages first..last (1-based, already checked). Returns false, before
// anything is written, when a font of the document has no TrueType outlines
// (the caller then uses Qt's PDF engine). Throws ReportError when the file
// cannot be written or a page cannot be produced; the target is then left as
// it was. threads: how many threads work on the file, the calling one
// included; 0 for one per processor core.
KORVA_EXPORT bool writePdfDirect(PageSource &pages, const QString &fileName, int first, int last,
                                 int threads = 0);

} // namespace korva::report
