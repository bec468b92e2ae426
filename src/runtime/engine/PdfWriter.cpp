/*
 * Writes a range of pages to a PDF file while worker threads encode page content. The calling
 * thread lays out a page and puts it in a ring of slots; a worker, or the calling thread itself,
 * turns it into a compressed stream; the calling thread then writes the streams in page order. One
 * mutex guards the counters and slot states, and a slot in the Working state belongs to the thread
 * that took it. Resources, fonts, images and the page tree depend on what all pages used, so they
 * follow the last page under object numbers reserved earlier.
 */
#include "PdfWriter.h"

#include "PdfFile.h"
#include "PdfFont.h"
#include "PdfPage.h"

#include <QDateTime>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace korva::report {

namespace {

// An inch is 25400 micrometres or 72 points, so a page 210000 micrometres wide comes out at about
// 595.28 points.
constexpr double kPtPerUm = 72.0 / 25400.0;
constexpr int kPagesInFlight = 48; // bounds the memory the pipeline holds

// Pages laid out on the calling thread (the page source runs report code and
// reads the query there), their content streams encoded and compressed by
// worker threads and by the calling thread when it would otherwise wait,
// and written to the file in page order by the calling thread.
class Pipeline
{
public:
    Pipeline(PdfFontSet &fonts, const PageSource &pages, int workers)
    {
        // All encoders exist before the first thread starts, because the threads index this vector
        // while they run and a growing vector would move its contents.
        for (int i = 0; i < workers; ++i)
            m_encoders.push_back(std::make_unique<PdfPageEncoder>(fonts, pages.fonts(), nullptr));
        m_images = &pages.images();
        m_mainEncoder = std::make_unique<PdfPageEncoder>(fonts, pages.fonts(), m_images);
        // Sized once and before the threads start: workers keep references to slots while the lock
        // is released, so this vector must not be resized later.
        m_slots.resize(kPagesInFlight);
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this, i] { work(*m_encoders[size_t(i)]); });
    }

    // Workers finish the page in hand and leave; pages still pending are dropped. Complete output
    // therefore needs finish() first, while an exception can unwind through here without encoding
    // the rest.
    ~Pipeline()
    {
        {
            // Setting the flag under the lock keeps a worker from testing its condition just
            // before the change and then sleeping through the notification.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_workReady.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    // Hands a laid-out page over; write(width, height, stream, images) gets
    // each page's size and compressed content stream, in order.
    template<typename Write> void add(std::shared_ptr<const Page> page, Write &&write)
    {
        // Pages whose images may not be checked off this thread stay here.
        bool mainOnly = m_threads.empty();
        for (const PageItem &it : page->items)
            if (it.kind == PageItem::Image
                && (it.ref < 0 || it.ref >= m_images->size() || m_images->at(it.ref).isNull()))
                mainOnly = true;
        std::unique_lock lock(m_mutex);
        // The ring is full when 48 pages are unwritten: page 48 needs the slot of page 0, so page
        // 0 has to be written first. The lock is released around step() because step() takes the
        // same non-recursive mutex.
        while (m_produced - m_written >= kPagesInFlight) {
            lock.unlock();
            step(write, HelpOrWait);
            lock.lock();
        }
        Slot &s = slot(m_produced);
        s.width = page->width;
        s.height = page->height;
        s.page = std::move(page);
        // A NeedsMain page is passed over by nextPending() and encoded when its turn to be written
        // comes. Without workers that applies to each page.
        s.state = mainOnly ? Slot::NeedsMain : Slot::Pending;
        ++m_produced;
        lock.unlock();
        if (!mainOnly)
            m_workReady.notify_one();
        // Writes whatever is ready at the head of the queue without waiting, so finished streams
        // do not pile up until the ring is full.
        while (step(write, WriteOnly)) { }
    }

    template<typename Write> void finish(Write &&write)
    {
        // The counters can be read without the lock because only the calling thread changes them.
        // The loop tests them and not the result of step(), which is also false after a mere wait.
        while (m_written < m_produced)
            step(write, HelpOrWait);
    }

    // The glyphs every encoder used, per font of the set.
    std::vector<GlyphUse> glyphUses(const PdfFontSet &fonts) const
    {
        // Call this after finish(), when no encoder is running, since the records are read without
        // the lock. The list is sized by the font set as it is now, including fallback fonts added
        // during encoding; an encoder's own list may be shorter.
        std::vector<GlyphUse> all;
        for (int i = 0; i < fonts.size(); ++i)
            all.push_back(fonts.font(i).newUse());
        std::vector<const PdfPageEncoder *> encoders { m_mainEncoder.get() };
        for (const auto &e : m_encoders)
            encoders.push_back(e.get());
        for (const PdfPageEncoder *e : encoders) {
            const auto &uses = e->uses();
            for (size_t f = 0; f < uses.size(); ++f)
                if (!uses[f].used.empty())
                    all[f].merge(uses[f]);
        }
        return all;
    }

private:
    struct Slot
    {
        // The usual path is Free, Pending, Working, Done and back to Free. NeedsMain is set by
        // add(), or by a worker whose attempt failed, and leads to Free once the calling thread
        // has encoded and written the page.
        enum State { Free, Pending, Working, Done, NeedsMain };
        State state = Free;
        std::shared_ptr<const Page> page; // until encoded
        qint32 width = 0, height = 0;
        std::string stream;
        std::vector<int> images;
    };

    // Page 100 lives in slot 4, as 100 - 2 * 48 = 4.
    Slot &slot(long n) { return m_slots[size_t(n % kPagesInFlight)]; }

    void work(PdfPageEncoder &encoder)
    {
        // Pages this thread encoded are freed here once the page source no
        // longer holds them, which spares the laying-out thread that work.
        std::vector<std::shared_ptr<const Page>> retired;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_workReady.wait(lock, [&] { return m_stop || nextPending() >= 0; });
            if (m_stop)
                return;
            // The wait returned with the lock held, so this second call finds the same page the
            // condition saw.
            Slot &s = slot(nextPending());
            s.state = Slot::Working;
            lock.unlock();
            bool ok = false;
            try {
                ok = encoder.encode(*s.page, s.stream, s.images);
            } catch (...) {
                ok = false; // the calling thread tries again and reports
            }
            // The slot is still Working here, so moving the page out needs no lock. After a
            // failure the page stays in the slot, because the calling thread has to encode it
            // again.
            if (ok)
                retired.push_back(std::move(s.page));
            // A count of 1 means this list is the last owner. Erasing before the lock is taken
            // keeps the freeing from holding up other threads.
            std::erase_if(retired, [](const auto &p) { return p.use_count() == 1; });
            lock.lock();
            s.state = ok ? Slot::Done : Slot::NeedsMain;
            m_done.notify_all();
        }
    }

    // The oldest page waiting for an encoder, or -1 (under the lock).
    long nextPending()
    {
        // The cursor only moves forward, since a page that has left Pending does not return to it.
        // It is first raised to m_written because older slots may have been reused: with page 0
        // written, its slot may already hold page 48.
        m_taken = std::max(m_taken, m_written);
        while (m_taken < m_produced && slot(m_taken).state != Slot::Pending)
            ++m_taken;
        return m_taken < m_produced ? m_taken : -1;
    }

    enum Step { WriteOnly, HelpOrWait };

    // Writes the next page when it is ready; else, unless told to write only,
    // encodes a waiting page here or waits for a worker. True when it wrote
    // or encoded a page.
    template<typename Write> bool step(Write &write, Step mode)
    {
        std::unique_lock lock(m_mutex);
        if (m_written >= m_produced)
            return false;
        Slot &next = slot(m_written);
        if (next.state == Slot::Done || next.state == Slot::NeedsMain) {
            // Encoding and writing run unlocked: workers take only Pending slots, and the slot
            // cannot be reused until m_written goes up below.
            const bool encode = next.state == Slot::NeedsMain;
            lock.unlock();
            if (encode)
                m_mainEncoder->encode(*next.page, next.stream, next.images);
            write(next.width, next.height, next.stream, next.images);
            next.page.reset();
            lock.lock();
            next.state = Slot::Free;
            ++m_written;
            return true;
        }
        if (mode == WriteOnly)
            return false;
        if (nextPending() >= 0) {
            // The oldest pending page may lie behind the one due for writing, which a worker can
            // still be encoding; helping there is better than sleeping.
            Slot &s = slot(nextPending());
            s.state = Slot::Working;
            lock.unlock();
            m_mainEncoder->encode(*s.page, s.stream, s.images);
            lock.lock();
            s.state = Slot::Done;
            return true;
        }
        // Nothing is pending at this point and the next page is neither Done nor NeedsMain, so a
        // worker has it. The caller loops and looks at its new state.
        m_done.wait(lock, [&] { return next.state != Slot::Working; });
        return false;
    }

    std::vector<std::unique_ptr<PdfPageEncoder>> m_encoders;
    std::unique_ptr<PdfPageEncoder> m_mainEncoder;
    const QList<QImage> *m_images = nullptr;
    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_workReady, m_done;
    long m_produced = 0, m_written = 0, m_taken = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads; // last: joined before the rest goes
};

// The count includes the calling thread: 4 gives three workers and 1 gives none.
// hardware_concurrency() may return 0 when the number is unknown, which the clamp also turns into
// no workers.
int workerThreads(int threads)
{
    if (threads <= 0)
        threads = int(std::thread::hardware_concurrency());
    return std::clamp(threads - 1, 0, 7);
}

void writeImage(PdfFile &pdf, const QImage &source, int id)
{
    const bool alpha = source.hasAlphaChannel();
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    // Rows are copied one by one because QImage pads them to four bytes: a row of 5 RGB pixels has
    // 15 bytes of data but takes 16.
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    std::string dict = " /Type /XObject /Subtype /Image /Width " + std::to_string(rgb.width())
        + " /Height " + std::to_string(rgb.height())
        + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    // Transparency goes into a separate grey image, written first because the colour image's
    // dictionary has to name its object number.
    if (alpha) {
        const QImage a = source.convertToFormat(QImage::Format_Alpha8);
        QByteArray mask;
        for (int y = 0; y < a.height(); ++y)
            mask.append(reinterpret_cast<const char *>(a.constScanLine(y)), a.width());
        const int maskId = pdf.stream(
            " /Type /XObject /Subtype /Image /Width " + std::to_string(a.width()) + " /Height "
                + std::to_string(a.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
            mask);
        dict += " /SMask " + std::to_string(maskId) + " 0 R";
    }
    pdf.stream(dict, pixels, true, id);
}

} // namespace

bool writePdfDirect(PageSource &pages, const QString &fileName, int first, int last, int threads)
{
    PdfFontSet fonts;
    // Checked before the file is opened, so that a false result leaves the target untouched.
    if (!fonts.loadReportFonts(pages.fonts()))
        return false;
    PdfFile pdf(fileName);
    pdf.open();
    // Each page names its parent and the shared resources, which are written only after the pages,
    // so their numbers are fixed now.
    const int catalogId = pdf.reserve();
    const int pagesId = pdf.reserve();
    const int resourcesId = pdf.reserve();
    std::vector<int> pageIds;
    std::set<int> images;

    // Declared after the fonts and the file, so on an exception it is destroyed first and its
    // threads are joined while the fonts still exist.
    Pipeline pipeline(fonts, pages, workerThreads(threads));
    // Runs on the calling thread in page order, so pageIds ends up in reading order and needs no
    // lock.
    auto write = [&](qint32 width, qint32 height, const std::string &stream,
                     const std::vector<int> &used) {
        const int contentId = pdf.reserve();
        pdf.compressedStream(contentId, "", stream);
        PdfOut o;
        o.raw("<< /Type /Page /Parent ")
            .integer(pagesId)
            .raw("0 R /MediaBox [0 0 ")
            .num(width * kPtPerUm)
            .num(height * kPtPerUm)
            .raw("] /Resources ")
            .integer(resourcesId)
            .raw("0 R /Contents ")
            .integer(contentId)
            .raw("0 R >>");
        pageIds.push_back(pdf.object(o.s));
        images.insert(used.begin(), used.end());
    };
    for (int i = first; i <= last; ++i)
        pipeline.add(pages.page(i - 1), write);
    pipeline.finish(write);

    // Fonts as subsets of the glyphs the pages used, and each image once.
    const std::vector<GlyphUse> uses = pipeline.glyphUses(fonts);
    // Numbers are reserved before the resource dictionary that lists them is written. Fonts no
    // page referenced get neither a number nor an object.
    std::vector<std::pair<int, int>> fontIds; // font, object
    for (int f = 0; f < fonts.size(); ++f)
        if (uses[size_t(f)].referenced)
            fontIds.emplace_back(f, pdf.reserve());
    std::vector<std::pair<int, int>> imageIds;
    for (int index : images)
        imageIds.emplace_back(index, pdf.reserve());

    PdfOut res;
    res.raw("<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << ");
    // The names must match those in the content streams, so they come from the index in the font
    // set, not from the position in this list.
    for (const auto &[f, id] : fontIds)
        res.raw("/").raw(fonts.resource(f)).raw(" ").integer(id).raw("0 R ");
    res.raw(">> /XObject << ");
    for (const auto &[index, id] : imageIds)
        res.raw("/Im").raw(std::to_string(index)).raw(" ").integer(id).raw("0 R ");
    res.raw(">> >>");
    pdf.begin(resourcesId).raw(res.s);
    pdf.end();
    for (const auto &[f, id] : fontIds)
        fonts.font(f).writeObjects(pdf, id, uses[size_t(f)]);
    for (const auto &[index, id] : imageIds)
        writeImage(pdf, pages.images().at(index), id);

    PdfOut kids;
    kids.raw("<< /Type /Pages /Kids [");
    for (int id : pageIds)
        kids.integer(id).raw("0 R ");
    kids.raw("] /Count ").integer(qint64(pageIds.size())).raw(">>");
    pdf.begin(pagesId).raw(kids.s);
    pdf.end();
    PdfOut cat;
    cat.raw("<< /Type /Catalog /Pages ").integer(pagesId).raw("0 R >>");
    pdf.begin(catalogId).raw(cat.s);
    pdf.end();
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    PdfOut info;
    info.raw("<< /Title ")
        .raw(pdfTextString(pages.documentName()))
        .raw(" /Creator (Korva) /Producer (Korva report engine) /CreationDate (D:")
        .raw(now.toStdString())
        .raw("Z) >>");
    const int infoId = pdf.object(info.s);
    pdf.finish(catalogId, infoId);
    return true;
}

} // namespace korva::report
