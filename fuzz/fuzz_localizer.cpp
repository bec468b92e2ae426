// The translation-file reader on arbitrary bytes: it never crashes, and what
// it reads, written back in the file format (a section per language, one
// key=value line per text, line breaks as \n), reads again to the same
// languages and texts.
//
// The file lives in a memory file and is read through /proc/self/fd, so the
// reader opens and reads it as it would a file on disk.

#include "ui/Localizer.h"

#include <QSet>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

using korva::ui::Localizer;

namespace {

int g_fd = -1;
QString g_path;

void fail(const char *what, const QByteArray &in, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n  in:  %s\n", what, qPrintable(detail), in.constData());
    std::abort();
}

void writeFile(const QByteArray &bytes)
{
    if (ftruncate(g_fd, 0) != 0
        || pwrite(g_fd, bytes.constData(), size_t(bytes.size()), 0) != bytes.size()) {
        std::perror("memory file");
        std::abort();
    }
}

void load(const QByteArray &bytes, const QByteArray &original)
{
    writeFile(bytes);
    try {
        Localizer::instance().loadFromFile(g_path);
    } catch (const std::exception &e) {
        fail("an existing file could not be read", original, QString::fromUtf8(e.what()));
    }
}

// Texts per language for every key any line could name; a key the file does
// not give in that language reads as the fallback and is left out.
QList<QHash<QString, QString>> snapshot(const QStringList &keys)
{
    static const QString missing = QStringLiteral("\x01missing\x01");
    Localizer &l = Localizer::instance();
    QList<QHash<QString, QString>> out;
    for (int i = 0; i < l.languageCount(); ++i) {
        l.setLanguageIndex(i);
        l.setActive(true);
        QHash<QString, QString> texts;
        for (const QString &k : keys) {
            const QString t = l.text(k, missing);
            if (t != missing)
                texts.insert(k, t);
        }
        out.append(texts);
    }
    l.setActive(false);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_fd = memfd_create("fuzz_localizer", 0);
    if (g_fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    g_path = QStringLiteral("/proc/self/fd/%1").arg(g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    Localizer &l = Localizer::instance();
    l.clear();
    load(input, input);
    if (l.isActive())
        fail("the localizer is on after loading", input, QString());
    const QStringList languages = l.languages();
    if (languages.size() != l.languageCount())
        fail("language count differs from the list", input, QString());

    // Every text before an '=' may be a key; the reader decides which are.
    QSet<QString> candidates;
    for (const QString &line : QString::fromUtf8(input).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            candidates.insert(line.left(eq).trimmed());
    }
    const QStringList keys(candidates.begin(), candidates.end());
    const auto texts = snapshot(keys);

    // The language index stays within the file's languages.
    l.setLanguageIndex(int(languages.size()) + 5);
    if (!languages.isEmpty() && l.languageIndex() != languages.size() - 1)
        fail("language index beyond the file's languages", input,
             QString::number(l.languageIndex()));
    l.setLanguageIndex(0);

    QByteArray written;
    for (qsizetype i = 0; i < languages.size(); ++i) {
        written += '[' + languages.at(i).toUtf8() + "]\n";
        for (auto it = texts.at(i).begin(); it != texts.at(i).end(); ++it) {
            QString value = it.value();
            value.replace(u'\n', QStringLiteral("\\n"));
            written += it.key().toUtf8() + '=' + value.toUtf8() + '\n';
        }
    }
    load(written, input);
    if (l.languages() != languages)
        fail("languages differ after writing them back", input,
             l.languages().join(u'|') + QStringLiteral(" / ") + languages.join(u'|'));
    const auto again = snapshot(keys);
    for (qsizetype i = 0; i < languages.size(); ++i) {
        if (again.at(i) != texts.at(i)) {
            QString detail = QStringLiteral("language %1:").arg(i);
            for (const QString &k : keys)
                if (again.at(i).value(k) != texts.at(i).value(k))
                    detail += QStringLiteral(" [%1] \"%2\" -> \"%3\"")
                                  .arg(k, texts.at(i).value(k), again.at(i).value(k));
            fail("texts differ after writing them back", input,
                 detail + QStringLiteral("\n  out: ") + QString::fromUtf8(written));
        }
    }
    return 0;
}
