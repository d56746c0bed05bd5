#include "AudioFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace KorvaneOD::render
{

namespace
{

namespace fs = std::filesystem;

// Data sizes a streaming writer leaves in the header when it cannot go back and fill in the
// real one (sox writes 0x7ffff000 and more, others 0xffffffff).
constexpr uint32_t kOpenEndedDataSize = 0x7ffff000;

// A sane WAV file reaches its data chunk after a handful of chunks.
constexpr int kMaxChunksBeforeData = 64;

// Least significant byte first: bytes 10 00 00 00 give 16.
uint32_t littleEndian32 (const unsigned char* bytes)
{
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
}

// Two bytes, low first: 08 00 gives 8.
uint16_t littleEndian16 (const unsigned char* bytes)
{
    return (uint16_t) (bytes[0] | (bytes[1] << 8));
}

// Deleter that lets a unique_ptr close the FILE on every return path of wavDataFramesClaimed.
struct FileCloser
{
    void operator() (std::FILE* f) const noexcept { std::fclose (f); }
};

/** The file a link points at, when the path is a link to an existing file; else the path. */
std::string resolvedTarget (const std::string& path)
{
    // The error_code overloads keep a missing or unreadable path from throwing; any failure falls
    // back to the path as given.
    std::error_code ec;

    // exists follows the link, so a dangling link keeps its own path rather than being resolved.
    if (fs::is_symlink (path, ec) && fs::exists (path, ec))
    {
        const auto resolved = fs::canonical (path, ec);
        if (! ec)
            return resolved.string();
    }

    return path;
}

/** libsndfile's message for the last error, without its "System error : " prefix and its
    closing full stop, so that it reads as part of a sentence. */
std::string soundFileError (SNDFILE* file)
{
    // With a null handle, sf_strerror reports why the last sf_open failed, which is how both open
    // methods use it.
    std::string text = sf_strerror (file);
    const std::string prefix = "System error : ";

    // rfind at position 0 is a starts-with test.
    if (text.rfind (prefix, 0) == 0)
        text.erase (0, prefix.size());

    // Drops every trailing dot and newline: "No such file.\n" becomes "No such file".
    while (! text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();

    return text;
}

} // namespace

//==============================================================================
AudioFileReader::~AudioFileReader()
{
    if (file != nullptr)
        sf_close (file);
}

bool AudioFileReader::open (const std::string& path, std::string& error)
{
    file = sf_open (path.c_str(), SFM_READ, &info);

    if (file == nullptr)
    {
        error = "cannot read " + path + ": " + soundFileError (nullptr);
        return false;
    }

    // A negative frame count is clamped to zero before the header's claim can raise it.
    promised = std::max<long long> (info.frames, 0);

    // Only a regular file can be read twice; a pipe would lose the bytes read here.
    struct stat status {};
    // If stat fails, the header is not consulted. Example: libsndfile reports 0 frames, the header
    // claims 352800 bytes with block align 8, so promised becomes 44100.
    if (::stat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode))
        if (const auto claimed = wavDataFramesClaimed (path))
            promised = std::max (promised, *claimed);

    return true;
}

int AudioFileReader::read (float* const* channels, int numFrames)
{
    // Once a short read has set `ended`, later calls return 0 even if more data has since arrived.
    if (file == nullptr || numFrames <= 0 || ended)
        return 0;

    const auto numChannels = (size_t) info.channels;
    // The buffer only grows: 512 frames of stereo need 1024 floats, and a later smaller read
    // reuses them.
    interleaved.resize (std::max (interleaved.size(), (size_t) numFrames * numChannels));

    // Counts frames, not samples; the caller must pass `info.channels` pointers, each with room
    // for numFrames.
    const auto got = (int) sf_readf_float (file, interleaved.data(), numFrames);

    for (int f = 0; f < got; ++f)
        for (size_t c = 0; c < numChannels; ++c)
            channels[c][f] = interleaved[(size_t) f * numChannels + c];

    // A negative result from libsndfile counts as zero frames, and any read shorter than asked
    // ends the stream.
    done += std::max (got, 0);
    ended = got < numFrames;
    return std::max (got, 0);
}

//==============================================================================
AudioFileWriter::AudioFileWriter (const std::string& outputPath)
    : path (outputPath), target (resolvedTarget (outputPath)), atomic (target)
{
}

AudioFileWriter::~AudioFileWriter()
{
    // Anything opened but not committed is thrown away here.
    discard();
}

// Each handle is reset after closing, so a later call, including the destructor's, does not close
// it again.
void AudioFileWriter::discard()
{
    if (file != nullptr)
    {
        sf_close (file);
        file = nullptr;
    }

    if (directFd >= 0)
    {
        ::close (directFd);
        directFd = -1;
    }

    atomic.discard();
}

std::string AudioFileWriter::failure (const std::string& reason) const
{
    std::string text = "cannot write " + path + ": " + reason;

    // A direct write goes into the target in place, so no claim is made about its old contents.
    if (! direct)
        text += targetExists ? "; the file that was there is unchanged" : "; nothing was written";

    return text;
}

bool AudioFileWriter::open (double sampleRate, int numChannels, std::string& error)
{
    struct stat status {};
    // stat follows the resolved target; targetExists drives both the wording of failure and the
    // permission copy below.
    targetExists = ::stat (target.c_str(), &status) == 0;

    if (targetExists && S_ISDIR (status.st_mode))
    {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }

    // An existing target that is neither a directory nor a regular file, such as a device or a
    // named pipe, is opened for writing as it is, with no O_CREAT or O_TRUNC.
    direct = targetExists && ! S_ISREG (status.st_mode);
    int fd = -1;

    if (direct)
    {
        directFd = ::open (target.c_str(), O_WRONLY | O_CLOEXEC);
        fd = directFd;
    }
    else if (atomic.open())
    {
        fd = atomic.fd();

        // The new file keeps the permissions of the one it replaces.
        if (targetExists)
            ::fchmod (fd, status.st_mode & 07777);
    }

    // Either open failing leaves fd at -1, and errno still holds the reason.
    if (fd < 0)
    {
        error = failure (std::strerror (errno));
        return false;
    }

    SF_INFO info {};
    // The rate is rounded: 44099.6 becomes 44100.
    info.samplerate = (int) std::lround (sampleRate);
    info.channels = numChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    // SF_FALSE leaves the descriptor open on sf_close, so it stays owned by directFd or `atomic`,
    // which discard and commit close.
    file = sf_open_fd (fd, SFM_WRITE, &info, SF_FALSE);

    if (file == nullptr)
    {
        error = failure (soundFileError (nullptr));
        discard();
        return false;
    }

    channels = numChannels;
    return true;
}

bool AudioFileWriter::write (const float* const* data, int numFrames, std::string& error)
{
    if (file == nullptr)
    {
        error = failure ("the file is not open");
        return false;
    }

    const auto numChannels = (size_t) channels;
    interleaved.resize (std::max (interleaved.size(), (size_t) numFrames * numChannels));

    for (int f = 0; f < numFrames; ++f)
        for (size_t c = 0; c < numChannels; ++c)
            interleaved[(size_t) f * numChannels + c] = data[c][f];

    // A short write discards the file, so any later write or commit reports that it is not open.
    if (sf_writef_float (file, interleaved.data(), numFrames) != numFrames)
    {
        error = failure (soundFileError (file));
        discard();
        return false;
    }

    return true;
}

bool AudioFileWriter::commit (std::string& error)
{
    if (file == nullptr)
    {
        error = failure ("the file is not open");
        return false;
    }

    // Closing writes the final header.
    const int closed = sf_close (file);
    // Cleared at once so that discard, on the failure path, does not close the handle a second
    // time.
    file = nullptr;

    if (closed != 0)
    {
        error = failure (sf_error_number (closed));
        discard();
        return false;
    }

    if (direct)
    {
        // close's result is checked because it can report a write error not seen earlier.
        const bool ok = ::close (directFd) == 0;
        directFd = -1;

        if (! ok)
            error = failure (std::strerror (errno));

        return ok;
    }

    if (! atomic.commit())
    {
        error = failure ("the finished file could not be flushed to disk and moved into place");
        return false;
    }

    return true;
}

//==============================================================================
bool isSameFile (const std::string& a, const std::string& b)
{
    struct stat first {}, second {};

    // Equal device and inode numbers mean two paths name one file; a path that cannot be stat'ed
    // never matches.
    return ::stat (a.c_str(), &first) == 0 && ::stat (b.c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Returns the data chunk's byte size divided by the block align from an earlier fmt chunk; no
// value for a file that is not RIFF/WAVE, has no fmt before data, an empty or open-ended data
// size, a truncated header, or no data chunk within kMaxChunksBeforeData chunks.
std::optional<long long> wavDataFramesClaimed (const std::string& path)
{
    const std::unique_ptr<std::FILE, FileCloser> in (std::fopen (path.c_str(), "rb"));

    if (in == nullptr)
        return std::nullopt;

    unsigned char riff[12];

    if (std::fread (riff, 1, sizeof (riff), in.get()) != sizeof (riff)
        || std::memcmp (riff, "RIFF", 4) != 0 || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return std::nullopt;

    unsigned int blockAlign = 0;

    for (int chunk = 0; chunk < kMaxChunksBeforeData; ++chunk)
    {
        unsigned char header[8];

        if (std::fread (header, 1, sizeof (header), in.get()) != sizeof (header))
            return std::nullopt;

        const uint32_t size = littleEndian32 (header + 4);

        if (std::memcmp (header, "data", 4) == 0)
        {
            // A block align still 0 means no usable fmt chunk came before the data.
            if (blockAlign == 0 || size == 0 || size >= kOpenEndedDataSize)
                return std::nullopt;

            // A trailing partial frame is dropped: 1000 bytes at block align 6 give 166 frames.
            return (long long) (size / blockAlign);
        }

        // Example: a chunk of size 7 is followed by one pad byte, so 8 bytes are skipped.
        long long skip = (long long) size + (size & 1);  // chunks are padded to an even length

        if (std::memcmp (header, "fmt ", 4) == 0 && size >= 16)
        {
            unsigned char format[16];

            if (std::fread (format, 1, sizeof (format), in.get()) != sizeof (format))
                return std::nullopt;

            // Block align sits at offset 12 of the fmt body.
            blockAlign = littleEndian16 (format + 12);
            // The 16 bytes just read are already consumed: an 18-byte fmt chunk leaves 2 to skip.
            skip -= (long long) sizeof (format);
        }

        if (std::fseek (in.get(), (long) skip, SEEK_CUR) != 0)
            return std::nullopt;
    }

    return std::nullopt;
}

} // namespace KorvaneOD::render
