/*
 * Reads files within a byte limit and replaces or renames files without losing what was there.
 * readRegularFile checks the path's status, opens without waiting, checks the descriptor again and
 * reads in chunks up to the limit. AtomicFileWriter must be called open, then write, then commit:
 * it writes a temporary file beside the target, syncs it and renames it over the target, and
 * discard or the destructor removes any temporary file that is left. Moves claim the new name with
 * a hard link before dropping the old one, and moveToFreeName tries numbered names until one is
 * free.
 */
#include "SafeFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <ctime>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace KorvaneOD::files
{

namespace
{

/** "dir/name.ext" -> "dir/name_tempXXXXXXXX.ext": beside the target, so that the final rename
    stays on one file system, and with the target's extension, so that nothing mistakes it for
    another kind of file while it is being written. */
std::string temporaryNameFor (const std::string& target, unsigned int salt)
{
    const auto slash = target.find_last_of ('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = target.find_last_of ('.');

    // A dot at or before the start of the name is not an extension: "/a.b/presets" and
    // "/dir/.hidden" get "_temp" and the digits at their end.
    if (dot == std::string::npos || dot <= nameStart)
        dot = target.size();

    char hex[16];
    // The salt is written as eight or more hex digits, e.g. 255 gives "000000ff".
    std::snprintf (hex, sizeof (hex), "%08x", salt);
    return target.substr (0, dot) + "_temp" + hex + target.substr (dot);
}

/** Closes a descriptor when it goes out of scope. */
struct Descriptor
{
    explicit Descriptor (int d) noexcept : fd (d) {}
    ~Descriptor()   { if (fd >= 0) ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    const int fd;
};

bool isRegularWithin (const struct stat& info, std::size_t maxBytes) noexcept
{
    return S_ISREG (info.st_mode) && info.st_size >= 0 && (std::uint64_t) info.st_size <= maxBytes;
}

} // namespace

bool readRegularFile (const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    struct stat info {};

    // The path's status is checked before the open, so a FIFO or a device is never opened.
    if (::stat (path.c_str(), &info) != 0 || ! isRegularWithin (info, maxBytes))
        return false;

    // O_NONBLOCK lets a FIFO that took the path's place open without waiting; the check below then
    // refuses it.
    const Descriptor descriptor (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    // The descriptor is checked again, because the path may now name another file.
    if (descriptor.fd < 0 || ::fstat (descriptor.fd, &info) != 0 || ! isRegularWithin (info, maxBytes))
        return false;

    bytes.reserve ((std::size_t) info.st_size);
    char chunk[16384];

    for (;;)
    {
        const auto got = ::read (descriptor.fd, chunk, sizeof (chunk));

        // A read of zero bytes is the end of the file, so bytes now holds all of it.
        if (got == 0)
            return true;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            bytes.clear();
            return false;
        }

        // The limit is checked for each chunk, so a file that grew after fstat is refused before
        // bytes can pass maxBytes.
        if (bytes.size() + (std::size_t) got > maxBytes)
        {
            bytes.clear();
            return false;
        }

        bytes.append (chunk, (std::size_t) got);
    }
}

AtomicFileWriter::AtomicFileWriter (std::string targetPath)
    : target (std::move (targetPath))
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

bool AtomicFileWriter::open()
{
    // Calling open again first removes the temporary file of the previous open.
    discard();

    std::random_device entropy;

    // Only EEXIST, a name already taken, leads to another of the 16 random names; any other error
    // ends the loop.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temporary = temporaryNameFor (target, entropy());
        // O_EXCL fails on any existing file or link under the name, so nothing already there is
        // opened or written.
        descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (descriptor >= 0)
            return true;

        if (errno != EEXIST)
            break;
    }

    temporary.clear();
    return false;
}

bool AtomicFileWriter::write (const void* data, std::size_t size)
{
    if (descriptor < 0)
        return false;

    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (descriptor, bytes, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        // A short write moves on by the count written and writes the rest.
        bytes += written;
        size -= (std::size_t) written;
    }

    return true;
}

bool AtomicFileWriter::commit()
{
    if (descriptor < 0)
        return false;

    // The data is synced before the rename, so the target never names a file whose bytes are not
    // yet on disk.
    auto ok = ::fsync (descriptor) == 0;
    ok = (::close (descriptor) == 0) && ok;
    // The descriptor is set to -1 even when close fails, so discard never closes it a second time.
    descriptor = -1;
    ok = ok && ::rename (temporary.c_str(), target.c_str()) == 0;

    if (! ok)
    {
        ::unlink (temporary.c_str());
        temporary.clear();
        return false;
    }

    temporary.clear();
    return true;
}

void AtomicFileWriter::discard()
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }

    if (! temporary.empty())
    {
        ::unlink (temporary.c_str());
        temporary.clear();
    }
}

bool replaceFileContent (const std::string& targetPath, const void* data, std::size_t size)
{
    AtomicFileWriter writer (targetPath);
    return writer.open() && writer.write (data, size) && writer.commit();
}

MoveResult moveToNewName (const std::string& source, const std::string& destination)
{
    // link fails with EEXIST when the destination exists, so it never replaces a file there.
    if (::link (source.c_str(), destination.c_str()) == 0)
    {
        if (::unlink (source.c_str()) == 0)
            return MoveResult::moved;

        ::unlink (destination.c_str()); // the file is still at its old name; drop the second name
        return MoveResult::failed;
    }

    if (errno == EEXIST)
        return MoveResult::nameTaken;

    // File systems without hard links: a plain rename to a name that was just free.
    struct stat info {};

    // lstat also sees a link that leads nowhere, which counts as a taken name.
    if (::lstat (destination.c_str(), &info) == 0)
        return MoveResult::nameTaken;

    return ::rename (source.c_str(), destination.c_str()) == 0 ? MoveResult::moved : MoveResult::failed;
}

bool moveToFreeName (const std::string& source, const std::string& stem, const std::string& ending)
{
    // The first name tried has no number; after it come "-2", "-3" and so on, up to "-99999".
    for (int n = 1; n < 100000; ++n)
    {
        const auto candidate = stem + (n == 1 ? std::string() : "-" + std::to_string (n)) + ending;

        switch (moveToNewName (source, candidate))
        {
            case MoveResult::moved:     return true;
            case MoveResult::nameTaken: continue;
            case MoveResult::failed:    return false;
        }
    }

    return false;
}

bool keepAsideAsUnreadable (const std::string& path, UnreadableName name)
{
    if (name == UnreadableName::appended)
        return moveToFreeName (path, path + ".unreadable", "");

    const auto slash = path.find_last_of ('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = path.find_last_of ('.');

    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size();

    // The clock the framework's time reads too; time() may still give the second before.
    char time[32] = {};
    struct timespec now {};
    struct tm local {};

    if (::clock_gettime (CLOCK_REALTIME, &now) != 0 || ::localtime_r (&now.tv_sec, &local) == nullptr || std::strftime (time, sizeof (time), "%Y%m%d-%H%M%S", &local) == 0)
        return false;

    return moveToFreeName (path, path.substr (0, dot) + ".unreadable-" + time, path.substr (dot));
}

} // namespace KorvaneOD::files
