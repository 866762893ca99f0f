// fields.h - the nine fields of a video and what the entry form makes of a
// typed value.
//
// Stored texts are code page 437. The eight form fields are padded with
// spaces to their widths; `rating` is upper-cased and `year` holds digits
// (and the form's blanks). `notes` is the note editor's text: LF is a hard
// line end, 0x8A a soft line end put in by word wrap in place of a space,
// 0xA0 a soft space put in by justification; it is stored trimmed, or as
// 649 spaces when it was never written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace vtool {

// The video record's fields (engine.h): their number, names and widths.
constexpr int kFields                    = VIDEO_NFIELDS;
constexpr int kNotes                     = VF_NOTES;
inline constexpr const auto& kFieldNames = video_field_names;  // NULL-terminated, in record order
inline constexpr const auto& kFieldWidth = video_field_width;

// Names equal with ASCII case ignored.
bool same_name(const std::string& a, const std::string& b);

// Notes text from outside with its line breaks as the note editor keeps
// them: CR LF and CR become LF, a TAB four spaces.
std::string notes_from_outside(const std::string& utf8);

// The field number of a column name (case ignored), or -1.
int field_index(const std::string& name);

// A UTF-8 value from outside as the form would store it in field f. False
// with a message ("year \"19x5\" is not a number") when it cannot be.
bool field_from_utf8(int f, const std::string& utf8, std::string& stored, std::string& why);

// The same as field_from_utf8, but the stored text without its padding: the
// trailing spaces of a form field cut, and notes never written empty
// (padded() puts the padding back). Printable ASCII, by far the most common
// value, is converted in place without any further copy.
bool field_from_utf8_unpadded(int f, const std::string& utf8, std::string& text, std::string& why);

// Videos as stored texts without their padding: each video's nine texts back
// to back, each ended by a NUL, in large blocks that never move. A million
// videos take their bytes and little more, where nine strings each would
// take many times that.
class StoredRows {
 public:
  size_t size() const { return lines_.size(); }
  // Room for about the videos of a CSV file of `bytes` bytes.
  void reserve(size_t bytes);
  // Adds a video of nine unpadded texts, from CSV line `line`.
  void add(const std::string* texts, size_t line);
  std::string_view field(size_t i, int f) const;
  size_t line(size_t i) const { return lines_[i]; }
  // Keeps only the videos whose keep[i] is true, in their order.
  void retain(const std::vector<bool>& keep);
  // Takes over the videos of each part after its own, in order, texts and
  // all (their blocks change owner, no text is copied); the parts are left
  // empty.
  void join(const std::vector<StoredRows*>& parts);
  // Video i as the record stores it, padded, in buf; fields[0..8] point
  // into buf and fields[9] is NULL.
  void padded(size_t i, std::vector<char>& buf, const char** fields) const;
  // The bytes of video i padded (its nine texts with their NULs), and the
  // video written padded at p, fields[0..8] pointing there, fields[9] NULL.
  size_t padded_size(size_t i) const;
  void padded_at(size_t i, char* p, const char** fields) const;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t used = 0, room = 0;
  };
  std::vector<Block> blocks_;
  size_t next_room_ = 0;            // the room of the next block made
  std::vector<const char*> start_;  // where each video's texts begin
  std::vector<uint16_t> len_;       // nine lengths a video
  std::vector<size_t> lines_;
};

// A stored text as it is shown outside: trailing spaces removed, notes' soft
// line ends as spaces and soft spaces dropped, CP437 as UTF-8.
std::string field_to_utf8(int f, const std::string& stored);

}  // namespace vtool
