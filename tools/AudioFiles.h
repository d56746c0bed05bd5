#pragma once

#include "BlockLoop.h"
#include "plugin/SafeFile.h"

#include <sndfile.h>

#include <optional>
#include <string>
#include <vector>

/*  korvane-render's file side: the input read block by block, and the output streamed into a
    temporary file beside its target that replaces the target only once it is complete. */
namespace KorvaneOD::render
{

/** Any audio file libsndfile reads, read block by block. */
class AudioFileReader : public AudioSource
{
public:
    AudioFileReader() = default;
    ~AudioFileReader() override;

    AudioFileReader (const AudioFileReader&) = delete;
    AudioFileReader& operator= (const AudioFileReader&) = delete;

    bool open (const std::string& path, std::string& error);

    int numChannels() const override          { return info.channels; }
    double sampleRate() const noexcept         { return info.samplerate; }

    /** The frames the file's header promises. libsndfile trims a WAV file's data size to what
        the file really holds, so for WAV files this is the data chunk's own claim. */
    long long framesPromised() const noexcept  { return promised; }

    long long framesRead() const noexcept      { return done; }

    /** True once fewer frames could be read than the header promises. */
    bool endedEarly() const noexcept           { return ended && done < promised; }

    int read (float* const* channels, int numFrames) override;

private:
    SNDFILE* file = nullptr;
    SF_INFO info {};
    long long promised = 0;
    long long done = 0;
    bool ended = false;
    std::vector<float> interleaved;
};

/** A 32-bit float WAV file. A regular file (or none yet) at the target is replaced only by
    commit(), through a temporary file beside it (KorvaneOD::files::AtomicFileWriter); a writer
    destroyed without a successful commit() removes the temporary file and leaves the target as
    it was. A link to a file replaces the file it points at and stays a link; a device such as
    /dev/null is written directly, as there is nothing there to keep. */
class AudioFileWriter : public AudioSink
{
public:
    explicit AudioFileWriter (const std::string& path);
    ~AudioFileWriter() override;

    AudioFileWriter (const AudioFileWriter&) = delete;
    AudioFileWriter& operator= (const AudioFileWriter&) = delete;

    bool open (double sampleRate, int numChannels, std::string& error);

    bool write (const float* const* channels, int numFrames, std::string& error) override;

    /** Completes the file and puts it in place. */
    bool commit (std::string& error);

    /** Gives the file up: the temporary file goes, the target stays as it was. */
    void discard();

    /** The file being written until commit(), empty when the target is written directly. */
    const std::string& temporaryPath() const noexcept   { return atomic.temporaryPath(); }

private:
    std::string failure (const std::string& reason) const;

    std::string path;      // as the user gave it, for messages
    std::string target;    // the file that is replaced: the path, or the file a link points at
    bool targetExists = false;
    bool direct = false;   // a device: written in place
    int directFd = -1;
    files::AtomicFileWriter atomic;
    SNDFILE* file = nullptr;
    int channels = 0;
    std::vector<float> interleaved;
};

/** True when both paths name one existing file: the same path, a link to it or a hard link. */
bool isSameFile (const std::string& a, const std::string& b);

/** For a RIFF WAVE file, the frames its data chunk says it holds; nothing for other files, and
    nothing where the writer left the size open (zero, or the near-4 GiB placeholder that
    streaming writers put there). */
std::optional<long long> wavDataFramesClaimed (const std::string& path);

} // namespace KorvaneOD::render
