// catalogue.cpp - loading a datafile into memory for questions.
//
// The datafile is opened, walked once in file order (the Physical Index needs
// nothing of NAME.IDX, so a datafile whose index part is lost can still be
// searched) and closed again; the videos are then put in title order.

#include <algorithm>
#include <cstring>

#include "dos/cp437.h"
#include "dos/dos.h"
#include "talkova/internal.h"

namespace talkova {

namespace {

// The notes editor's soft line end (in place of a space) and soft space.
constexpr unsigned char kSoftEnd = 0x8A, kSoftSpace = 0xA0;

std::string field_text(const char* stored, bool notes) {
  std::string s;
  for (const char* p = stored; *p; ++p) {
    unsigned char b = static_cast<unsigned char>(*p);
    if (notes && b == kSoftSpace) continue;
    s += (notes && b == kSoftEnd) ? ' ' : char(b);
  }
  size_t end   = s.find_last_not_of(" \t\r\n");
  size_t begin = s.find_first_not_of(" \t\r\n");
  s            = end == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
  return cp437_to_utf8(s);
}

// Read-only with a shared lock: velmora may have the datafile open for
// reading beside us, but nobody is writing while the videos are read.
Database* open_for_reading(const char* name) { return iopen_db_ro(name); }

}  // namespace

Catalogue::Catalogue() : impl_(std::make_unique<Impl>()) {}
Catalogue::~Catalogue() = default;

int Catalogue::load(const char* name, std::string* why) {
  Impl& m = *impl_;
  m.name  = name ? name : "";
  m.videos.clear();
  m.build();
  auto fail = [&](int16_t code, Database* db) {
    const char* text = ierror_text(code);
    if (why) *why = text ? text : "engine error " + std::to_string(code);
    if (db) iclose_db(db);
    m.videos.clear();
    m.build();
    return -1;
  };
  if (m.name.empty()) return fail(IE_BADNAME, nullptr);
  Database* db = open_for_reading(name);
  if (!db) return fail(ierrno, nullptr);
  IndexHandle* ph = ihandle(db, I_PHYSICAL_NAME);
  if (!ph) return fail(ierrno, db);
  // Where each of the nine fields lies in this datafile's records (names
  // matched with ASCII case ignored).
  int16_t nf   = inumfields(db);
  char** names = ifieldnames(db);
  int at[VIDEO_NFIELDS];
  for (int f = 0; f < VIDEO_NFIELDS; ++f) {
    at[f] = -1;
    for (int16_t i = 0; names && i < nf && names[i]; ++i)
      if (dos_iequal(names[i], video_field_names[f])) at[f] = i;
  }
  if (at[VF_TITLE] < 0) {
    if (why) *why = "it is not a video datafile (it has no field \"title\")";
    iclose_db(db);
    m.videos.clear();
    m.build();
    return -1;
  }
  // Room for every record at once: a video as the entry form stores it takes
  // some 300 bytes of NAME.DB, so this is about right, and never more than
  // the file could hold.
  {
    std::string host;
    int64_t size = dos_hostpath(db->datapath, host) ? dos_host_size(host) : -1;
    if (size >= 0) m.videos.reserve(size_t(std::min<int64_t>(size / 256 + 16, 1 << 22)));
  }
  std::vector<char> buf;
  std::vector<char*> fields(size_t(nf) + 1, nullptr);
  int16_t r = ifirst(db, ph);
  for (; r == I_DONE; r = inext(db, ph)) {
    int16_t len = 0;
    if (igetreclen(db, ph, &len) != I_DONE || len <= 0)
      return fail(ierrno ? ierrno : IE_DATAFILE, db);
    buf.assign(size_t(len) + 1, 0);
    if (igetrec(db, ph, fields.data(), buf.data(), uint16_t(buf.size())) != I_DONE)
      return fail(ierrno, db);
    Video v;
    v.addr                           = ph->recaddr;
    std::string* dest[VIDEO_NFIELDS] = {&v.title,    &v.star,      &v.rating,
                                        &v.category, &v.year,      &v.location,
                                        &v.critique, &v.qwik_note, &v.notes};
    for (int f = 0; f < VIDEO_NFIELDS; ++f) {
      if (at[f] < 0) continue;
      const char* text = fields[size_t(at[f])];
      if (!text) return fail(IE_DATAFILE, db);
      *dest[f] = field_text(text, f == VF_NOTES);
    }
    m.videos.push_back(std::move(v));
  }
  if (r == I_FAIL) return fail(ierrno, db);
  iclose_db(db);
  m.build();
  return 0;
}

void Catalogue::load(std::vector<Video> videos) {
  impl_->videos = std::move(videos);
  impl_->build();
}

size_t Catalogue::size() const { return impl_->videos.size(); }
const Video& Catalogue::video(size_t i) const { return impl_->videos[i]; }
const std::string& Catalogue::name() const { return impl_->name; }

}  // namespace talkova
