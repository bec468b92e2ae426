/*
 * Writes a PDF file object by object and records each object's byte offset for the cross-reference
 * table. Call open first, then write objects through object, stream or a begin and end pair, and
 * call finish last to add the table and commit the file. Output gathers in m_buf and flush passes
 * it on in large pieces, so the current position is the bytes written plus the bytes waiting. A
 * failed write throws ReportError.
 */
#include "PdfFile.h"

#include "Report.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <new>
#include <zlib.h>

namespace korva::report {

Deflater::Deflater(int level)
    : m_z(new z_stream {})
{
    if (deflateInit(m_z, level) != Z_OK) {
        // The destructor does not run when the constructor throws, so the stream is freed here.
        delete m_z;
        throw std::bad_alloc();
    }
}

Deflater::~Deflater()
{
    deflateEnd(m_z);
    delete m_z;
}

void Deflater::compress(const char *data, size_t size, std::string &out)
{
    // Reuses the allocated zlib state, while each call still gives a complete stream of its own.
    deflateReset(m_z);
    out.resize(deflateBound(m_z, uLong(size)));
    m_z->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_z->avail_in = uInt(size);
    m_z->next_out = reinterpret_cast<Bytef *>(out.data());
    m_z->avail_out = uInt(out.size());
    if (deflate(m_z, Z_FINISH) != Z_STREAM_END)
        throw std::bad_alloc(); // cannot happen with deflateBound's room
    out.resize(m_z->total_out);
}

PdfFile::PdfFile(const QString &fileName)
    : m_file(fileName)
{ }

PdfFile::~PdfFile() = default;

void PdfFile::open()
{
    if (!m_file.open()) {
        if (m_file.error() == db::AtomicFile::ForeignLink)
            throw ReportError(db::AtomicFile::foreignLinkMessage(m_file.target()));
        fail();
    }
    m_buf.s = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
}

int PdfFile::reserve()
{
    // Ids start at 1, so id n has its offset at index n - 1. Reserving early lets objects refer to
    // ones written later, but each id needs its begin before finish prints the offsets.
    m_offsets.push_back(-1);
    return int(m_offsets.size());
}

PdfOut &PdfFile::begin(int id)
{
    // The buffer returned is shared, so close one object with end before beginning the next.
    m_offsets[size_t(id - 1)] = m_written + qint64(m_buf.s.size());
    m_buf.raw(std::to_string(id)).raw(" 0 obj\n");
    return m_buf;
}

void PdfFile::end()
{
    m_buf.raw("\nendobj\n");
    if (m_buf.s.size() > (1 << 20))
        flush();
}

int PdfFile::object(const std::string &body)
{
    const int id = reserve();
    begin(id).raw(body);
    end();
    return id;
}

int PdfFile::stream(const std::string &dict, const QByteArray &data, bool compress, int id)
{
    if (!id)
        id = reserve();
    if (compress) {
        // The length is written ahead of the data, so packing has to come first.
        m_deflater.compress(data.constData(), size_t(data.size()), m_packed);
        compressedStream(id, dict, m_packed);
        return id;
    }
    PdfOut &o = begin(id);
    o.raw("<< /Length ").integer(data.size()).raw(dict).raw(" >>\nstream\n");
    m_buf.s.append(data.constData(), size_t(data.size()));
    m_buf.raw("\nendstream");
    end();
    return id;
}

// Expects a body already in zlib format and an id from reserve.
void PdfFile::compressedStream(int id, const std::string &dict, const std::string &body)
{
    PdfOut &o = begin(id);
    o.raw("<< /Filter /FlateDecode /Length ")
        .integer(qint64(body.size()))
        .raw(dict)
        .raw(" >>\nstream\n");
    m_buf.s.append(body);
    m_buf.raw("\nendstream");
    end();
}

void PdfFile::finish(int catalog, int info)
{
    const qint64 xref = m_written + qint64(m_buf.s.size());
    // The count is one above the number of objects, because entry 0 heads the list of free
    // entries.
    m_buf.raw("xref\n0 ").integer(qint64(m_offsets.size()) + 1).raw("\n0000000000 65535 f \n");
    char line[24];
    for (qint64 off : m_offsets) {
        // The format demands exactly 20 bytes per entry, hence the blank before the newline.
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(off));
        m_buf.raw(line);
    }
    const QByteArray id
        = QCryptographicHash::hash(QByteArray::number(QDateTime::currentMSecsSinceEpoch())
                                       + m_file.target().toUtf8(),
                                   QCryptographicHash::Md5)
              .toHex()
              .toUpper();
    m_buf.raw("trailer\n<< /Size ")
        .integer(qint64(m_offsets.size()) + 1)
        .raw("/Root ")
        .integer(catalog)
        .raw("0 R /Info ")
        .integer(info)
        .raw("0 R /ID [<")
        .raw(id.toStdString())
        .raw("> <")
        .raw(id.toStdString())
        .raw(">] >>\nstartxref\n")
        .raw(std::to_string(xref))
        .raw("\n%%EOF\n");
    flush();
    if (!m_file.commit())
        fail();
}

void PdfFile::fail()
{
    throw ReportError(QStringLiteral("The file \"%1\" cannot be written.")
                          .arg(QDir::toNativeSeparators(m_file.target())));
}

void PdfFile::flush()
{
    if (m_buf.s.empty())
        return;
    if (!m_file.write(m_buf.s.data(), qint64(m_buf.s.size())))
        fail();
    // Moves the waiting bytes over to the written count, so positions computed in begin stay right
    // across a flush.
    m_written += qint64(m_buf.s.size());
    m_buf.s.clear();
}

// Gives a hex string of UTF-16 units after a byte order mark: "A" becomes <FEFF0041>.
std::string pdfTextString(const QString &text)
{
    PdfOut o;
    o.s = "<FEFF";
    for (QChar c : text)
        o.hex4(c.unicode());
    o.s.push_back('>');
    return o.s;
}

// Escapes byte by byte in UTF-8, without adding the leading slash: "A B" becomes A#20B.
std::string pdfName(const QString &name)
{
    std::string out;
    for (char c : name.toUtf8()) {
        const uchar u = uchar(c);
        if (u > 0x20 && u < 0x7f && !std::strchr("#()<>[]{}/%", c))
            out.push_back(c);
        else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "#%02X", u);
            out.append(buf);
        }
    }
    return out;
}

} // namespace korva::report
