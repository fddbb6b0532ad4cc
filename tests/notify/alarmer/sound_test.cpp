// Sound files and the beep through the exports, played by SDL's disk driver into a file of
// the test (SDL_DISKAUDIOFILE), at the real pace of audio.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <thread>

#include "tests/notify/alarmer/alarmer_test_support.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The failure text shared by a bad file and a missing audio output; only the returned code tells
// the two apart.
constexpr char kOpenFailed[] = "Сбой при открытии звукового устройства.";

// Writes the lowest byte first, as WAV headers need; bytes is 2 or 4 in every call here.
void put_le(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A mono 16-bit PCM WAV file with a 440 Hz tone.
void write_wav(const std::string& path, std::chrono::milliseconds duration) {
    // At 22050 frames per second a 300 ms file has 22050 * 300 / 1000 = 6615 frames, so 13230 data
    // bytes.
    constexpr uint32_t rate = 22050;
    const uint32_t frames = rate * static_cast<uint32_t>(duration.count()) / 1000;
    const uint32_t data_bytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size counts everything after its own field: the 36 bytes from WAVE up to the data
    // size, plus the samples.
    put_le(out, 36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);  // PCM
    put_le(out, 1, 2);  // mono
    put_le(out, rate, 4);
    // Byte rate and block align for one 16-bit channel: rate * 2 bytes per second and 2 bytes per
    // frame.
    put_le(out, rate * 2, 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    out.write("data", 4);
    put_le(out, data_bytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        // An amplitude of 12000 leaves the loudest sample well above the 5000 the tests look for,
        // so a played tone is told apart from silence.
        const double v = 12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate);
        // Casting through int16_t keeps a negative sample's two's-complement bits for the two-byte
        // write.
        put_le(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))), 2);
    }
}

// The loudest sample SDL's disk driver has written so far (signed 16-bit).
int loudest_sample(const std::string& raw) {
    // The file is read while SDL is still writing it; the i + 1 bound skips an odd trailing byte
    // of an unfinished write.
    const std::string bytes = read_text(raw);
    int loudest = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, bytes.data() + i, 2);
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest;
}

// Polls every 20 ms until the limit and checks once more at the end, so a condition that becomes
// true right at the limit still counts.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

class Sound : public AlarmerTest {
  protected:
    // The driver and its output file are set in the environment before any call opens audio, so
    // SDL plays into this test's folder instead of a device.
    Sound() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_output.c_str(), 1);
    }
    // Stops any sound or beep a failed test left running, so the next test starts with nothing
    // playing.
    ~Sound() override {
        alarmer().StopPlaySoundFile(nullptr, 0);
        alarmer().StopBeep(0);
    }
    int32_t play(const std::string& file, int32_t debug = 0) {
        // Cleared first, so the text checked afterwards is the one this call handed back.
        m_message = nullptr;
        return alarmer().StartPlaySoundFile(&m_message, file.c_str(), nullptr, debug);
    }
    int32_t status() { return alarmer().GetStatusSoundFile(0); }

    // m_folder is a member of the base class and so already exists when this initializer runs.
    const std::string m_output = m_folder.file("output.raw");
    char* m_message = nullptr;
};

// Status is 1 while a file plays and 0 after a stop.
TEST_F(Sound, PlaysUntilStopped) {
    const std::string wav = m_folder.file("long.wav");
    write_wav(wav, 5000ms);
    ASSERT_EQ(play(wav), 0);
    EXPECT_STREQ(m_message, "OK");
    EXPECT_EQ(status(), 1);
    // The tone reaches the output.
    EXPECT_TRUE(eventually([&] { return loudest_sample(m_output) > 5000; }));

    EXPECT_EQ(alarmer().StopPlaySoundFile(nullptr, 0), 0);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(alarmer().StopPlaySoundFile(nullptr, 0), 0);  // nothing open: nothing to do
}

// A 300 ms file ends by itself, and the status must follow within the 5 s poll.
TEST_F(Sound, StatusTurnsToZeroWhenTheFileHasPlayed) {
    const std::string wav = m_folder.file("short.wav");
    write_wav(wav, 300ms);
    ASSERT_EQ(play(wav), 0);
    EXPECT_TRUE(eventually([&] { return status() == 0; }));
}

// Starting a second file while the first plays succeeds, and the status still reports playing.
TEST_F(Sound, ANewSoundReplacesThePlayingOne) {
    const std::string a = m_folder.file("a.wav");
    const std::string b = m_folder.file("b.wav");
    write_wav(a, 5000ms);
    write_wav(b, 5000ms);
    ASSERT_EQ(play(a), 0);
    ASSERT_EQ(play(b), 0);
    EXPECT_EQ(status(), 1);
}

// Compares only the handlers of SIGTERM and SIGINT, read before the call and again after it
// returned.
TEST_F(Sound, LeavesTheHostsSignalHandlingAlone) {
    struct sigaction before_term {
    }, before_int{}, after_term{}, after_int{};
    sigaction(SIGTERM, nullptr, &before_term);
    sigaction(SIGINT, nullptr, &before_int);
    const std::string wav = m_folder.file("short.wav");
    write_wav(wav, 300ms);
    ASSERT_EQ(play(wav), 0);
    sigaction(SIGTERM, nullptr, &after_term);
    sigaction(SIGINT, nullptr, &after_int);
    EXPECT_EQ(after_term.sa_handler, before_term.sa_handler);
    EXPECT_EQ(after_int.sa_handler, before_int.sa_handler);
}

struct BadFileCase {
    std::string name;
    std::string file;     // in the test's folder; "" for an empty name
    std::string content;  // written when not empty
};

class SoundBadFile : public Sound, public ::testing::WithParamInterface<BadFileCase> {};

// Each bad file, an empty name included, gives OVALARMER_SOUND_BAD_FILE, the open failure text,
// status 0 and, at debug 1, exactly one event naming error code 2.
TEST_P(SoundBadFile, FailsWithTheOpenFailureTextAndReportsIt) {
    const BadFileCase& c = GetParam();
    // An empty name stays empty rather than becoming the folder's path.
    const std::string path = c.file.empty() ? "" : m_folder.file(c.file);
    // Cases without content write no file, so for Missing the path does not exist.
    if (!c.content.empty())
        std::ofstream(path) << c.content;
    EXPECT_EQ(play(path, 1), OVALARMER_SOUND_BAD_FILE);
    EXPECT_STREQ(m_message, kOpenFailed);
    EXPECT_EQ(status(), 0);
    EXPECT_THAT(event_texts(0x4000011A),
                ElementsAre("Проигрывание звукового файла запущено > "
                            "Сбой при открытии звукового устройства. (ErrorCode=2)"));
}

INSTANTIATE_TEST_SUITE_P(Files, SoundBadFile,
                         ::testing::Values(BadFileCase{"Missing", "missing.wav", ""},
                                           BadFileCase{"NotASound", "notes.wav",
                                                       "this is no sound at all\n"},
                                           BadFileCase{"EmptyName", "", ""}),
                         [](const auto& p) { return p.param.name; });

// An unknown SDL driver makes opening the output fail: the text matches a bad file, the code does
// not, and at debug 0 nothing is logged.
TEST_F(Sound, NoAudioOutputGivesTheSameTextWithItsOwnCode) {
    // Replaces the disk driver the constructor set; the next fixture's constructor sets it back.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const std::string wav = m_folder.file("short.wav");
    write_wav(wav, 300ms);
    EXPECT_EQ(play(wav), OVALARMER_SOUND_NO_DEVICE);
    EXPECT_STREQ(m_message, kOpenFailed);
    EXPECT_EQ(status(), 0);
    EXPECT_TRUE(events().empty());  // debug 0: no report
}

// The beep goes to the same audio output, so its tone shows up in the disk driver's file as a
// sound file would.
TEST_F(Sound, TheBeepIsAToneOnTheAudioOutput) {
    EXPECT_EQ(alarmer().StartBeep(1), 0);
    EXPECT_TRUE(eventually([&] { return loudest_sample(m_output) > 5000; }));
    EXPECT_EQ(alarmer().StopBeep(0), 0);
}

}  // namespace
}  // namespace ov::test
