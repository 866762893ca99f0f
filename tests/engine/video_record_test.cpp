// The video record every program sharing a catalogue agrees on: its fields,
// their order and widths are what stored datafiles hold, so they are spelt
// out here rather than taken from the table under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

TEST(VideoRecord, IsTheLayoutStoredDatafilesHave) {
  const std::vector<std::string> names = {"title",    "star",     "rating",    "category", "year",
                                          "location", "critique", "qwik_note", "notes"};
  const std::vector<int> widths        = {60, 60, 5, 20, 4, 60, 6, 60, 649};
  ASSERT_EQ(VIDEO_NFIELDS, 9);
  for (int f = 0; f < VIDEO_NFIELDS; ++f) {
    SCOPED_TRACE(f);
    ASSERT_NE(video_field_names[f], nullptr);
    EXPECT_EQ(video_field_names[f], names[size_t(f)]);
    EXPECT_EQ(video_field_width[f], widths[size_t(f)]);
  }
  EXPECT_EQ(video_field_names[VIDEO_NFIELDS], nullptr);
  const int order[] = {VF_TITLE,    VF_STAR,     VF_RATING,    VF_CATEGORY, VF_YEAR,
                       VF_LOCATION, VF_CRITIQUE, VF_QWIK_NOTE, VF_NOTES};
  for (int f = 0; f < VIDEO_NFIELDS; ++f) EXPECT_EQ(order[f], f);
}

}  // namespace
