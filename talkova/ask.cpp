// ask.cpp - reading a question and answering it.
#include "talkova/talkova.h"

namespace talkova {

struct Session::Impl {
  const Catalogue* cat;
};

Today today() { return {2026, 1, 1}; }

Session::Session(const Catalogue& cat) : impl_(std::make_unique<Impl>()) { impl_->cat = &cat; }
Session::~Session() = default;

Answer Session::ask(const std::string& question) {
  Answer a;
  a.question = question;
  a.answer = "I did not understand that.";
  return a;
}

void Session::start_over() {}
void Session::set_today(Today) {}

std::string answer_json(const Answer& a, const Catalogue&) { return "{}"; }

int ask_command(const char* datafile, const std::string& question, bool json, FILE* out,
                FILE* err) {
  std::fprintf(err, "talkova: not built yet\n");
  return 1;
}

}  // namespace talkova
