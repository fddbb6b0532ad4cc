// The beep thread with a recording tone output in place of the audio device: the count,
// stopping during a beep, a new count while beeping, and ending with its owner.
#include "notify/alarmer/beeper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace ov::notify::alarmer {
namespace {

using namespace std::chrono_literals;

struct Tone {
    int frequency_hz;
    std::chrono::milliseconds duration;
    bool operator==(const Tone&) const = default;
};

// Records each tone; when held, tones last until the test lets them end.
class RecordingTone final : public ToneOutput {
  public:
    explicit RecordingTone(bool held = false) : m_held(held) {}

    void sound(int frequency_hz, std::chrono::milliseconds duration) override {
        std::unique_lock hold(m_mutex);
        m_tones.push_back({frequency_hz, duration});
        m_changed.notify_all();
        m_changed.wait(hold, [&] { return !m_held; });
    }
    void wait_for_tone(size_t n) {
        std::unique_lock hold(m_mutex);
        m_changed.wait(hold, [&] { return m_tones.size() >= n; });
    }
    void release_all() {
        std::lock_guard hold(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    std::vector<Tone> tones() const {
        std::lock_guard hold(m_mutex);
        return m_tones;
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held;
    std::vector<Tone> m_tones;
};

constexpr BeepTiming kNoPause{220, 500ms, 0ms};

TEST(Beeper, SoundsTheCountThenEnds) {
    RecordingTone tone;
    Beeper beeper(tone, kNoPause);
    beeper.start(3);
    beeper.wait_until_idle();
    EXPECT_EQ(tone.tones(), (std::vector<Tone>(3, Tone{220, 500ms})));
    EXPECT_EQ(beeper.remaining(), 0);
}

TEST(Beeper, StopDuringABeepLetsItCompleteAndNoneFollows) {
    RecordingTone tone(true);
    Beeper beeper(tone, kNoPause);
    beeper.start(5);
    tone.wait_for_tone(1);
    beeper.stop();
    tone.release_all();
    beeper.wait_until_idle();
    EXPECT_EQ(tone.tones().size(), 1u);
}

TEST(Beeper, ANewCountReplacesTheRemainingOne) {
    RecordingTone tone(true);
    Beeper beeper(tone, kNoPause);
    beeper.start(5);
    tone.wait_for_tone(1);
    beeper.start(2);  // two more after the one that sounds
    tone.release_all();
    beeper.wait_until_idle();
    EXPECT_EQ(tone.tones().size(), 3u);
}

TEST(Beeper, NoCountNoThread) {
    RecordingTone tone;
    Beeper beeper(tone, kNoPause);
    beeper.start(0);
    beeper.start(-4);
    beeper.wait_until_idle();
    EXPECT_TRUE(tone.tones().empty());
}

TEST(Beeper, StartsAgainAfterItHasEnded) {
    RecordingTone tone;
    Beeper beeper(tone, kNoPause);
    beeper.start(1);
    beeper.wait_until_idle();
    beeper.start(2);
    beeper.wait_until_idle();
    EXPECT_EQ(tone.tones().size(), 3u);
}

TEST(Beeper, EndsWithItsOwnerDuringALongPause) {
    RecordingTone tone;
    {
        Beeper beeper(tone, BeepTiming{220, 500ms, std::chrono::hours(1)});
        beeper.start(1000);
        tone.wait_for_tone(1);
    }  // would wait an hour if the pause did not end on the owner's request
    EXPECT_EQ(tone.tones().size(), 1u);
}

}  // namespace
}  // namespace ov::notify::alarmer
