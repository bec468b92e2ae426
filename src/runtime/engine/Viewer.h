#pragma once

// Page viewer: shows one page of a report run (or of an archive) at a time,
// with zoom (page width, whole page, percentage), paging, a status text and
// scroll bars that code can drive. Pages are laid out and drawn only when
// shown, so the first page of a long report appears at once. A strip of page
// thumbnails on the left follows the same rule: only the miniatures in view
// are drawn, after the page itself.
//
// Scroll bars as a preview window drives them: position = bar->value(),
// line increment = bar->singleStep(), range = scrollRange() (the height of
// page plus dead space), client height = clientHeight(); the bottom
// position, range minus client height, is verticalScrollBar()->maximum().

#include "PageList.h"
#include "Report.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace korva::report {

class Viewer;

// The viewer's strip of page miniatures. Items have one fixed size, so the
// pages in view follow from the scroll position alone; each miniature is
// laid out and drawn when it first comes into view, one per turn of the
// event loop, and kept in a small cache. A click shows that page.
class KORVA_EXPORT ThumbnailStrip : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ThumbnailStrip(Viewer *viewer);

    QSize thumbnailSize() const; // the miniature of one page, in pixels
    int itemHeight() const; // miniature, its page number and spacing
    int indexAt(const QPoint &viewportPos) const; // -1 where no page is
    QRect itemRect(int index) const; // miniature in viewport coordinates
    // Pages drawn since the pages were set (never all of a long report).
    int drawnCount() const { return m_drawn; }
    bool hasThumbnail(int index) const { return m_cache.contains(index); }
    // Draws what is waiting for the pages in view now (tests, benchmarks).
    void drawPending();

    void pagesChanged();
    void currentChanged(); // scrolls the current page into view

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBar();
    void drawNext();
    bool inView(int index) const;

    Viewer *m_viewer;
    QCache<int, QImage> m_cache { 96 };
    QList<int> m_pending;
    QTimer m_timer;
    int m_drawn = 0;
};

class KORVA_EXPORT Viewer : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum ZoomSetting { WholePage, PageWidth, Percentage };
    Q_ENUM(ZoomSetting)

    explicit Viewer(QWidget *parent = nullptr);
    ~Viewer() override;

    void setReport(Report *report);
    Report *report() const { return m_report; }
    // Runs the report into the viewer (pass one, then the first page).
    void generate();
    // Shows pages from elsewhere (an archive read back).
    void setPages(std::shared_ptr<PageSource> pages);
    void openArchive(const QString &fileName);
    PageSource *pages() const { return m_pages.get(); }

    int pageCount() const;
    int absolutePageNo() const { return m_pages ? m_page + 1 : 0; }
    std::shared_ptr<const Page> currentPage();
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void gotoPage(int absolutePageNo); // clamped to the pages there are

    ZoomSetting zoomSetting() const { return m_zoomSetting; }
    void setZoomSetting(ZoomSetting setting);
    int zoomPercentage() const; // the effective zoom of the page shown
    void setZoomPercentage(int percent); // switches to the percentage setting

    int deadSpace() const { return m_deadSpace; }
    void setDeadSpace(int pixels);
    QColor pageColor() const { return m_pageColor; }
    void setPageColor(const QColor &c);

    QString status() const { return m_status; }

    // The strip of page thumbnails (on and visible by default).
    bool thumbnailsVisible() const { return m_thumbnailsVisible; }
    void setThumbnailsVisible(bool visible);
    ThumbnailStrip *thumbnails() const { return m_strip; }
    // The paper of the pages shown, in millimetres.
    QSizeF pageSizeMm() const;

    // The paging and scrolling keys of the page: Page Up/Down scroll by ten
    // lines and cross to the neighbouring page at the top or bottom,
    // Ctrl+Home/End go to the first/last page, Home/End go to the top/bottom,
    // arrows scroll by a line. False for any other key.
    bool scrollKey(int qtKey, Qt::KeyboardModifiers modifiers);

    int scrollRange(Qt::Orientation o) const;
    int clientHeight() const;
    int clientWidth() const;

    // Prints the pages shown, with the report's printer settings.
    bool print();

signals:
    void pageChanged();
    void statusChanged(const QString &status);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void placeStrip();
    double pxPerMm() const;
    QSize pageSizePx() const;
    void updateScrollBars();
    void showPage(int index);
    void setStatus(const QString &s);
    QString pageStatus() const;

    QPointer<Report> m_report;
    std::shared_ptr<PageSource> m_pages;
    int m_page = 0;
    ZoomSetting m_zoomSetting = PageWidth;
    int m_zoomPercentage = 100;
    int m_deadSpace = 30;
    QColor m_pageColor = Qt::white;
    QString m_status;
    QImage m_image; // the page shown, at the current zoom
    int m_imagePage = -1;
    double m_imageScale = 0;
    ThumbnailStrip *m_strip = nullptr;
    bool m_thumbnailsVisible = true;
};

} // namespace korva::report
