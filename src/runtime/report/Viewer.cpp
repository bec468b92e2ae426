/*
 * Shows one page of a PageSource at a time in a scroll area. generate runs the report and
 * openArchive reads a file, and both hand their pages to setPages, which resets the view to the
 * first page. Paging goes through showPage, which clamps the index and requests a repaint;
 * paintEvent then asks the source for the page and draws it into m_image. That image is reused
 * until the page, the scale or the page colour changes, so scrolling only moves it. Zoom, page
 * size and scroll ranges all derive from pxPerMm.
 */
#include "Viewer.h"

#include "Devices.h"
#include "Renderer.h"
#include "ReportDocument.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace korva::report {

namespace {
constexpr double kA4WidthMm = 210.0, kA4HeightMm = 297.0;
}

Viewer::Viewer(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    setFocusPolicy(Qt::StrongFocus);
}

Viewer::~Viewer()
{
    // The report may have been given to another viewer since, and that link must stay. m_report is
    // a QPointer, so it is null if the report was destroyed first.
    if (m_report && m_report->viewer() == this)
        m_report->setViewer(nullptr);
}

void Viewer::setReport(Report *report)
{
    if (m_report && m_report->viewer() == this)
        m_report->setViewer(nullptr);
    m_report = report;
    if (report)
        report->setViewer(this);
}

void Viewer::generate()
{
    if (!m_report)
        throw ReportError(QStringLiteral("The viewer has no report."));
    auto doc = std::make_shared<ReportDocument>(*m_report);
    {
        const bool widgets = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
        if (widgets)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            doc->generate();
        } catch (...) {
            if (widgets)
                QApplication::restoreOverrideCursor();
            throw;
        }
        if (widgets)
            QApplication::restoreOverrideCursor();
    }
    // Reached only when the run succeeded; a report that throws leaves the pages shown before in
    // place.
    setPages(doc);
}

void Viewer::setPages(std::shared_ptr<PageSource> pages)
{
    m_pages = std::move(pages);
    // The new source also starts at page 0, perhaps at the same scale, so without this the old
    // source's image would be taken for current. m_page is reset before updateScrollBars because
    // pxPerMm may fetch the current page, and an old index could lie beyond the new source.
    m_imagePage = -1;
    m_page = 0;
    updateScrollBars();
    showPage(0);
}

void Viewer::openArchive(const QString &fileName)
{
    setPages(std::shared_ptr<PageSource>(readArchive(fileName)));
}

int Viewer::pageCount() const
{
    return m_pages ? m_pages->pageCount() : 0;
}

std::shared_ptr<const Page> Viewer::currentPage()
{
    if (!m_pages || m_pages->pageCount() == 0)
        return {};
    return m_pages->page(m_page);
}

void Viewer::showPage(int index)
{
    const int count = pageCount();
    // Callers pass unchecked indexes: priorPage on the first page asks for -1 and stays at 0. An
    // empty source is handled apart because std::clamp needs a lower bound no greater than the
    // upper one.
    m_page = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    verticalScrollBar()->setValue(0);
    viewport()->update();
    setStatus(pageStatus());
    emit pageChanged();
}

void Viewer::firstPage()
{
    showPage(0);
}
void Viewer::priorPage()
{
    showPage(m_page - 1);
}
void Viewer::nextPage()
{
    showPage(m_page + 1);
}
void Viewer::lastPage()
{
    showPage(pageCount() - 1);
}
void Viewer::gotoPage(int absolutePageNo)
{
    showPage(absolutePageNo - 1);
}

QString Viewer::pageStatus() const
{
    if (!m_pages)
        return {};
    const QLocale locale = m_report ? m_report->locale : this->locale();
    const bool english
        = locale.language() != QLocale::Portuguese && locale.language() != QLocale::Spanish;
    return (english ? QStringLiteral("Page %1 of %2") : QStringLiteral("Página %1 de %2"))
        .arg(absolutePageNo())
        .arg(pageCount());
}

void Viewer::setStatus(const QString &s)
{
    if (s == m_status)
        return;
    m_status = s;
    emit statusChanged(s);
}

void Viewer::setZoomSetting(ZoomSetting setting)
{
    m_zoomSetting = setting;
    updateScrollBars();
    viewport()->update();
}

void Viewer::setZoomPercentage(int percent)
{
    // Stored before the setting is switched, since setZoomSetting computes the scroll ranges from
    // it.
    m_zoomPercentage = std::clamp(percent, 1, 1000);
    setZoomSetting(Percentage);
}

void Viewer::setDeadSpace(int pixels)
{
    m_deadSpace = std::max(0, pixels);
    updateScrollBars();
    viewport()->update();
}

void Viewer::setPageColor(const QColor &c)
{
    m_pageColor = c;
    // The colour is painted into m_image, and neither page number nor scale changes here, so the
    // image must be dropped explicitly.
    m_imagePage = -1;
    viewport()->update();
}

double Viewer::pxPerMm() const
{
    const double screen = logicalDpiX() / 25.4;
    double wMm = kA4WidthMm, hMm = kA4HeightMm;
    if (m_report) {
        wMm = toMm(m_report->pageWidth());
        hMm = toMm(m_report->pageHeight());
    }
    if (m_pages && m_pages->pageCount() > 0 && !m_report) {
        // An archive: its pages carry their size.
        if (auto p = const_cast<Viewer *>(this)->currentPage()) {
            wMm = toMm(p->width);
            hMm = toMm(p->height);
        }
    }
    const QSize vp = viewport()->size();
    // The dead space is kept free on both sides: a viewport 860 px wide with 30 px dead space
    // leaves 800 px, or 3.81 px/mm for a 210 mm page. The floor of 1 px keeps the scale positive
    // in a tiny viewport.
    const double fitW = std::max(1.0, vp.width() - 2.0 * m_deadSpace) / wMm;
    const double fitH = std::max(1.0, vp.height() - 2.0 * m_deadSpace) / hMm;
    switch (m_zoomSetting) {
    case PageWidth:
        return fitW;
    case WholePage:
        return std::min(fitW, fitH);
    case Percentage:
        break;
    }
    return screen * m_zoomPercentage / 100.0;
}

int Viewer::zoomPercentage() const
{
    if (m_zoomSetting == Percentage)
        return m_zoomPercentage;
    // At 96 dpi full size is 3.78 px/mm, so a fitted scale of 3.81 px/mm reports 101 percent.
    return qRound(pxPerMm() / (logicalDpiX() / 25.4) * 100.0);
}

QSize Viewer::pageSizePx() const
{
    double wMm = kA4WidthMm, hMm = kA4HeightMm;
    if (m_report) {
        wMm = toMm(m_report->pageWidth());
        hMm = toMm(m_report->pageHeight());
    }
    const double s = pxPerMm();
    return QSize(qRound(wMm * s), qRound(hMm * s));
}

int Viewer::scrollRange(Qt::Orientation o) const
{
    const QSize page = pageSizePx();
    return (o == Qt::Vertical ? page.height() : page.width()) + 2 * m_deadSpace;
}

int Viewer::clientHeight() const
{
    return viewport()->height();
}
int Viewer::clientWidth() const
{
    return viewport()->width();
}

void Viewer::updateScrollBars()
{
    const QSize vp = viewport()->size();
    const int h = scrollRange(Qt::Vertical), w = scrollRange(Qt::Horizontal);
    verticalScrollBar()->setPageStep(vp.height());
    // A page of 1123 px with 30 px dead space makes a range of 1183; in a viewport 800 px high the
    // bar ends at 383. A page that fits gets 0.
    verticalScrollBar()->setRange(0, std::max(0, h - vp.height()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setRange(0, std::max(0, w - vp.width()));
}

void Viewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void Viewer::scrollContentsBy(int, int)
{
    // paintEvent reads the bar positions itself, so a repaint is all that scrolling needs.
    viewport()->update();
}

void Viewer::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (!m_pages || m_pages->pageCount() == 0)
        return;
    const double scale = pxPerMm();
    const QSize size = pageSizePx();
    const int contentW = size.width() + 2 * m_deadSpace;
    int x = m_deadSpace - horizontalScrollBar()->value();
    // Content narrower than the viewport is centred: a page of 794 px in 1000 px starts at x =
    // 103.
    if (contentW < viewport()->width())
        x = (viewport()->width() - size.width()) / 2;
    const int y = m_deadSpace - verticalScrollBar()->value();
    if (m_imagePage != m_page || m_imageScale != scale) {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(m_pageColor);
        // Recorded before drawing, so a page that fails is not tried again on each repaint, only
        // after the page, scale or colour changes.
        m_imagePage = m_page;
        m_imageScale = scale;
        try {
            const auto page = m_pages->page(m_page);
            QPainter ip(&m_image);
            PageRenderer(m_pages->fonts(), m_pages->images()).render(ip, *page, scale);
        } catch (const ReportError &e) {
            setStatus(e.message()); // the page stays blank; the message says why
        } catch (const std::exception &e) {
            // A failing before-print handler: nothing may leave a paint event.
            setStatus(QString::fromLocal8Bit(e.what()));
        }
    }
    painter.fillRect(QRect(QPoint(x + 3, y + 3), size), QColor(0, 0, 0, 80));
    painter.drawImage(QPoint(x, y), m_image);
}

bool Viewer::print()
{
    if (!m_pages)
        throw ReportError(QStringLiteral("There is nothing to print."));
    PrintSettings settings;
    settings.documentName = m_pages->documentName();
    if (m_report) {
        settings.printerName = m_report->printerName;
        settings.showPrintDialog = m_report->showPrintDialog;
        settings.allowPrintToFile = m_report->allowPrintToFile;
    }
    return printPages(*m_pages, settings);
}

} // namespace korva::report
