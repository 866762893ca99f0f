// catalogue.cpp - loading a datafile into memory for questions.
#include "talkova/talkova.h"

namespace talkova {

struct Catalogue::Impl {
  std::string name;
  std::vector<Video> videos;
};

Catalogue::Catalogue() : impl_(std::make_unique<Impl>()) {}
Catalogue::~Catalogue() = default;

int Catalogue::load(const char* name, std::string* why) {
  impl_->name = name ? name : "";
  if (why) *why = "not built yet";
  return -1;
}

void Catalogue::load(std::vector<Video> videos) { impl_->videos = std::move(videos); }
size_t Catalogue::size() const { return impl_->videos.size(); }
const Video& Catalogue::video(size_t i) const { return impl_->videos[i]; }
const std::string& Catalogue::name() const { return impl_->name; }

}  // namespace talkova
