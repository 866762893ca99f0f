// fuzz_talkova.cpp - arbitrary bytes as questions: lines of the input are
// asked in turn in one session (so follow-ups and starting over are reached)
// of a small catalogue. No crash, no hang, and every answer's rows index the
// catalogue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "talkova/talkova.h"
#include "tests/talkova/fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static talkova::Catalogue* cat = [] {
    auto* c = new talkova::Catalogue();
    c->load(talkova_test::fixture_videos());
    return c;
  }();
  talkova::Session s(*cat);
  s.set_today({2026, 6, 1});
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int asked = 0; asked < 8 && start <= in.size(); ++asked) {
    size_t end = in.find('\n', start);
    if (end == std::string::npos) end = in.size();
    talkova::Answer a = s.ask(in.substr(start, end - start));
    for (uint32_t r : a.rows)
      if (r >= cat->size()) std::abort();
    if (a.ok() == a.understood.empty()) std::abort();
    (void)talkova::answer_json(a, *cat);
    start = end + 1;
  }
  return 0;
}
