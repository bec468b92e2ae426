#pragma once

// Page viewer: shows one page of a report run (or of an archive) at a time,
// with zoom (page width, whole page, percentage), paging, a status text and
// scroll bars that code can drive. Pages are laid out and drawn only when
// shown, so the first page of a long report appears at once.
//
// Scroll bars as a preview window drives them: position = bar->value(),
// line increment = bar->singleStep(), range = scrollRange() (the height of
// page plus dead space), client height = clientHeight(); the bottom
// position, range minus client height, is verticalScrollBar()->maximum().

#include "PageList.h"
#include "Report.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <memory>

namespace korva::report {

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

private:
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
};

} // namespace korva::report
