#pragma once

// The PDF file itself: numbered objects written in any order, their offsets,
// the cross-reference table and the trailer; plus the text buffer the
// writer's pieces print PDF syntax into and a reusable Flate compressor.

#include "db/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <string>
#include <vector>

struct z_stream_s;

namespace korva::report {

// PDF syntax into a byte string: numbers with up to three decimals, written
// without locale or allocation.
struct PdfOut
{
    std::string s;

    PdfOut &raw(const char *t)
    {
        s.append(t);
        return *this;
    }
    PdfOut &raw(const std::string &t)
    {
        s.append(t);
        return *this;
    }
    // Thousandths as a decimal number and a blank.
    PdfOut &milli(long long n)
    {
        if (n < 0) {
            s.push_back('-');
            n = -n;
        }
        char buf[24];
        int len = 0;
        long long whole = n / 1000;
        const int frac = int(n % 1000);
        do {
            buf[len++] = char('0' + whole % 10);
            whole /= 10;
        } while (whole);
        while (len)
            s.push_back(buf[--len]);
        if (frac) {
            s.push_back('.');
            s.push_back(char('0' + frac / 100));
            if (frac % 100) {
                s.push_back(char('0' + frac / 10 % 10));
                if (frac % 10)
                    s.push_back(char('0' + frac % 10));
            }
        }
        s.push_back(' ');
        return *this;
    }
    PdfOut &num(double v) { return milli(std::llround(v * 1000.0)); }
    PdfOut &integer(long long v)
    {
        s.append(std::to_string(v));
        s.push_back(' ');
        return *this;
    }
    PdfOut &hex4(quint16 v)
    {
        static const char digits[] = "0123456789ABCDEF";
        s.push_back(digits[v >> 12]);
        s.push_back(digits[(v >> 8) & 15]);
        s.push_back(digits[(v >> 4) & 15]);
        s.push_back(digits[v & 15]);
        return *this;
    }
};

// zlib's deflate with its state kept between streams (one per thread).
class Deflater
{
public:
    explicit Deflater(int level = 6);
    ~Deflater();
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // Replaces out with the zlib stream of data.
    void compress(const char *data, size_t size, std::string &out);

private:
    z_stream_s *m_z;
};

class PdfFile
{
public:
    // The file is written beside the target and replaces it in finish()
    // (db::AtomicFile); until then, and after a failure, the target is as it was.
    explicit PdfFile(const QString &fileName);
    ~PdfFile(); // drops a file left unfinished
    PdfFile(const PdfFile &) = delete;
    PdfFile &operator=(const PdfFile &) = delete;

    void open(); // throws ReportError
    int reserve(); // a new object number
    // Starts object id; its body goes into the returned buffer up to end().
    PdfOut &begin(int id);
    void end();
    int object(const std::string &body);
    // A stream object; data is Flate-compressed unless told otherwise.
    int stream(const std::string &dict, const QByteArray &data, bool compress = true, int id = 0);
    // A stream whose body is already compressed with Flate.
    void compressedStream(int id, const std::string &dict, const std::string &body);
    void finish(int catalog, int info);
    QString fileName() const { return m_file.target(); }

    [[noreturn]] void fail();

private:
    void flush();

    db::AtomicFile m_file;
    PdfOut m_buf;
    std::vector<qint64> m_offsets;
    qint64 m_written = 0;
    Deflater m_deflater;
    std::string m_packed;
};

// A PDF name (without the slash) and a text string (UTF-16BE, hex).
std::string pdfName(const QString &name);
std::string pdfTextString(const QString &text);

} // namespace korva::report
