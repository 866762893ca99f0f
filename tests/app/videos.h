// videos.h - datafiles of whole videos for the browse, print, backup and
// notes tests: every text padded to its field width, as the entry form
// stores it.
#pragma once

#include "fixture.h"

namespace vids {

inline const std::vector<size_t> kWidths(video_field_width, video_field_width + VIDEO_NFIELDS);

// The nine texts of a video: the given ones (title first), padded; the rest spaces.
inline std::vector<std::string> video(std::vector<std::string> texts) {
  texts.resize(9);
  for (size_t i = 0; i < 9; i++)
    texts[i] = texts[i].size() >= kWidths[i]
                   ? texts[i]
                   : texts[i] + std::string(kWidths[i] - texts[i].size(), ' ');
  return texts;
}

// Makes (replacing) the datafile `name` with the index "title" and these videos.
inline void store(const char* name, const std::vector<std::vector<std::string>>& videos) {
  Database* db = icreate_db(name, 0, video_field_names);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(add_title_index(db), 1);
  IndexHandle* ih = ihandle(db, "title");
  for (const auto& v : videos) {
    const char* list[10];
    for (size_t i = 0; i < 9; i++) list[i] = v[i].c_str();
    list[9] = nullptr;
    ASSERT_EQ(iaddrec(db, ih, list), 1);
  }
  ASSERT_EQ(iclose_db(db), 1);
}

// Videos titled with each title and nothing else.
inline std::vector<std::vector<std::string>> titled(const std::vector<std::string>& titles) {
  std::vector<std::vector<std::string>> out;
  for (const auto& t : titles) out.push_back(video({t}));
  return out;
}

// The titles of a datafile in title order, trailing spaces removed.
inline std::vector<std::string> titles(const std::vector<std::vector<std::string>>& videos) {
  std::vector<std::string> out;
  for (const auto& v : videos) {
    std::string t = v[0];
    while (!t.empty() && t.back() == ' ') t.pop_back();
    out.push_back(t);
  }
  return out;
}

// The engine's checker on a datafile: the problems it reports, "" when sound.
inline std::string check(const char* name) {
  Database* db = iopen_db(name);
  if (!db) return "does not open";
  std::string problems;
  int32_t n = icheck_db(
      db,
      [](void* ctx, const char* p) { *static_cast<std::string*>(ctx) += std::string(p) + "\n"; },
      &problems);
  iclose_db(db);
  if (n < 0) return "check could not run";
  return problems;
}

}  // namespace vids
