#pragma once

#include "korva_export.h"

#include <QString>
#include <string>

namespace korva::db {

// An output file that replaces its target only when it is complete.
//
// open() creates a hidden file beside the target, ".<name>.korva-XXXXXX.tmp",
// in the target's own folder; commit() flushes it to disk, renames it over the
// target and syncs the folder. Until then the target stays as it was, and a
// failure, a discard or the destructor remove the hidden file. The writer
// holds an advisory lock on its hidden file while it lives; open() removes
// the hidden files of the caller's that no process holds any more (left by a
// run that was killed), in that folder.
//
// A file that replaces another takes the old file's permission bits (and its
// owner and group where the caller may set them); a new file gets 0666 less
// the umask. A target the caller may not write (a read-only file) is refused.
// A target that is neither a regular file nor absent (a device such as
// /dev/null, a pipe) is written in place.
//
// Symbolic links, in the folders of the path and as the target itself, are
// followed only when they belong to the caller (the effective user) or to
// root; a link of any other user stops the write with ForeignLink before
// anything is created. A link that is followed keeps pointing where it did:
// the file it leads to is replaced. The path is walked one folder at a time
// by descriptor, so a link swapped in after the check is never followed.
class KORVA_EXPORT AtomicFile
{
public:
    enum Error { NoError, NoName, IsFolder, ForeignLink, SystemError };

    explicit AtomicFile(const QString &target);
    ~AtomicFile(); // discards what was not committed
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // Writes all of data; false on a failure (the file is then discarded on
    // commit or destruction).
    bool write(const char *data, qint64 size);
    // The file being written: its descriptor, and a name that opens that very
    // file (for libraries that open by name).
    int descriptor() const { return m_fd; }
    QString openPath() const;
    bool commit();
    void discard();

    QString target() const { return m_target; }
    Error error() const { return m_error; }
    QString errorString() const; // the system's reason
    // The text for ForeignLink, naming the file as the user gave it.
    static QString foreignLinkMessage(const QString &file);

    // Test hook: when KORVA_OUTPUT_STALL names this point ("write": the
    // first block is in the hidden file; "rename": the file is complete and
    // synced), the process says so on stderr and waits for a signal.
    static void checkpoint(const char *point);

private:
    bool fail(Error error, int systemError = 0);
    bool resolve(int startFd, std::string path, int &hops);
    void removeLeftovers();
    void closeFolder();

    QString m_target;
    int m_folder = -1; // the target's folder (O_PATH)
    std::string m_name; // the target's name in m_folder
    std::string m_tempName;
    int m_fd = -1;
    bool m_inPlace = false;
    bool m_replacing = false;
    bool m_wrote = false;
    unsigned m_oldMode = 0, m_oldUid = 0, m_oldGid = 0; // of the file replaced
    Error m_error = NoError;
    int m_errno = 0;
};

} // namespace korva::db
