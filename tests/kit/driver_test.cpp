// The seam between the kit and its drivers: everything the kit shows, sounds,
// reads and gives back goes through the driver in use, whichever it is. A
// recording driver stands in for the terminal.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kit/driver.h"
#include "kit/kit.h"
#include "kit/state.h"

namespace {

struct RecordingDriver final : KitDriver {
  bool on    = true;
  int starts = 0, stops = 0, bells = 0, invalidations = 0;
  bool mono = false;
  std::vector<std::string> rows0;  // row 0 of each frame drawn, as CP437 bytes
  std::deque<int> keys;
  std::vector<std::string> lines;

  bool start() override { return ++starts, on = true; }
  void stop() override {
    if (on) ++stops;
    on = false;
  }
  bool active() const override { return on; }
  bool has_colours() const override { return true; }
  void set_mono_display(bool m) override { mono = m; }
  void draw(const KitFrame& f) override {
    if (!on) return;
    std::string row;
    for (int c = 0; c < KIT_COLS; ++c) row.push_back(static_cast<char>(f.cells[c].ch));
    rows0.push_back(row);
  }
  void invalidate() override { ++invalidations; }
  int read_key(int) override {
    if (keys.empty()) throw KitKeysExhausted();
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void bell() override {
    if (on) ++bells;
  }
  void print_line(const std::string& text) override { lines.push_back(text); }
};

int interrupts = 0;
void count_interrupt() { ++interrupts; }

class KitDriverSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_reset();
    kit::use_driver(rec);
  }
  void TearDown() override { kit_reset(); }
  RecordingDriver rec;
};

TEST_F(KitDriverSeam, FramesBellsKeysAndTheWayBackGoThroughTheDriver) {
  int w = win_open(0, 0, 2, 20, "", WIN_VISIBLE, 0, 0, 0, ' ');
  ASSERT_GT(w, 0);
  win_print_at_attr(0, 0, "Hello", -1);
  ASSERT_FALSE(rec.rows0.empty());
  EXPECT_EQ(rec.rows0.back().substr(0, 5), "Hello");

  // Deferred updates hold frames back until the end.
  size_t frames = rec.rows0.size();
  win_update_begin();
  win_print_at_attr(0, 0, "World", -1);
  EXPECT_EQ(rec.rows0.size(), frames);
  win_update_end();
  EXPECT_EQ(rec.rows0.back().substr(0, 5), "World");

  beep();
  EXPECT_EQ(rec.bells, 1);
  EXPECT_EQ(kit_beep_count(), 1);

  // Suspended: no frames, no bell; a printed line reaches the display's own
  // screen as UTF-8. The next key read takes the display back and repaints.
  kit_suspend();
  EXPECT_EQ(rec.stops, 1);
  frames = rec.rows0.size();
  win_print_at_attr(0, 0, "Gone", -1);
  beep();
  EXPECT_EQ(rec.rows0.size(), frames);
  EXPECT_EQ(rec.bells, 1);
  kit_print_line("caf\x82");
  EXPECT_EQ(rec.lines, std::vector<std::string>{"caf\xC3\xA9"});

  rec.keys = {KitDriver::KEY_INTERRUPT, 'x'};
  key_set_interrupt(count_interrupt);
  interrupts = 0;
  EXPECT_EQ(key_get(), 'x');
  EXPECT_EQ(interrupts, 1);  // Ctrl+C while too small goes to the interrupt routine
  EXPECT_EQ(rec.starts, 1);
  EXPECT_EQ(rec.invalidations, 1);
  EXPECT_EQ(rec.rows0.back().substr(0, 5), "Goned");

  // Printing is for a display given back only.
  kit_print_line("ignored");
  EXPECT_EQ(rec.lines.size(), 1u);
}

TEST_F(KitDriverSeam, MonochromeFollowsTheKitWhicheverDriverIsChosen) {
  video_mono();
  EXPECT_TRUE(rec.mono);
  // A driver chosen later is told the monochrome sets are in force.
  RecordingDriver later;
  kit::use_driver(later);
  EXPECT_TRUE(later.mono);
  // kit_reset goes back to the headless driver in colour; the next driver
  // chosen is told so.
  kit_reset();
  kit::use_driver(rec);
  EXPECT_FALSE(rec.mono);
  kit_reset();
}

TEST_F(KitDriverSeam, ResetStopsTheDriverAndGoesBackToTheHeadlessKeyboard) {
  kit_reset();
  EXPECT_EQ(rec.stops, 1);
  kit_headless_key('a');
  EXPECT_EQ(key_get(), 'a');
  EXPECT_THROW(key_get(), KitKeysExhausted);
  EXPECT_EQ(key_poll(0), 0);
}

}  // namespace
