#pragma once

#include <cstddef>
#include <string>

/*  Reading files from outside without hanging or running out of memory, and writing files so
    that a failure never loses what was there before. Plain POSIX and standard
    C++, no framework: the plug-in's presets file and the render host's output both go through it.

    A new file is written beside its target under a fresh temporary name, flushed to disk, and
    renamed over the target only when every byte is written. A failure anywhere (no room, no
    permission, a folder where the file should be) removes the temporary file and leaves the
    target exactly as it was. */
namespace KorvaneOD::files
{

/** All bytes of a regular file (links followed) of at most maxBytes, or false. The path's status
    is looked at first, so that nothing but a regular file is ever opened (a FIFO would block, a
    device such as /dev/zero never ends); what counts is the status of the opened descriptor,
    since the path may have changed in between. The open does not wait (a FIFO that took the
    file's place in that moment opens at once and is then refused), and a file that grows beyond
    the limit while it is read is refused as well. */
bool readRegularFile (const std::string& path, std::size_t maxBytes, std::string& bytes);

/** Streams a new file into place: open() creates the temporary file beside the target, the
    caller writes through fd(), and commit() flushes it and renames it over the target. A writer
    that is destroyed without a successful commit() removes its temporary file. */
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter (std::string targetPath);
    ~AtomicFileWriter();

    AtomicFileWriter (const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator= (const AtomicFileWriter&) = delete;

    /** Creates the temporary file (mode 0644 less the umask). False when that is impossible. */
    bool open();

    /** The temporary file's descriptor while open, else -1. */
    int fd() const noexcept   { return descriptor; }

    const std::string& temporaryPath() const noexcept   { return temporary; }

    /** Writes all bytes, retrying short writes and interruptions. */
    bool write (const void* data, std::size_t size);

    /** Flushes, closes and renames the temporary file over the target. False (and the target
        untouched) when any of that fails. */
    bool commit();

    /** Closes and removes the temporary file; the target stays as it is. */
    void discard();

private:
    std::string target;
    std::string temporary;
    int descriptor = -1;
};

/** Replaces the target's content in one step through an AtomicFileWriter. */
bool replaceFileContent (const std::string& targetPath, const void* data, std::size_t size);

enum class MoveResult { moved, nameTaken, failed };

/** Moves a file to a name that must not exist yet, without ever replacing what might appear
    under that name in the meantime (another process claiming the same name in the same
    moment): a hard link claims the new name atomically, then the old name goes. */
MoveResult moveToNewName (const std::string& source, const std::string& destination);

/** Moves a file (of any kind) to the first free name of "<stem><ending>", "<stem>-2<ending>",
    "<stem>-3<ending>", ... through moveToNewName, so that nothing is ever replaced. False when
    the move failed or every such name is taken. */
bool moveToFreeName (const std::string& source, const std::string& stem, const std::string& ending);

/** The names under which a file that cannot be read is kept beside it. They differ only because
    each is the name its users already find such a file under (the README gives both); the file is
    kept aside the same way under either (moveToFreeName).

    - timed: the presets file and the window's settings file, kept aside when the next write
      replaces them: "presets.xml" becomes "presets.unreadable-20261217-041500.xml" (the local
      time), then "presets.unreadable-20261217-041500-2.xml", ...
    - appended: the Standalone app's settings file, kept aside as the app starts:
      "Korvane OD.settings" becomes "Korvane OD.settings.unreadable", then
      "Korvane OD.settings.unreadable-2", ... */
enum class UnreadableName { timed, appended };

/** Keeps a file (of any kind) that cannot be read beside it, under the first free name of the
    given form. False when the move failed. */
bool keepAsideAsUnreadable (const std::string& path, UnreadableName name = UnreadableName::timed);

} // namespace KorvaneOD::files
