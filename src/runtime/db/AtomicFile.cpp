/*
 * Replaces a file in one step: the data goes into a hidden temporary in the target's folder, and
 * commit renames it over the target, so readers see the old content or the whole new one. The
 * calls run open, write, commit; discard, which the destructor also calls, drops what was not
 * committed. open walks the path itself to check who owns each link, and keeps the folder's
 * descriptor so that later steps act on that same folder. A lock on the temporary shows that its
 * writer is alive, which lets another run remove abandoned ones. Devices and pipes are written
 * directly, without a temporary.
 */
#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korva::db {

namespace {

constexpr int kMaxLinks = 40; // as the kernel counts them
// tempNameFor builds names from these parts and isTempName recognises them. After a change here,
// leftovers with the old pattern are no longer cleaned up.
constexpr char kTempMark[] = ".korva-";
constexpr size_t kRandomLength = 6;
constexpr char kTempEnd[] = ".tmp";

// A link may be followed when the caller made it, or root did.
bool mayFollow(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

std::deque<std::string> split(const std::string &path)
{
    std::deque<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(at, end - at);
        // Empty parts and "." are dropped, so "/a//./b/" gives a, b. ".." is kept for the kernel
        // to resolve, because its meaning depends on the links before it.
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        at = end + 1;
    }
    return parts;
}

bool readLink(int fd, const char *name, std::string &out)
{
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(fd, name, buf.data(), buf.size());
        if (n < 0)
            return false;
        // readlinkat cuts long targets silently, so a full buffer may be incomplete and is
        // doubled: a 300-byte target fills 256 bytes and succeeds with 512.
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            out = std::move(buf);
            return true;
        }
        buf.resize(buf.size() * 2);
    }
}

bool isTempName(const char *name)
{
    const size_t len = std::strlen(name);
    // sizeof counts the closing zero, hence the -1s: 7 + 6 + 4 = 17. The shortest accepted name
    // has 19 characters: a dot, one character of the target's name and this tail.
    const size_t tail = sizeof kTempMark - 1 + kRandomLength + sizeof kTempEnd - 1;
    if (name[0] != '.' || len < tail + 2)
        return false;
    const char *mark = name + len - tail;
    if (std::strncmp(mark, kTempMark, sizeof kTempMark - 1) != 0
        || std::strcmp(name + len - (sizeof kTempEnd - 1), kTempEnd) != 0)
        return false;
    for (size_t i = 0; i < kRandomLength; ++i) {
        const char c = mark[sizeof kTempMark - 1 + i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

std::string tempNameFor(const std::string &name)
{
    static const char chars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // With a NAME_MAX of 255 this leaves 255 - 1 - 7 - 6 - 4 = 237 bytes of the target's name, so
    // the temporary name never exceeds the limit.
    const size_t room
        = NAME_MAX - 1 - (sizeof kTempMark - 1) - kRandomLength - (sizeof kTempEnd - 1);
    std::string out = "." + name.substr(0, room) + kTempMark;
    for (size_t i = 0; i < kRandomLength; ++i)
        out.push_back(chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))]);
    return out + kTempEnd;
}

} // namespace

AtomicFile::AtomicFile(const QString &target)
    : m_target(target)
{ }

AtomicFile::~AtomicFile()
{
    // Does nothing after a successful commit, which has already cleared the name and both
    // descriptors.
    discard();
}

bool AtomicFile::fail(Error error, int systemError)
{
    // Returns false so callers can write "return fail(...)". They save errno before any close,
    // which could overwrite it.
    m_error = error;
    m_errno = systemError;
    return false;
}

QString AtomicFile::errorString() const
{
    switch (m_error) {
    case NoError:
        return {};
    case NoName:
        return QStringLiteral("no file name");
    case IsFolder:
        return QStringLiteral("it is a folder");
    case ForeignLink:
        return foreignLinkMessage(m_target);
    case SystemError:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(m_errno));
}

QString AtomicFile::foreignLinkMessage(const QString &file)
{
    return QStringLiteral(
               "The file \"%1\" is a symbolic link that belongs to another user; it was not "
               "written.")
        .arg(QDir::toNativeSeparators(file));
}

void AtomicFile::checkpoint(const char *point)
{
    // Read once per process. Unless the variable equals the name of the point, this returns at
    // once.
    static const QByteArray stall = qgetenv("KORVA_OUTPUT_STALL");
    if (stall.isEmpty() || stall != point)
        return;
    std::fprintf(stderr, "korva: output stalled at %s\n", point);
    std::fflush(stderr);
    // pause returns after a handled signal, so it is repeated; the process stays here until it is
    // killed.
    for (;;)
        ::pause();
}

// Walks path one component at a time from startFd (AT_FDCWD for the current
// folder), following only links the caller may follow, and leaves the last
// folder in m_folder and the last name in m_name.
bool AtomicFile::resolve(int startFd, std::string path, int &hops)
{
    std::deque<std::string> parts = split(path);
    // A descriptor passed in is duplicated, because the walk closes each folder it leaves and the
    // caller still closes its own. O_PATH needs no read permission on the folder.
    int fd = path.starts_with('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
        : startFd == AT_FDCWD      ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                   : ::fcntl(startFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return fail(SystemError, errno);
    // Paths such as "/" or "." leave no file name.
    if (parts.empty()) {
        ::close(fd);
        return fail(IsFolder);
    }
    // The last part is left to open(), since it may not exist yet.
    while (parts.size() > 1) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        // With O_PATH, O_NOFOLLOW opens a link itself instead of failing. Its owner and its text
        // are then read from the same descriptor, so it cannot be swapped in between.
        const int next = ::openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (next < 0 || ::fstat(next, &st) != 0) {
            const int e = errno;
            if (next >= 0)
                ::close(next);
            ::close(fd);
            return fail(SystemError, e);
        }
        if (S_ISLNK(st.st_mode)) {
            std::string link;
            const bool follow = mayFollow(st.st_uid);
            // hops is shared by the whole open(), so links in folders and links at the end count
            // towards one limit.
            const bool read = follow && ++hops <= kMaxLinks && readLink(next, "", link);
            const int e = hops > kMaxLinks ? ELOOP : errno;
            ::close(next);
            if (!read) {
                ::close(fd);
                return follow ? fail(SystemError, e) : fail(ForeignLink);
            }
            // The link's parts go in front of what is left: with "c" remaining, a link to "x/y"
            // gives x, y, c. A relative link continues from the folder that holds it, an absolute
            // one restarts at the root.
            const std::deque<std::string> more = split(link);
            parts.insert(parts.begin(), more.begin(), more.end());
            if (link.starts_with('/')) {
                ::close(fd);
                fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (fd < 0)
                    return fail(SystemError, errno);
            }
            if (parts.empty()) { // a link to "/" as the last folder
                ::close(fd);
                return fail(IsFolder);
            }
            continue;
        }
        ::close(fd);
        if (!S_ISDIR(st.st_mode)) {
            ::close(next);
            return fail(SystemError, ENOTDIR);
        }
        fd = next;
    }
    // The descriptor now belongs to the object; closeFolder releases it.
    m_folder = fd;
    m_name = parts.front();
    return true;
}

bool AtomicFile::open()
{
    discard();
    m_error = NoError;
    m_errno = 0;
    m_wrote = false;
    if (m_target.isEmpty())
        return fail(NoName);
    int hops = 0;
    if (!resolve(AT_FDCWD, QFile::encodeName(m_target).toStdString(), hops))
        return false;

    struct stat st
    {
    };
    bool exists = false;
    // Follows links in the last name too, so the file they lead to is replaced and the link stays.
    // A link to a missing file ends with that file being created.
    for (;;) {
        if (::fstatat(m_folder, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                const int e = errno;
                closeFolder();
                return fail(SystemError, e);
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (!mayFollow(st.st_uid)) {
            closeFolder();
            return fail(ForeignLink);
        }
        std::string link;
        if (++hops > kMaxLinks || !readLink(m_folder, m_name.c_str(), link)) {
            const int e = hops > kMaxLinks ? ELOOP : errno;
            closeFolder();
            return fail(SystemError, e);
        }
        // Taken out of the member first, so a failed resolve leaves no stale descriptor there and
        // this one is closed exactly once.
        const int from = m_folder;
        m_folder = -1;
        const bool ok = resolve(from, link, hops);
        ::close(from);
        if (!ok)
            return false;
    }

    if (exists && S_ISDIR(st.st_mode)) {
        closeFolder();
        return fail(IsFolder);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe the user named: written in place.
        m_fd = ::openat(m_folder, m_name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) {
            const int e = errno;
            closeFolder();
            return fail(SystemError, e);
        }
        m_inPlace = true;
        return true;
    }
    // A rename needs write permission on the folder only, so without this test a read-only file
    // would be replaced. AT_EACCESS checks with the effective user, as a real open would.
    if (exists && ::faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS) != 0) {
        const int e = errno;
        closeFolder();
        return fail(SystemError, e);
    }
    m_replacing = exists;
    if (exists) {
        // Keeps only the nine permission bits: a set-user-ID file with mode 4755 comes back as
        // 0755.
        m_oldMode = st.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
        m_oldUid = st.st_uid;
        m_oldGid = st.st_gid;
    }

    removeLeftovers();
    // The error reported if all 64 attempts are lost to names already taken or to another run's
    // clean-up.
    int e = EEXIST;
    for (int attempt = 0; attempt < 64 && m_fd < 0; ++attempt) {
        const std::string name = tempNameFor(m_name);
        // O_EXCL makes the call fail on an existing name, links included, so nothing is
        // overwritten. The umask reduces 0666 to the usual permissions of a new file.
        const int fd = ::openat(m_folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            e = errno;
            if (e == EEXIST)
                continue;
            break;
        }
        // Locked before another run's clean-up could take it; one that did
        // has already unlinked it.
        struct stat own;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &own) != 0 || own.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_tempName = name;
    }
    if (m_fd < 0) {
        closeFolder();
        return fail(SystemError, e);
    }
    return true;
}

// Hidden files of the caller's in the target's folder that no writer holds
// any more: runs that were killed before they could remove theirs.
void AtomicFile::removeLeftovers()
{
    // Opened again because the O_PATH descriptor in m_folder cannot be used to list entries. Once
    // fdopendir succeeds, closedir also closes this one.
    const int listFd = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name))
            continue;
        // O_NONBLOCK keeps a pipe with a matching name from hanging the clean-up.
        int fd = ::openat(m_folder, entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // A file its owner may write but not read still has to be locked, and flock accepts either
        // access mode.
        if (fd < 0 && errno == EACCES)
            fd = ::openat(m_folder, entry->d_name,
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // Removed only if it is a regular file of this user, its lock is free, and the name still
        // leads to the inode that was locked. The last check covers a name that was renamed or
        // reused between opening and locking.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(m_folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(m_folder, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

QString AtomicFile::openPath() const
{
    if (m_fd < 0)
        return {};
    // This path leads to the open file itself, whatever happens to its name.
    if (QFileInfo::exists(QStringLiteral("/proc/self/fd")))
        return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    const QFileInfo target(m_target);
    return m_inPlace ? target.absoluteFilePath()
                     : target.absolutePath() + QLatin1Char('/')
            + QFile::decodeName(QByteArray::fromStdString(m_tempName));
}

bool AtomicFile::write(const char *data, qint64 size)
{
    // After one failed write the content has a gap, so later writes are refused and commit will
    // fail.
    if (m_fd < 0 || m_error != NoError)
        return false;
    while (size > 0) {
        // write may take only part: if 4096 of 10000 bytes go out, the loop continues with the
        // other 5904. An interrupted call is repeated.
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(SystemError, errno);
        }
        data += n;
        size -= n;
    }
    if (!m_wrote) {
        m_wrote = true;
        checkpoint("write");
    }
    return true;
}

bool AtomicFile::commit()
{
    // An earlier error is kept for the caller; EBADF is reported only when nothing was open.
    if (m_fd < 0 || m_error != NoError) {
        if (m_error == NoError)
            fail(SystemError, EBADF);
        discard();
        return false;
    }
    if (m_inPlace) {
        // Devices and pipes need no sync (and some refuse it).
        const int rc = ::fsync(m_fd);
        // Saved because the close that follows may change errno.
        const int syncErr = errno;
        const int closed = ::close(m_fd);
        const int closeErr = errno;
        m_fd = -1;
        closeFolder();
        if (rc != 0 && syncErr != EINVAL && syncErr != EROFS && syncErr != ENOTSUP)
            return fail(SystemError, syncErr);
        // On Linux the descriptor is already released when close reports EINTR, so it is neither
        // an error nor retried.
        if (closed != 0 && closeErr != EINTR)
            return fail(SystemError, closeErr);
        return true;
    }
    // Giving a file to another owner usually needs privileges. The second attempt passes -1 to
    // leave the owner alone and set just the group. A failure here does not stop the commit.
    if (m_replacing) {
        // The old file's owner and group where the caller may give them, and its permissions.
        if (::fchown(m_fd, m_oldUid, m_oldGid) != 0 && ::fchown(m_fd, uid_t(-1), m_oldGid) != 0) {
            // Keeps the caller's group.
        }
        (void)::fchmod(m_fd, m_oldMode);
    }
    // The data has to reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(m_fd) != 0) {
        fail(SystemError, errno);
        discard();
        return false;
    }
    checkpoint("rename");
    // Renamed while the lock is held, so no clean-up takes it first.
    if (::renameat(m_folder, m_tempName.c_str(), m_folder, m_name.c_str()) != 0) {
        // Recorded before discard, whose own calls could change errno.
        fail(SystemError, errno);
        discard();
        return false;
    }
    // The temporary name no longer exists, so a later discard must not try to unlink it. Closing
    // the file releases the lock.
    m_tempName.clear();
    ::close(m_fd);
    m_fd = -1;
    // The rename itself on disk.
    const int folder = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced, so a failure to sync the folder is not reported. An O_PATH
    // descriptor cannot be synced, hence the separate open.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    closeFolder();
    return true;
}

void AtomicFile::discard()
{
    // Unlinking goes through the folder, so the folder is closed last. m_error is left alone and
    // can still be read afterwards.
    if (!m_tempName.empty() && m_folder >= 0)
        ::unlinkat(m_folder, m_tempName.c_str(), 0); // while still locked
    m_tempName.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_inPlace = false;
    m_replacing = false;
    closeFolder();
}

void AtomicFile::closeFolder()
{
    if (m_folder >= 0)
        ::close(m_folder);
    // Reset so that repeated calls do not close a number that has been reused by then.
    m_folder = -1;
}

} // namespace korva::db
