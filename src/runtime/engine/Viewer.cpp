/*
 * Shows one page of a PageSource at a time, zoomed and scrolled, beside a strip of miniatures. New
 * pages enter through setPages, and paging of any kind ends in showPage, which clamps the index,
 * resets the scroll position and tells the strip and the listeners. Drawing is left to the paint
 * events: the page is kept as one image that is rendered again when page or scale changes, while
 * the strip queues the miniatures it lacks and draws them from a timer. The strip asks the Viewer
 * for page count, current page, size and colour, so the Viewer must update its own state before it
 * notifies the strip.
 */
#include "Viewer.h"

#include "Devices.h"
#include "Renderer.h"
#include "ReportDocument.h"
#include "db/ModuleLocale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace korva::report {

namespace {
constexpr double kA4WidthMm = 210.0, kA4HeightMm = 297.0;
constexpr int kThumbnailWidth = 96; // pixels, whatever the zoom of the page
constexpr int kThumbnailPad = 10; // around each miniature
} // namespace

// --- ThumbnailStrip

ThumbnailStrip::ThumbnailStrip(Viewer *viewer)
    : QAbstractScrollArea(viewer)
    , m_viewer(viewer)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus); // a click pages; the keyboard stays where it was
    viewport()->setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Mid);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Room for the scroll bar is reserved even while it is hidden, so its coming and going never
    // squeezes a miniature: 96 + 2 * 10 = 116 pixels plus the bar.
    setFixedWidth(kThumbnailWidth + 2 * kThumbnailPad
                  + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    m_timer.setSingleShot(true);
    // With an interval of 0 the timer fires once the events already waiting are handled, so input
    // and the page's own paint get their turn between two miniatures. It is single shot, so
    // drawNext starts it again while work is left.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ThumbnailStrip::drawNext);
}

QSize ThumbnailStrip::thumbnailSize() const
{
    const QSizeF mm = m_viewer->pageSizeMm();
    // A4 gives 96 x 136, from 96 * 297 / 210 = 135.8. pageSizeMm falls back to A4 for sizes of
    // zero or less, so the width can be divided by.
    return QSize(kThumbnailWidth, qRound(kThumbnailWidth * mm.height() / mm.width()));
}

int ThumbnailStrip::itemHeight() const
{
    // The pad counted here is the one above the miniature, so item i starts at i * itemHeight()
    // and its picture kThumbnailPad lower.
    return kThumbnailPad + thumbnailSize().height() + fontMetrics().height() + 4;
}

QRect ThumbnailStrip::itemRect(int index) const
{
    const QSize size = thumbnailSize();
    const int x = std::max(kThumbnailPad, (viewport()->width() - size.width()) / 2);
    // Subtracting the scroll value turns strip coordinates into viewport ones; items scrolled off
    // the top get a negative y.
    const int y = index * itemHeight() + kThumbnailPad - verticalScrollBar()->value();
    return QRect(QPoint(x, y), size);
}

int ThumbnailStrip::indexAt(const QPoint &pos) const
{
    const int count = m_viewer->pageCount();
    if (count == 0 || pos.y() < 0)
        return -1;
    // The inverse of itemRect: adding the scroll value back leads to the item, and the hit test
    // below then rejects the padding around it.
    const int index = (pos.y() + verticalScrollBar()->value()) / itemHeight();
    if (index >= count)
        return -1;
    // The page number under a miniature counts as the miniature.
    QRect hit = itemRect(index);
    hit.setBottom(hit.bottom() + fontMetrics().height() + 4);
    return hit.contains(pos) ? index : -1;
}

bool ThumbnailStrip::inView(int index) const
{
    const QRect r = itemRect(index);
    // A miniature that is partly visible counts. The page count is compared too, because a queued
    // index may outlive the pages it was meant for.
    return r.bottom() >= 0 && r.top() < viewport()->height() && index < m_viewer->pageCount();
}

void ThumbnailStrip::pagesChanged()
{
    // The cache is keyed by page index alone, so old miniatures would pass for those of the new
    // pages if they stayed. The queue needs no refill here, since the next paint collects what is
    // in view.
    m_cache.clear();
    m_pending.clear();
    m_timer.stop();
    m_drawn = 0;
    updateScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void ThumbnailStrip::currentChanged()
{
    const int current = m_viewer->absolutePageNo() - 1;
    // Without pages absolutePageNo() is 0 and current becomes -1, so there is nothing to scroll
    // to.
    if (current >= 0) {
        QScrollBar *bar = verticalScrollBar();
        const int top = current * itemHeight();
        // Scrolls no further than needed. With items of 170 pixels, a view of 600 and the bar at
        // 0, page 5 starts at 680 and ends at 850, so the bar moves to 250; an item wholly in view
        // leaves it alone.
        if (top < bar->value())
            bar->setValue(top);
        else if (top + itemHeight() > bar->value() + viewport()->height())
            bar->setValue(top + itemHeight() - viewport()->height());
    }
    viewport()->update();
}

void ThumbnailStrip::updateScrollBar()
{
    // Each item brings only the pad above it, so one more is added to leave space below the last
    // page number.
    const int total = m_viewer->pageCount() * itemHeight() + kThumbnailPad;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(itemHeight() / 4);
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void ThumbnailStrip::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void ThumbnailStrip::scrollContentsBy(int, int)
{
    // Positions are worked out from the scroll value, so the strip is repainted instead of having
    // its pixels shifted. That paint also rebuilds the queue for the new position.
    viewport()->update();
}

void ThumbnailStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(viewport()->mapFrom(this, event->position().toPoint()));
    if (index >= 0)
        m_viewer->gotoPage(index + 1);
}

void ThumbnailStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int count = m_viewer->pageCount();
    if (count == 0)
        return;
    const int item = itemHeight();
    // Visible items come from the scroll value alone, so a paint costs the same for a long report.
    // Value 400, height 600 and items of 170 give indexes 2 to 5.
    const int first = verticalScrollBar()->value() / item;
    const int last
        = std::min(count - 1, (verticalScrollBar()->value() + viewport()->height()) / item);
    const int current = m_viewer->absolutePageNo() - 1;
    const QLocale locale = moduleLocale();
    const int textHeight = fontMetrics().height();
    m_pending.clear(); // only what is in view now waits to be drawn
    for (int i = first; i <= last; ++i) {
        const QRect r = itemRect(i);
        painter.fillRect(r.translated(2, 2), QColor(0, 0, 0, 70));
        // The image stays the cache's property. Looking it up also marks it as recently used, so
        // the miniatures in view are the last to be dropped.
        if (const QImage *img = m_cache.object(i)) {
            painter.drawImage(r.topLeft(), *img);
        } else {
            painter.fillRect(r, m_viewer->pageColor());
            m_pending.append(i);
        }
        if (i == current) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
            painter.setBrush(Qt::NoBrush);
            // A pen of 3 on this rectangle covers the three pixels just outside the miniature and
            // none of the picture itself.
            painter.drawRect(r.adjusted(-2, -2, 1, 1));
        }
        painter.setPen(palette().color(i == current ? QPalette::HighlightedText : QPalette::Text));
        const QRect label(0, r.bottom() + 3, viewport()->width(), textHeight);
        if (i == current) {
            const int w = fontMetrics().horizontalAdvance(locale.toString(i + 1)) + 8;
            painter.fillRect(QRect(label.center().x() - w / 2, label.top(), w, textHeight),
                             palette().color(QPalette::Highlight));
        }
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, locale.toString(i + 1));
    }
    // A timer already running is left alone, so frequent repaints cannot keep postponing the next
    // miniature.
    if (!m_pending.isEmpty() && !m_timer.isActive())
        m_timer.start();
}

void ThumbnailStrip::drawNext()
{
    // Pages scrolled away meanwhile are not drawn.
    while (!m_pending.isEmpty() && !inView(m_pending.first()))
        m_pending.removeFirst();
    if (m_pending.isEmpty())
        return;
    const int index = m_pending.takeFirst();
    PageSource *pages = m_viewer->pages();
    if (!pages || index >= pages->pageCount())
        return;
    auto *img = new QImage(thumbnailSize(), QImage::Format_ARGB32_Premultiplied);
    img->fill(m_viewer->pageColor());
    try {
        const auto page = pages->page(index);
        // This painter ends with the try block, also when rendering throws, so the image is no
        // longer being painted on when the cache gets it.
        QPainter ip(img);
        ip.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                          | QPainter::SmoothPixmapTransform);
        // The scale comes from the page's own width, so a page 148 mm wide still fills the 96
        // pixels, at 0.65 pixels per mm.
        const double wMm = page->width > 0 ? toMm(page->width) : m_viewer->pageSizeMm().width();
        PageRenderer(pages->fonts(), pages->images()).render(ip, *page, img->width() / wMm);
    } catch (const std::exception &) {
        // The page itself says why when shown; its miniature stays blank.
    }
    // The cache takes ownership. A blank image left by a failed page is stored as well; otherwise
    // each paint would queue that page again.
    m_cache.insert(index, img);
    ++m_drawn;
    // The margin of 3 takes in the shadow and the frame of the current page around the miniature.
    viewport()->update(itemRect(index).adjusted(-3, -3, 3, 3));
    if (!m_pending.isEmpty())
        m_timer.start();
}

void ThumbnailStrip::drawPending()
{
    // repaint() paints at once, where update() would only schedule it and leave the loop with the
    // old queue. Each drawNext call removes at least one entry, so the loop ends.
    viewport()->repaint(); // collects what is in view
    while (!m_pending.isEmpty())
        drawNext();
    // drawNext may have started the timer while entries were left; none are now.
    m_timer.stop();
}

// --- Viewer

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
    // Must exist before the margins are set: a resize of the viewport leads to placeStrip, which
    // uses m_strip unchecked. As a child of the viewer it is deleted with it.
    m_strip = new ThumbnailStrip(this);
    setViewportMargins(m_strip->width(), 0, 0, 0);
}

void Viewer::setThumbnailsVisible(bool visible)
{
    m_thumbnailsVisible = visible;
    m_strip->setVisible(visible);
    // The strip lives in the left viewport margin, so hiding it hands its width to the page, and a
    // zoom that fits the view grows accordingly.
    setViewportMargins(visible ? m_strip->width() : 0, 0, 0, 0);
    placeStrip();
}

void Viewer::placeStrip()
{
    const QRect vp = viewport()->geometry();
    m_strip->setGeometry(vp.left() - m_strip->width(), vp.top(), m_strip->width(), vp.height());
}

bool Viewer::viewportEvent(QEvent *event)
{
    // The strip follows the viewport, not the viewer, because a scroll bar that appears or goes
    // resizes the viewport while the viewer keeps its size.
    if (event->type() == QEvent::Resize)
        placeStrip();
    return QAbstractScrollArea::viewportEvent(event);
}

Viewer::~Viewer()
{
    // The report is released only if it still points here, as another viewer may have taken it
    // over. m_report is a QPointer, so it is null if the report was destroyed first.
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
    // Each run fills a new document, and setPages is reached only after it succeeds, so a run that
    // throws leaves the earlier pages on show.
    auto doc = std::make_shared<ReportDocument>(*m_report);
    {
        // The wait cursor belongs to the widgets application and is left alone when the program
        // runs without one. Override cursors stack, so the one set here is restored on both the
        // normal and the throwing path.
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
    setPages(doc);
}

void Viewer::setPages(std::shared_ptr<PageSource> pages)
{
    m_pages = std::move(pages);
    // Both resets come before updateScrollBars. Without a report the page size is read from page
    // m_page, and an old index of 9 would ask a three-page archive for a page it lacks. The -1
    // keeps the old image of page 0 from passing for the new one.
    m_imagePage = -1;
    m_page = 0;
    updateScrollBars();
    m_strip->pagesChanged();
    showPage(0);
}

void Viewer::openArchive(const QString &fileName)
{
    // The archive is read before setPages starts, so if reading throws, the viewer keeps the pages
    // it has.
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
    // m_page needs no check here: showPage clamps it and setPages resets it to 0.
    return m_pages->page(m_page);
}

void Viewer::showPage(int index)
{
    const int count = pageCount();
    // An empty source is handled apart because std::clamp must not get an upper bound of -1. The
    // clamp lets priorPage and nextPage step past either end and stay on the page.
    m_page = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    verticalScrollBar()->setValue(0);
    viewport()->update();
    // Reads the current page back through absolutePageNo(), so m_page has to be set by now.
    m_strip->currentChanged();
    // This also clears a drawing error of the page before; the coming paint may report a new one.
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
    const QLocale locale = moduleLocale();
    // Languages other than Portuguese and Spanish get the English wording, with the numbers still
    // written as the locale has them.
    const bool english
        = locale.language() != QLocale::Portuguese && locale.language() != QLocale::Spanish;
    return (english ? QStringLiteral("Page %1 of %2") : QStringLiteral("Página %1 de %2"))
        .arg(locale.toString(absolutePageNo()), locale.toString(pageCount()));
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
    // The scroll ranges depend on the scale, so the setting is stored first. The page image needs
    // no reset, since paintEvent notices the changed scale.
    updateScrollBars();
    viewport()->update();
}

void Viewer::setZoomPercentage(int percent)
{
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
    // The colour is painted into the image, yet only page and scale are compared before reuse, so
    // the image has to be invalidated by hand.
    m_imagePage = -1;
    viewport()->update();
}

QSizeF Viewer::pageSizeMm() const
{
    // The report's page setup decides when there is a report, otherwise the page on show,
    // otherwise A4. The result is always positive in both directions, which the callers that
    // divide by it rely on.
    double wMm = kA4WidthMm, hMm = kA4HeightMm;
    if (m_report) {
        wMm = toMm(m_report->pageSetup().pageWidth());
        hMm = toMm(m_report->pageSetup().pageHeight());
    }
    if (m_pages && m_pages->pageCount() > 0 && !m_report) {
        // An archive: its pages carry their size.
        if (auto p = const_cast<Viewer *>(this)->currentPage()) {
            wMm = toMm(p->width);
            hMm = toMm(p->height);
        }
    }
    if (wMm <= 0 || hMm <= 0)
        return QSizeF(kA4WidthMm, kA4HeightMm);
    return QSizeF(wMm, hMm);
}

double Viewer::pxPerMm() const
{
    const double screen = logicalDpiX() / 25.4;
    const QSizeF mm = pageSizeMm();
    const double wMm = mm.width(), hMm = mm.height();
    const QSize vp = viewport()->size();
    // Pixels per mm that fill the view between the dead spaces: 900 wide with 30 on each side
    // gives 840 / 210 = 4 for A4. The floor of 1 pixel keeps the scale positive when the view is
    // smaller than its dead space.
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
    // Reverses the percentage formula: 4 pixels per mm on a 96 dpi screen, where 100 % is 3.78,
    // reads as 106.
    return qRound(pxPerMm() / (logicalDpiX() / 25.4) * 100.0);
}

QSize Viewer::pageSizePx() const
{
    const QSizeF mm = pageSizeMm();
    const double s = pxPerMm();
    return QSize(qRound(mm.width() * s), qRound(mm.height() * s));
}

int Viewer::scrollRange(Qt::Orientation o) const
{
    const QSize page = pageSizePx();
    // Dead space counts on both sides. In the page width setting 840 + 60 gives back the 900 of
    // the view, so nothing is left to scroll sideways.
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
    // A bar that appears because of this narrows the viewport, and the resize event that follows
    // runs this again with the new size.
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
    viewport()->update();
}

bool Viewer::scrollKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    // Never below 0, so that a page smaller than the view still pages.
    const int bottom = std::max(0, scrollRange(Qt::Vertical) - clientHeight());
    // Only these three modifiers are looked at, so the keypad flag does not spoil Ctrl+End, while
    // Ctrl+Shift+End counts as plain End.
    const bool ctrlOnly = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        == Qt::ControlModifier;
    switch (qtKey) {
    case Qt::Key_PageUp:
        if (vertical->value() == 0) {
            if (absolutePageNo() > 1) {
                priorPage();
                // Has to follow priorPage, because showPage scrolls to the top; going back should
                // continue at the foot of the earlier page.
                vertical->setValue(bottom);
            }
        } else {
            vertical->setValue(vertical->value() - 10 * vertical->singleStep());
        }
        return true;
    case Qt::Key_PageDown:
        // With 594 to scroll and a step of 20 the key stops at 200, 400 and 594, where the bar
        // clamps 600, and then turns the page. A page that fits has bottom 0 and turns at once.
        if (vertical->value() >= bottom) {
            if (absolutePageNo() < pageCount()) {
                nextPage();
                vertical->setValue(0);
            }
        } else {
            vertical->setValue(vertical->value() + 10 * vertical->singleStep());
        }
        return true;
    case Qt::Key_End:
        if (ctrlOnly)
            lastPage();
        else
            vertical->setValue(bottom);
        return true;
    case Qt::Key_Home:
        if (ctrlOnly)
            firstPage();
        else
            vertical->setValue(0);
        return true;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
        return true;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
        return true;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - vertical->singleStep());
        return true;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + vertical->singleStep());
        return true;
    default:
        return false;
    }
}

void Viewer::keyPressEvent(QKeyEvent *event)
{
    // With the focus on the page (after a click on it) the keys page as
    // they do from the preview's page field.
    if (m_pages && scrollKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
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
    // A page narrower than the view is centred: 500 in 900 starts at x = 200. Vertically it stays
    // at the top.
    if (contentW < viewport()->width())
        x = (viewport()->width() - size.width()) / 2;
    const int y = m_deadSpace - verticalScrollBar()->value();
    // Scrolling and uncovering reuse the image. The scales can be compared exactly because the
    // same inputs compute the same value.
    if (m_imagePage != m_page || m_imageScale != scale) {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(m_pageColor);
        // Page and scale are noted before rendering, so a page that throws stays blank and is not
        // rendered again at each paint.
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
    // Pages without a report, such as an archive, print with the defaults of PrintSettings.
    if (m_report) {
        settings.printerName = m_report->printerName;
        settings.showPrintDialog = m_report->showPrintDialog;
        settings.allowPrintToFile = m_report->allowPrintToFile;
    }
    return printPages(*m_pages, settings);
}

} // namespace korva::report
