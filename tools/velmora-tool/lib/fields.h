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

#include <string>

#include "engine/engine.h"

namespace vtool {

// The video record's fields (engine.h): their number, names and widths.
constexpr int kFields = VIDEO_NFIELDS;
constexpr int kNotes = VF_NOTES;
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

// A stored text as it is shown outside: trailing spaces removed, notes' soft
// line ends as spaces and soft spaces dropped, CP437 as UTF-8.
std::string field_to_utf8(int f, const std::string& stored);

}  // namespace vtool
