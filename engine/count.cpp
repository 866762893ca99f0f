// count.cpp - a datafile's records counted two ways: the keys of a named
// index and the live blocks of NAME.DB. Every live record has exactly one
// key in every named index, so the two agree on a sound datafile; an index
// damaged in a way its page checks cannot see (a page number changed to
// another page of the file) hides records, and then they differ.
#include <cstdlib>

#include "engine/internal.h"

using namespace eng;

int16_t icount_db(Database* db, IndexHandle* ih, int32_t* keys, int32_t* records) {
  if (keys) *keys = 0;
  if (records) *records = 0;
  if (!vet_ih(db, ih)) return I_FAIL;
  if (!ih->tree) return fail(IE_PHYSICAL);
  int32_t flen = ifilelen(db->datafd);
  if (flen < 0) return I_FAIL;

  // NAME.DB: block after block to the end of the file.
  int32_t recs = 0;
  for (RecAddr p = db->firstrec; p < flen;) {
    int16_t len;
    if (ireadlen(db->datafd, p, &len) != I_DONE) return I_FAIL;
    if (len == 0 || len == INT16_MIN) return fail(IE_DATAFILE);
    int32_t size = len < 0 ? -int32_t(len) : int32_t(len);
    if (int64_t(p) + 2 + size > flen) break;  // an append cut short: not a record
    if (len > 0) ++recs;
    p += size + 2;
  }

  // The index: from its first key on while the keys are its own. A record
  // takes at least three bytes, which bounds a walk that goes round.
  int32_t n = 0;
  uint8_t k = uint8_t(ih->id);
  RecAddr v;
  int16_t r = btfind(ih->tree, &k, 1, &v);
  ih->state = I_BEFORE;
  if (r == BT_EXACT || r == BT_GREATER) {
    for (;;) {
      int16_t b = ibelongs(ih);
      if (b < 0) return fail(IE_KEYINDEX);
      if (b == 0) break;
      if (++n > flen / 3 + 1) return fail(IE_KEYINDEX);
      r = btnext(ih->tree, &v);
      if (r == BT_EOF) break;
      if (r != BT_DONE) return fail(IE_KEYINDEX);
    }
  } else if (r != BT_EOF) {
    return fail(IE_KEYINDEX);
  }
  ih->state = I_BEFORE;
  if (keys) *keys = n;
  if (records) *records = recs;
  return I_DONE;
}
