// errors.cpp - the engine's reasons in words, for programs that tell a user
// why a datafile could not be used.
#include "engine/engine.h"

// Turns an ierrno code into a fixed English phrase through one switch, reading and changing no
// engine state, so the caller passes the code in. The phrases are string literals that last as
// long as the program: a caller may keep the pointer but must not free it or write through it.
const char* ierror_text(int16_t code) {
  switch (code) {
    // Zero has a text too, so a non-NULL result does not mean that something failed.
    case IE_NONE: return "no error";
    case IE_NOTOPEN: return "the datafile is not open";
    case IE_BADHANDLE: return "bad index handle";
    case IE_ISOPEN: return "the datafile is already open";
    case IE_NOREC: return "no current record";
    case IE_NOMEM: return "out of memory";
    case IE_PHYSICAL: return "not possible on the Physical Index";
    case IE_DATAFILE: return "the data file could not be read or written, or is damaged";
    case IE_NOINDEX: return "no such index";
    case IE_KEYINDEX: return "the index file reported a failure";
    case IE_OPENDATA: return "the data file cannot be opened";
    case IE_KEYSIZE: return "a key does not fit the key buffer";
    case IE_NOIDXPART: return "the index file is missing or unusable";
    case IE_NOID: return "no free index id left";
    case IE_BADNAME:
      // The adjacent literals join into one line, so each piece needs its own trailing space.
      return "the name cannot be formed into a DOS datafile name "
             "(a file name of at most 8 characters and an extension of at most 3, "
             "without spaces, control characters or * ? \" < > | + = ; , [ ]; "
             "a directory of at most 64 characters)";
    case IE_DUPINDEX: return "an index of that name already exists";
    case IE_BADFIELD: return "a key field is not a field of the datafile";
    case IE_SAMEFILE: return "source and destination are the same";
    case IE_PAGESIZE: return "the index page size is too large";
    case IE_IDXEXISTS: return "the index file exists";
    case IE_STARTED: return "the engine is already started";
    case IE_READONLY: return "the datafile is open for reading only";
    case IE_LOCKED: return "the datafile is in use by another program";
    case IE_BACKUP:
      // The bracketed question is a hint; the code itself does not carry the cause.
      return "the old files could not be kept as NAME.DBK and NAME.IDK "
             "(is the disk full or read-only?)";
    // Numbers without a case, such as 14, 15 or -1, end here, so test for NULL before printing.
    default: return nullptr;
  }
}
